// The full edition's window handlers, and what it keeps on its window: the
// requests still arriving and the shutdown password (the password box only
// shows it), the picked song window, the presses waiting for their answers,
// the password hint, and the shutdown command under way.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/text.h"
#include "full/full_request_handler.h"
#include "win32/full/balloon_tip.h"
#include "win32/full/shutdown_command.h"
#include "win32/window_layout.h"

struct FullEdition : EditionState {
    explicit FullEdition(MainWindow& window);

    FullRequestState requests;
    FullEditionOperations operations;  // what the request handler does to the PC, bound to the window
    std::int32_t songWindow = 0;                // the window whose title is the song; 0 until picked
    std::map<unsigned, Text> answersAfterPause;  // by the window timer that ends each one's pause
    unsigned lastTimer = 0;
    BalloonTip passwordHint;  // 气球提示框1
    ShutdownCommand shutdown;  // the command of an accepted shutdown, watched until it ends
};

std::unique_ptr<EditionState> makeFullEdition(MainWindow& window);

void answerBrowser(MainWindow& window);                  // DataArrival of 服务器1
void forgetLeavingBrowser(MainWindow& window);           // ClientLeave of 服务器1
void endPauseAfterPress(MainWindow& window, unsigned timer);  // a press's pause is over
void showPasswordHint(MainWindow& window);               // LeftButtonUp of 编辑框1
void takeTypedPassword(MainWindow& window);              // the text of 编辑框1 changed
void listSongWindows(MainWindow& window);                // Click of 按钮4
void takePickedSongWindow(MainWindow& window);           // ItemDoubleClick of 列表框1
