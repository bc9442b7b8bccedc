#include "win32/window_handlers.h"

#include <windows.h>

#include "win32/address_display.h"
#include "win32/control_skin.h"
#include "win32/gbk_wide.h"
#include "win32/host_address.h"
#include "win32/main_window.h"
#include "win32/shell.h"
#include "win32/single_instance.h"
#include "core/text_conversions.h"

namespace {

constexpr int SkinScheme = 3;

constexpr char RetryWords[] = "本程序每隔几秒重试一次，端口空出后自动恢复服务。";

constexpr wchar_t UnreachableNoticeCaption[] = L"Tavrelo";

struct NoticeSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK findNotice(HWND candidate, LPARAM parameter) {
    auto* search = reinterpret_cast<NoticeSearch*>(parameter);
    wchar_t className[16] = {};
    GetClassNameW(candidate, className, 16);
    if (wcscmp(className, L"#32770") != 0 || GetWindow(candidate, GW_OWNER) != search->owner) return TRUE;
    search->found = candidate;
    return FALSE;
}

// The message box runs on this thread, owned by the main window: it ends as
// if its OK button were pressed, and its own loop returns.
void closeUnreachableNotice(const MainWindow& window) {
    NoticeSearch search{window.handle, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), findNotice, reinterpret_cast<LPARAM>(&search));
    if (search.found) PostMessageW(search.found, WM_COMMAND, IDOK, 0);
}

}  // namespace

Unreachable unreachable(const ConnectionServer& server, const WindowLayout& layout) {
    using Failure = ConnectionServer::ListenFailure;
    const Text port = intToText(server.port());
    switch (server.listenFailure()) {
        case Failure::PortInUse:
            // Most often the other edition, started earlier: say so, and how to switch.
            if (layout.otherProgramName && isProgramRunning(layout.otherProgramName))
                return {concatText({"端口", port, "被占用"}),
                        concatText({"端口 ", port, " 正被本软件的", layout.otherEditionName,
                                    "占用（两个版本不能同时运行），遥控页面暂停服务。要改用", layout.editionName,
                                    "，请先退出", layout.otherEditionName, "：右击它的托盘图标选择“退出”，或关闭它的窗口。",
                                    RetryWords})};
            return {concatText({"端口", port, "被占用"}),
                    concatText({"端口 ", port, " 已被其他程序占用，遥控页面暂停服务。", RetryWords})};
        case Failure::NoNotificationWindow:
            // The sockets layer was never asked: no network error to name.
            return {"遥控服务未启动", concatText({"本程序无法创建接收网络通知的窗口（系统错误代码 ",
                                                  intToText(server.listenError()),
                                                  "），遥控页面暂停服务。请关闭一些程序后重新启动本程序。"})};
        case Failure::NoPermission:
            return {concatText({"无权使用端口", port}),
                    concatText({"本程序没有使用端口 ", port, " 的权限，遥控页面暂停服务。"})};
        default:
            return {"网络未就绪", concatText({"网络初始化失败（错误代码 ", intToText(server.listenError()),
                                              "），遥控页面暂停服务。"})};
    }
}

void startUpHandler(MainWindow& window) {
    enableControlSkin(window.parts->skin, SkinScheme);
    setCaption(window, concatText({"Tavrelo—主机：", localHostName()}));
    showWhetherServed(window);
}

void minimiseHandler(MainWindow& window) {
    if (windowState(window) != WindowState::Minimised) return;
    setWindowVisible(window, false);  // leaves the taskbar too
    showTrayIcon(window);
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

void trayHandler(MainWindow& window, int code) {
    if (code == 1) showFromTray(window);
    else if (code == 3) showTrayMenu(window);
}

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

void reportUnreachable(MainWindow& window) {
    // Served again meanwhile (the port came free before the box could show): nothing to say.
    if (window.parts->server.isListening() || window.unreachableNoticeOpen) return;
    const Text message =
        concatText({"手机和其他电脑无法连接遥控页面：", unreachable(window.parts->server, *window.layout).why});
    window.unreachableNoticeOpen = true;
    MessageBoxW(window.handle, wideFromGbk(message).c_str(), UnreachableNoticeCaption, MB_OK | MB_ICONWARNING);
    window.unreachableNoticeOpen = false;
}

void showWhetherServed(MainWindow& window) {
    const bool served = window.parts->server.isListening();
    // 测试 opens the page only while there is one.
    if (HWND test = window.control(ControlId::按钮1)) EnableWindow(test, served);
    if (served) {
        window.parts->addresses.setNotServed({}, {});
        // The box that said otherwise is no longer true: it goes.
        if (window.unreachableNoticeOpen) closeUnreachableNotice(window);
        return;
    }
    Unreachable why = unreachable(window.parts->server, *window.layout);
    window.parts->addresses.setNotServed(std::move(why.notice), std::move(why.why));
}

void bringForward(MainWindow& window) {
    if (!IsWindowVisible(window.handle) || windowState(window) != WindowState::Normal) showFromTray(window);
    SetForegroundWindow(window.handle);
}
