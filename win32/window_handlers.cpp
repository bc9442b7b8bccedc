#include "win32/window_handlers.h"

#include <windows.h>

#include "core/text_conversions.h"
#include "win32/control_skin.h"
#include "win32/host_address.h"
#include "win32/main_window.h"
#include "win32/shell.h"

namespace {

constexpr int SkinScheme = 3;

}  // namespace

void startUpHandler(MainWindow& window) {
    enableControlSkin(window.parts->skin, SkinScheme);
    setCaption(window, concatText({"Tavrelo—主机：", localHostName()}));
    showWhetherServed(window);
}

void minimiseHandler(MainWindow& window) {
    if (windowState(window) != WindowState::Minimised) return;
    setWindowVisible(window, false);  // leaves the taskbar too
    window.parts->tray.show();  // with the address as its tip
}

void recheckAddresses(MainWindow& window) {
    window.parts->addresses.recheck();
}

void lookAgainWhenShown(MainWindow& window) {
    recheckAddresses(window);
    window.parts->playerKeys.follow();
}

void switchChordsOnly(MainWindow& window) {
    PlayerKeys& keys = window.parts->playerKeys;
    keys.setChordsOnly(!keys.chordsOnly());
}

bool chordsOnly(const MainWindow& window) { return window.parts && window.parts->playerKeys.chordsOnly(); }

void showFromTray(MainWindow& window) {
    setWindowVisible(window, true);
    restoreAndCentre(window);
}

bool pageIsServed(const MainWindow& window) { return window.parts && window.parts->addresses.isServed(); }

void testHandler(MainWindow& window) {
    // From the address the display holds, never from the line's text: while
    // the page is not served there is nothing to open.
    if (const std::optional<Text> address = window.parts->addresses.pageAddress()) openUrl(concatText({"http://", *address}));
}

void showQrCode(MainWindow& window) {
    window.parts->qrCode.open();
}

void exitHandler(MainWindow& window) { requestExit(window, 0); }

void reportUnreachable(MainWindow& window) { window.parts->unreachable.report(); }

void showWhetherServed(MainWindow& window) {
    // 测试 opens the page only while there is one.
    if (HWND test = window.control(ControlId::按钮1)) EnableWindow(test, window.parts->server.isListening());
    window.parts->unreachable.follow();
}

void bringForward(MainWindow& window) {
    if (!IsWindowVisible(window.handle) || windowState(window) != WindowState::Normal) showFromTray(window);
    SetForegroundWindow(window.handle);
}
