#include "win32/address_display.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <atomic>
#include <memory>
#include <vector>

#include "core/text_conversions.h"
#include "core/tray_icon_image.h"
#include "win32/gbk_wide.h"
#include "win32/main_window.h"
#include "win32/network_adapters.h"

namespace {

constexpr UINT_PTR WatchSubclassId = 0x41444452;  // any value unique among the window's subclasses

// Registered, so that no message number of the window itself can clash.
UINT networkChangedMessage() {
    static const UINT message = RegisterWindowMessageW(L"HotkeyRelay.NetworkChanged");
    return message;
}
UINT addressesListedMessage() {
    static const UINT message = RegisterWindowMessageW(L"HotkeyRelay.AddressesListed");
    return message;
}

// Everything the window thread keeps for the address display; owned by the
// window's subclass and deleted when the window is destroyed.
struct AddressWatch {
    MainWindow* window;
    HWND windowHandle;
    HWND linkTip = nullptr;  // owned by the main window: destroyed with it
    std::vector<Text> shown;

    // One listing at a time runs on a pool thread; a change reported while it
    // runs asks for one more. The pool thread fills `listed` and then posts
    // addressesListedMessage; the window thread reads it only after that.
    PTP_WORK listing = nullptr;
    bool listingRuns = false;
    bool listAgain = false;
    std::vector<Text> listed;
    std::atomic<bool> listedReady{false};

    HANDLE interfaceChanges = nullptr, addressChanges = nullptr, routeChanges = nullptr;

    ~AddressWatch() {
        for (HANDLE notification : {interfaceChanges, addressChanges, routeChanges})
            if (notification) CancelMibChangeNotify2(notification);
        if (listing) {
            WaitForThreadpoolWorkCallbacks(listing, TRUE);
            CloseThreadpoolWork(listing);
        }
    }
};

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
    if (!tip) return nullptr;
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

void setLinkTipText(const AddressWatch& watch, HWND link, const Text& text) {
    if (!watch.linkTip) return;
    std::wstring wide = wideFromGbk(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = watch.windowHandle;
    tool.uId = reinterpret_cast<UINT_PTR>(link);
    tool.lpszText = wide.data();
    SendMessageW(watch.linkTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void show(AddressWatch& watch, std::vector<Text> addresses) {
    if (addresses.empty() || addresses == watch.shown) return;
    watch.shown = std::move(addresses);
    MainWindow& window = *watch.window;
    setControlText(window, ControlId::超级链接框1, watch.shown.front());
    setLinkTipText(watch, window.control(ControlId::超级链接框1), tipLines(watch.shown));
    if (window.tray && window.tray->isShown()) window.tray->set(trayIconImage(), trayTip(window));
}

void CALLBACK listOnPoolThread(PTP_CALLBACK_INSTANCE, void* context, PTP_WORK) {
    auto* watch = static_cast<AddressWatch*>(context);
    watch->listed = reachableAddresses();
    watch->listedReady.store(true, std::memory_order_release);
    PostMessageW(watch->windowHandle, addressesListedMessage(), 0, 0);
}

void listAgainSoon(AddressWatch& watch) {
    if (watch.listingRuns) {
        watch.listAgain = true;
        return;
    }
    watch.listingRuns = true;
    watch.listedReady.store(false, std::memory_order_relaxed);
    SubmitThreadpoolWork(watch.listing);
}

void takeListing(AddressWatch& watch) {
    if (!watch.listingRuns || !watch.listedReady.load(std::memory_order_acquire)) return;
    // Taken out before showing: the tray update waits on the shell, and a
    // change handled meanwhile may start the next listing into `listed`.
    std::vector<Text> listed = std::move(watch.listed);
    watch.listed.clear();
    watch.listingRuns = false;
    show(watch, std::move(listed));
    if (watch.listAgain && !watch.listingRuns) {
        watch.listAgain = false;
        listAgainSoon(watch);
    }
}

// The system calls these on threads of its own: they only tell the window.
void CALLBACK interfaceChanged(void* window, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE) {
    PostMessageW(static_cast<HWND>(window), networkChangedMessage(), 0, 0);
}
void CALLBACK addressChanged(void* window, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE) {
    PostMessageW(static_cast<HWND>(window), networkChangedMessage(), 0, 0);
}
void CALLBACK routeChanged(void* window, MIB_IPFORWARD_ROW2*, MIB_NOTIFICATION_TYPE) {
    PostMessageW(static_cast<HWND>(window), networkChangedMessage(), 0, 0);
}

LRESULT CALLBACK watchWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
    auto* watch = reinterpret_cast<AddressWatch*>(data);
    if (message == networkChangedMessage()) {
        listAgainSoon(*watch);
        return 0;
    }
    if (message == addressesListedMessage()) {
        takeListing(*watch);
        return 0;
    }
    switch (message) {
        case WM_SHOWWINDOW:
            if (wParam) listAgainSoon(*watch);  // back from the tray, for one
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) listAgainSoon(*watch);
            break;
        case WM_DESTROY:
            // Before the window's own handler: no listing may outlive the window.
            RemoveWindowSubclass(handle, watchWindow, id);
            delete watch;
            break;
    }
    return DefSubclassProc(handle, message, wParam, lParam);
}

}  // namespace

void showReachableAddresses(MainWindow& window) {
    auto watch = std::make_unique<AddressWatch>();
    watch->window = &window;
    watch->windowHandle = window.handle;
    watch->linkTip = createLinkTip(window.handle, window.control(ControlId::超级链接框1));
    show(*watch, reachableAddresses());

    watch->listing = CreateThreadpoolWork(listOnPoolThread, watch.get(), nullptr);
    if (!watch->listing) return;
    void* context = window.handle;
    NotifyIpInterfaceChange(AF_INET, interfaceChanged, context, FALSE, &watch->interfaceChanges);
    NotifyUnicastIpAddressChange(AF_INET, addressChanged, context, FALSE, &watch->addressChanges);
    NotifyRouteChange2(AF_INET, routeChanged, context, FALSE, &watch->routeChanges);
    if (SetWindowSubclass(window.handle, watchWindow, WatchSubclassId, reinterpret_cast<DWORD_PTR>(watch.get())))
        watch.release();
}

Text trayTip(const MainWindow& window) {
    return concatText({"Tavrelo http://", controlText(window, ControlId::超级链接框1), "/"});
}
