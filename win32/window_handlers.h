// The handlers that both editions' windows share.
#pragma once

#include "core/text.h"
#include "win32/window_layout.h"

class ConnectionServer;

void startUpHandler(MainWindow& window);         // WindowCreated
void minimiseHandler(MainWindow& window);        // PositionChanged
void trayHandler(MainWindow& window, int code);  // TrayEvent: a click shows the window, a right click the menu
void showFromTray(MainWindow& window);           // shows the window again, restored and centred
// Shown again or activated: some systems report no network changes, so the
// address is looked at again then.
void recheckAddresses(MainWindow& window);
// Shown again or activated: the address, and which way the buttons go, which
// the window follows from then on while it shows.
void lookAgainWhenShown(MainWindow& window);
// 只发送快捷键 of the tray and system menus: every press plays its chord, or
// (chosen again) where no program holds the chord, its media key. For this run only.
void switchChordsOnly(MainWindow& window);
bool chordsOnly(const MainWindow& window);
// Click of 按钮1: opens the page in the PC's browser, while it is served.
void testHandler(MainWindow& window);
bool pageIsServed(const MainWindow& window);
// Opens the window with the QR code of the address, or brings it forward.
void showQrCode(MainWindow& window);
void exitHandler(MainWindow& window);            // Click of 按钮2
// Tells the user once why phones cannot reach the page, when 服务器1 could not listen.
void reportUnreachable(MainWindow& window);
// Why phones cannot reach the page while the server does not listen: a few
// words for the address line, and the whole of it for the message box and the
// link's tip (GBK).
struct Unreachable {
    Text notice, why;
};
Unreachable unreachable(const ConnectionServer& server, const WindowLayout& layout);
// The address line and the tray tip say whether the page is served.
void showWhetherServed(MainWindow& window);
// The program was started again: its window comes forward, from the tray too.
void bringForward(MainWindow& window);
