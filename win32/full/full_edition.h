// The full edition on its window: what it keeps there (the presses and
// shutdowns waiting for their answers, the shutdown password, which the
// password box only shows, the picked song window, the password hint, the
// shutdown command under way), what it is to the request handler (the PC:
// the player, the song's title, the clock, the shutdown command), and its
// handlers.
#pragma once

#include <cstdint>
#include <optional>

#include "core/text.h"
#include "full/full_request_handler.h"
#include "win32/full/balloon_tip.h"
#include "win32/full/shutdown_command.h"
#include "win32/window_layout.h"

struct Edition final : FullEditionPc {
    explicit Edition(EditionFrame frame);

    void playPress(const PlayerCommand& row, AroundKeys around) override;
    std::optional<Text> songTitleHtml() override;
    std::uint64_t nowMs() override;
    bool startShutdown() override;

    EditionFrame frame;
    FullRequestState requests;
    std::int32_t songWindow = 0;  // the window whose title is the song; 0 until picked
    // What the window's timer is set for: when the waiting answers are next due.
    std::optional<std::uint64_t> timerDueMs;
    full::BalloonTip passwordHint;  // 气球提示框1
    full::BalloonTip pickerHint;    // says so when there is no window to pick
    full::ShutdownCommand shutdown;  // the command of an accepted shutdown, watched until it ends
};

namespace full {

EditionPtr makeFullEdition(EditionFrame frame);

void answerBrowser(Edition& edition);              // DataArrival of 服务器1
void forgetLeavingBrowser(Edition& edition);       // ClientLeave of 服务器1: its waiting answer goes
void answerWaiting(Edition& edition);              // the edition's timer ran out
void showPasswordHint(Edition& edition);           // LeftButtonUp of 编辑框1
void takeTypedPassword(Edition& edition);          // the text of 编辑框1 changed
void listSongWindows(Edition& edition);            // Click of 按钮4: the list opens, or closes
void takePickedSongWindow(Edition& edition);       // ItemDoubleClick of 列表框1
void closeSongWindowList(Edition& edition);        // Esc in 列表框1, or the window minimised

}  // namespace full
