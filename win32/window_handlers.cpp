#include "win32/window_handlers.h"

#include <windows.h>

#include "win32/address_display.h"
#include "win32/control_skin.h"
#include "win32/gbk_wide.h"
#include "win32/host_address.h"
#include "win32/main_window.h"
#include "win32/shell.h"
#include "core/text_conversions.h"
#include "core/tray_icon_image.h"

namespace {
constexpr int SkinScheme = 3;
}

void startUpHandler(MainWindow& window) {
    enableControlSkin(window.skin, SkinScheme);
    setCaption(window, concatText({"Tavrelo—主机：", localHostName()}));
    window.addresses = std::make_unique<AddressDisplay>(window);
}

void minimiseHandler(MainWindow& window) {
    if (windowState(window) != WindowState::Minimised) return;
    setWindowVisible(window, false);  // leaves the taskbar too
    window.tray->set(trayIconImage(), window.addresses ? window.addresses->trayTip() : Text());
}

void recheckAddresses(MainWindow& window) {
    if (window.addresses) window.addresses->recheck();
}

void trayHandler(MainWindow& window, int code) {
    if (code != 1) return;  // no tray menu
    setWindowVisible(window, true);
    restoreAndCentre(window);
}

void testHandler(MainWindow& window) {
    openUrl(concatText({"http://", controlText(window, ControlId::超级链接框1)}));
}

void exitHandler(MainWindow& window) { requestExit(window, 0); }

void reportUnreachable(MainWindow& window) {
    using Failure = ConnectionServer::ListenFailure;
    const Text port = intToText(window.server->port());
    Text why;
    switch (window.server->listenFailure()) {
        case Failure::PortInUse:
            why = concatText({"端口 ", port, " 已被其他程序占用。请关闭占用该端口的程序，然后重新启动本程序。"});
            break;
        case Failure::NoPermission:
            why = concatText({"本程序没有使用端口 ", port, " 的权限。"});
            break;
        default:
            why = concatText({"网络初始化失败（错误代码 ", intToText(window.server->listenError()), "）。"});
    }
    const Text message = concatText({"手机和其他电脑无法连接遥控页面：", why});
    MessageBoxW(window.handle, wideFromGbk(message).c_str(), L"Tavrelo", MB_OK | MB_ICONWARNING);
}

