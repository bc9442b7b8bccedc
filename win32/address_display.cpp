#include "win32/address_display.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <string_view>

#include "core/text_conversions.h"
#include "win32/failure_trace.h"
#include "win32/gbk_wide.h"
#include "win32/hyperlink.h"
#include "win32/message_window.h"
#include "win32/network_adapters.h"

namespace {

constexpr UINT NetworkChangedMessage = WM_APP + 1;
constexpr UINT AddressesListedMessage = WM_APP + 2;
constexpr UINT StartupOverMessage = WM_APP + 3;
constexpr UINT_PTR RecheckTimer = 1;

// The line and tips while the PC has no network.
constexpr char NoNetworkNotice[] = "未连接网络";
constexpr char NoNetworkExplanation[] =
    "这台电脑还没有连接网络，手机无法打开遥控页面。\r\n请连接 Wi-Fi 或插上网线：连接后这里会自动显示手机要打开的地址。";
constexpr wchar_t MessageWindowClass[] = L"HotkeyRelayAddressDisplay";

Text tipLines(const std::vector<Text>& addresses) {
    std::vector<std::string_view> parts;
    for (const Text& address : addresses) {
        if (!parts.empty()) parts.push_back("\r\n");
        parts.push_back("http://");
        parts.push_back(address);
        parts.push_back("/");
    }
    return joinTexts(parts);
}

// The link's tip: every address at hand, one per line, shown while the
// pointer rests on the link.
HWND createLinkTip(HWND owner, HWND link) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!tip) {
        traceFailedCall(L"CreateWindowExW", L"the address link's tip", GetLastError());
        return nullptr;
    }
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(link);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 400);  // a width makes "\r\n" break lines
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
    return tip;
}

