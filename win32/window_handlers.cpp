#include "win32/window_handlers.h"

#include <windows.h>

#include "win32/address_display.h"
#include "win32/control_skin.h"
#include "win32/gbk_wide.h"
#include "win32/host_address.h"
#include "win32/main_window.h"
#include "win32/shell.h"
#include "core/text_conversions.h"

namespace {

constexpr int SkinScheme = 3;

// Why phones cannot reach the page: a few words for the address line, and
// the whole of it for the message box and the link's tip.
struct Unreachable {
    Text notice, why;
};

Unreachable unreachable(const ConnectionServer& server) {
    using Failure = ConnectionServer::ListenFailure;
    const Text port = intToText(server.port());
    switch (server.listenFailure()) {
        case Failure::PortInUse:
            return {concatText({"端口", port, "被占用"}),
                    concatText({"端口 ", port, " 已被其他程序占用，遥控页面暂停服务。本程序每隔几秒重试一次，"
                                               "端口空出后自动恢复服务。"})};
        case Failure::NoPermission:
            return {concatText({"无权使用端口", port}),
                    concatText({"本程序没有使用端口 ", port, " 的权限，遥控页面暂停服务。"})};
        default:
            return {"网络未就绪", concatText({"网络初始化失败（错误代码 ", intToText(server.listenError()),
                                              "），遥控页面暂停服务。"})};
    }
}

}  // namespace

void startUpHandler(MainWindow& window) {
    enableControlSkin(window.skin, SkinScheme);
    setCaption(window, concatText({"Tavrelo—主机：", localHostName()}));
    window.addresses = std::make_unique<AddressDisplay>(
        window.handle, window.control(ControlId::超级链接框1), *window.tray, [&window](const PcNames& names) {
            if (window.layout->onPcNamesChanged) window.layout->onPcNamesChanged(window, names);
        });
    showWhetherServed(window);
    window.qrCode = std::make_unique<QrCodeWindow>();
    window.addresses->follow([&code = *window.qrCode](const std::optional<Text>& address, const Text& notice) {
        code.follow(address, notice);
    });
}

void minimiseHandler(MainWindow& window) {
    if (windowState(window) != WindowState::Minimised) return;
    setWindowVisible(window, false);  // leaves the taskbar too
    showTrayIcon(window);
}

void showTrayIcon(MainWindow& window) {
    window.tray->set(trayIconForDisplay(), window.addresses ? window.addresses->trayTip() : Text());
}

void recheckAddresses(MainWindow& window) {
    if (window.addresses) window.addresses->recheck();
}

void trayHandler(MainWindow& window, int code) {
    if (code == 1) showFromTray(window);
    else if (code == 3) showTrayMenu(window);
}

void showFromTray(MainWindow& window) {
    setWindowVisible(window, true);
    restoreAndCentre(window);
}

void testHandler(MainWindow& window) {
    openUrl(concatText({"http://", controlText(window, ControlId::超级链接框1)}));
}

void showQrCode(MainWindow& window) {
    if (window.qrCode) window.qrCode->open();
}

void exitHandler(MainWindow& window) { requestExit(window, 0); }

void reportUnreachable(MainWindow& window) {
    const Text message = concatText({"手机和其他电脑无法连接遥控页面：", unreachable(*window.server).why});
    MessageBoxW(window.handle, wideFromGbk(message).c_str(), L"Tavrelo", MB_OK | MB_ICONWARNING);
}

void showWhetherServed(MainWindow& window) {
    if (!window.addresses) return;
    if (window.server->isListening()) {
        window.addresses->setNotServed({}, {});
        return;
    }
    Unreachable why = unreachable(*window.server);
    window.addresses->setNotServed(std::move(why.notice), std::move(why.why));
}

void bringForward(MainWindow& window) {
    if (!IsWindowVisible(window.handle) || windowState(window) != WindowState::Normal) showFromTray(window);
    SetForegroundWindow(window.handle);
}
