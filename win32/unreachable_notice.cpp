#include "win32/unreachable_notice.h"

#include <cwchar>

#include "core/text_conversions.h"
#include "win32/gbk_wide.h"
#include "win32/single_instance.h"

namespace {

constexpr char RetryWords[] = "本程序每隔几秒重试一次，端口空出后自动恢复服务。";
constexpr wchar_t NoticeCaption[] = L"Tavrelo";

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

// The box, while it is up: a message box of this thread owned by the window.
HWND openNotice(HWND window) {
    NoticeSearch search{window, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), findNotice, reinterpret_cast<LPARAM>(&search));
    return search.found;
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

void UnreachableNotice::follow() {
    if (server_.isListening()) {
        addresses_.setNotServed({}, {});
        // The box that said otherwise is no longer true: it ends as if its OK
        // button were pressed, and its own loop returns.
        if (HWND box = openNotice(window_)) PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
    }
    Unreachable why = unreachable(server_, layout_);
    addresses_.setNotServed(std::move(why.notice), std::move(why.why));
}

void UnreachableNotice::report() const {
    // Served again meanwhile (the port came free before the box could show): nothing to say.
    if (server_.isListening() || openNotice(window_)) return;
    const std::wstring message =
        wideFromGbk(concatText({"手机和其他电脑无法连接遥控页面：", unreachable(server_, layout_).why}));
    MessageBoxW(window_, message.c_str(), NoticeCaption, MB_OK | MB_ICONWARNING);
}