void setLinkTipText(HWND tip, HWND owner, HWND link, const Text& text) {
    if (!tip) return;
    std::wstring wide = wideFromGbk(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(link);
    tool.lpszText = wide.data();
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CALLBACK runListing(PTP_CALLBACK_INSTANCE, void* display, PTP_WORK) {
    static_cast<AddressDisplay*>(display)->listOnPoolThread();
}

// The system calls these on threads of its own: they only tell the window thread.
void CALLBACK interfaceChanged(void* messages, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE) {
    PostMessageW(static_cast<HWND>(messages), NetworkChangedMessage, 0, 0);
}
void CALLBACK addressChanged(void* messages, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE) {
    PostMessageW(static_cast<HWND>(messages), NetworkChangedMessage, 0, 0);
}
void CALLBACK routeChanged(void* messages, MIB_IPFORWARD_ROW2*, MIB_NOTIFICATION_TYPE) {
    PostMessageW(static_cast<HWND>(messages), NetworkChangedMessage, 0, 0);
}

}  // namespace

AddressDisplay::AddressDisplay(HWND window, HWND link, TrayIcon& tray, std::string_view edition,
                               std::function<void(const PcNames&)> namesChanged, ChangeReports reports)
    : window_(window),
      link_(link),
      tray_(tray),
      messages_(createMessageWindow(MessageWindowClass, this)),
      namesChanged_(std::move(namesChanged)),
      edition_(edition) {
    linkTip_ = createLinkTip(window, link);
    show(readNetwork());
    if (!messages_) return;

    // The window's first show and activation come before its message loop
    // runs: the listing just made stands for them. This message comes after.
    startingUp_ = true;
    PostMessageW(messages_.get(), StartupOverMessage, 0, 0);
    if (reports == ChangeReports::Asked) {
        void* context = messages_.get();
        DWORD error = NotifyIpInterfaceChange(AF_INET, interfaceChanged, context, FALSE, &interfaceChanges_);
        if (error) traceFailedCall(L"NotifyIpInterfaceChange", L"AF_INET", error);
        else if ((error = NotifyUnicastIpAddressChange(AF_INET, addressChanged, context, FALSE, &addressChanges_)))
            traceFailedCall(L"NotifyUnicastIpAddressChange", L"AF_INET", error);
        else if ((error = NotifyRouteChange2(AF_INET, routeChanged, context, FALSE, &routeChanges_)))
            traceFailedCall(L"NotifyRouteChange2", L"AF_INET", error);
    }
    timeRechecks();
}

AddressDisplay::~AddressDisplay() {
    for (HANDLE notification : {interfaceChanges_, addressChanges_, routeChanges_})
        if (notification) CancelMibChangeNotify2(notification);
    if (listing_) {
        // A listing under way only reads the system's tables: it ends soon.
        WaitForThreadpoolWorkCallbacks(listing_, TRUE);
        CloseThreadpoolWork(listing_);
    }
    forgetMessageWindowOwner(messages_);
}

void AddressDisplay::listOnPoolThread() {
    listed_ = readNetwork();
    listedReady_.store(true, std::memory_order_release);
    PostMessageW(messages_.get(), AddressesListedMessage, 0, 0);
}

void AddressDisplay::recheck() {
    if (!messages_ || startingUp_) return;
    // Made when first needed: a pool work object starts a pool thread at
    // once, and a program left to serve phones keeps its one thread (under
    // Wine every system call costs less in a process with a single thread).
    if (!listing_) listing_ = CreateThreadpoolWork(runListing, this, nullptr);
    if (!listing_) {
        traceFailedCall(L"CreateThreadpoolWork", L"listing the adapters", GetLastError());
        return;
    }
    if (listingRuns_) {
        listAgain_ = true;
        return;
    }
    listingRuns_ = true;
    listedReady_.store(false, std::memory_order_relaxed);
    SubmitThreadpoolWork(listing_);
}

void AddressDisplay::onStartupOver() { startingUp_ = false; }

void AddressDisplay::onRecheckTimer() {
    // The tables alone, read here, tell whether anything changed: a listing
    // (on a pool thread, a second thread the program otherwise never has,
    // since a host-name look-up may wait on the network) only then.
    if (readAdapterTables() != tables_) recheck();
}

void AddressDisplay::timeRechecks() {
    if (!messages_ || rechecking_) return;
    rechecking_ = SetTimer(messages_.get(), RecheckTimer, RecheckMs, nullptr) != 0;
    if (!rechecking_) traceFailedCall(L"SetTimer", L"listing the adapters again", GetLastError());
}

bool AddressDisplay::hasNoNetwork() const { return !offersAnyNetwork(shown_); }

std::optional<Text> AddressDisplay::pageAddress() const {
    if (!isServed() || shown_.empty()) return std::nullopt;
    return shown_.front();
}

bool AddressDisplay::onMessage(unsigned message, std::uintptr_t wParam, std::intptr_t) {
    switch (message) {
        case NetworkChangedMessage: recheck(); return true;
        case AddressesListedMessage: onListed(); return true;
        case StartupOverMessage: onStartupOver(); return true;
        case WM_TIMER:
            if (wParam != RecheckTimer) return false;
            onRecheckTimer();
            return true;
    }
    return false;
}

void AddressDisplay::onListed() {
    if (!listingRuns_ || !listedReady_.load(std::memory_order_acquire)) return;
    NetworkReading listed = std::move(listed_);
    listed_ = {};
    listingRuns_ = false;
    show(std::move(listed));
    if (listAgain_) {
        listAgain_ = false;
        recheck();
    }
}

Text AddressDisplay::trayTip() const {
    if (!isServed()) return concatText({"Tavrelo ", edition_, " ", notServed_});
    if (hasNoNetwork()) return concatText({"Tavrelo ", edition_, " ", NoNetworkNotice});
    return concatText({"Tavrelo ", edition_, " http://", shown_.empty() ? Text() : shown_.front(), "/"});
}

void AddressDisplay::follow(Follower follower) {
    follower_ = std::move(follower);
    tellFollower();
}

void AddressDisplay::tellFollower() {
    if (!follower_) return;
    // A phone cannot open the loopback's address: no network, no address to scan.
    if (!notServed_.empty()) follower_(std::nullopt, notServed_, false);
    else if (hasNoNetwork()) follower_(std::nullopt, NoNetworkNotice, true);
    else if (!shown_.empty()) follower_(shown_.front(), {}, false);
}

void AddressDisplay::setNotServed(Text notice, Text explanation) {
    notServed_ = std::move(notice);
    notServedExplanation_ = std::move(explanation);
    showInWindowAndTray();
}

void AddressDisplay::show(NetworkReading reading) {
    tables_ = std::move(reading.tables);
    std::vector<Text>& addresses = reading.addresses;
    const bool moved = !addresses.empty() && addresses != shown_;
    if (moved) shown_ = std::move(addresses);
    PcNames& pc = reading.pc;
    pc.address = shown_.empty() || hasNoNetwork() ? Text() : shown_.front();
    if (pc.names != names_.names || pc.suffixes != names_.suffixes || pc.address != names_.address) {
        names_ = std::move(pc);
        if (namesChanged_) namesChanged_(names_);
    }
    if (moved) showInWindowAndTray();
}

void AddressDisplay::showInWindowAndTray() {
    const bool served = isServed();
    if (served && shown_.empty()) return;
    // Why phones cannot open the page, when they cannot; the page not being
    // served says more than the network.
    const bool noNetwork = served && hasNoNetwork();
    const Text notice = !served ? notServed_ : noNetwork ? Text(NoNetworkNotice) : Text();
    if (link_) {
        SetWindowTextW(link_, wideFromGbk(notice.empty() ? shown_.front() : notice).c_str());
        setLinkShowsNotice(link_, !notice.empty());  // a link to an address no phone can open opens nothing
    }
    setLinkTipText(linkTip_, window_, link_,
                   !served ? notServedExplanation_ : noNetwork ? Text(NoNetworkExplanation) : tipLines(shown_));
    tray_.setTip(trayTip());
    tellFollower();
}
