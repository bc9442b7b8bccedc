// The full edition's window handlers, and what it keeps on its window: the
// requests still arriving, the presses waiting for their answers and the
// shutdown password (the password box only shows it), the picked song window,
// the password hint, and the shutdown command under way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/text.h"
#include "full/full_request_handler.h"
#include "win32/full/balloon_tip.h"
#include "win32/full/shutdown_command.h"
#include "win32/window_layout.h"

namespace full {

struct FullEdition : EditionState {
    explicit FullEdition(EditionFrame frame);

    EditionFrame frame;
    FullRequestState requests;
    FullEditionOperations operations;  // what the request handler does to the PC, bound to the window
    std::int32_t songWindow = 0;  // the window whose title is the song; 0 until picked
    // What the window's timer is set for: the first waiting answer's due time.
    std::optional<std::uint64_t> timerDueMs;
    BalloonTip passwordHint;  // 气球提示框1
    BalloonTip pickerHint;    // says so when there is no window to pick
    ShutdownCommand shutdown;  // the command of an accepted shutdown, watched until it ends
};

std::unique_ptr<EditionState> makeFullEdition(EditionFrame frame);

void answerBrowser(FullEdition& edition);                  // DataArrival of 服务器1
void forgetLeavingBrowser(FullEdition& edition);           // ClientLeave of 服务器1
void takePcNames(FullEdition& edition, const PcNames& names);  // the names a request's Host may give
void answerWaitingPresses(FullEdition& edition);           // the edition's timer ran out
void showPasswordHint(FullEdition& edition);               // LeftButtonUp of 编辑框1
void takeTypedPassword(FullEdition& edition);              // the text of 编辑框1 changed
void listSongWindows(FullEdition& edition);                // Click of 按钮4: the list opens, or closes
void takePickedSongWindow(FullEdition& edition);           // ItemDoubleClick of 列表框1
void closeSongWindowList(FullEdition& edition);            // Esc in 列表框1, or the window minimised

}  // namespace full
