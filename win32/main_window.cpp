#include "win32/main_window.h"

#include <windows.h>

#include <string>

#include "win32/dpi.h"
#include "win32/failure_trace.h"
#include "win32/gbk_wide.h"
#include "win32/program_icons.h"
#include "win32/request_blocks.h"
#include "win32/single_instance.h"
#include "win32/site_icon_images.h"
#include "win32/window_class.h"
#include "win32/window_controls.h"

namespace {

constexpr wchar_t MainWindowClass[] = L"HotkeyRelayMainWindow";

constexpr DWORD MainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The outer size of the layout's window at a DPI: the client area the
// layout's outer size leaves at 96 DPI, scaled, in the frame of that DPI.
SIZE outerSizeAt(const WindowLayout& layout, int dpi) {
    const SIZE frame = outerSize(0, 0, MainWindowStyle, 0, LayoutDpi);
    return outerSize(scaled(layout.outerWidth - frame.cx, dpi), scaled(layout.outerHeight - frame.cy, dpi),
                     MainWindowStyle, 0, dpi);
}

// Lays the window out for a DPI: its size, its controls, fonts and icons. It
// goes where the system suggests, or (none suggested) centred on the screen.
void applyDpi(MainWindow& window, int dpi, const RECT* suggested) {
    window.dpi = dpi;
    placeTopWindow(window.handle, outerSizeAt(*window.layout, dpi), suggested);
    placeControls(window.controls, *window.layout, dpi, IsWindowVisible(window.handle) != FALSE);
    setWindowIcons(window.handle, window.dpi, window.icons);
}

void addSystemMenuItems(const MainWindow& window) {
    const std::vector<SystemMenuItem>& items = window.layout->systemMenu;
    HMENU menu = GetSystemMenu(window.handle, FALSE);  // the window's own: destroyed with it
    if (items.empty() || !menu) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (std::size_t i = 0; i < items.size(); ++i)
        AppendMenuW(menu, MF_STRING, FirstSystemMenuCommand + SystemMenuCommandStep * i,
                    wideFromGbk(items[i].label).c_str());
}

// The check marks of the layout's system menu items, as they stand when the menu opens.
void checkSystemMenuItems(const MainWindow& window) {
    const std::vector<SystemMenuItem>& items = window.layout->systemMenu;
    HMENU menu = GetSystemMenu(window.handle, FALSE);
    if (!menu) return;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].isChecked)
            CheckMenuItem(menu, static_cast<UINT>(FirstSystemMenuCommand + SystemMenuCommandStep * i),
                          MF_BYCOMMAND | (items[i].isChecked(window) ? MF_CHECKED : MF_UNCHECKED));
}

// The handler of a layout's system menu item, or null for the system's own commands.
Handler systemMenuHandler(const MainWindow& window, WPARAM command) {
    const WPARAM item = command & 0xFFF0;
    if (item < FirstSystemMenuCommand) return nullptr;
    const std::size_t place = (item - FirstSystemMenuCommand) / SystemMenuCommandStep;
    return place < window.layout->systemMenu.size() ? window.layout->systemMenu[place].onChoose : nullptr;
}

// The edition's timer has run out, by WM_TIMER or found due after a socket
// notification, whichever comes first.
void runEditionTimer(MainWindow& window) {
    window.editionTimerDueMs.reset();
    KillTimer(window.handle, EditionTimer);
    if (Edition* edition = editionOf(window); edition && window.layout->onTimer) window.layout->onTimer(*edition);
}

// Raises one of the frame's events: its handlers run from WindowCreated on.
void raise(MainWindow& window, Handler handler) {
    if (window.ready && handler) handler(window);
}

// The window's messages, each to its part or its event.

void positionChanged(MainWindow& window, const WINDOWPOS& position) {
    // PositionChanged: moves and size changes (minimise, restore), not showing or hiding.
    if ((position.flags & (SWP_NOMOVE | SWP_NOSIZE)) == (SWP_NOMOVE | SWP_NOSIZE) || !window.ready) return;
    // Lists shown over other controls close when the window is minimised:
    // one left open would cover them when it comes back.
    if (IsIconic(window.handle))
        for (const ControlSpec& row : window.layout->controls)
            if (row.onDismiss && IsWindowVisible(window.control(row.id))) row.onDismiss(window);
    raise(window, window.layout->onPositionChanged);
}

void trayCallback(MainWindow& window, LPARAM mouseMessage) {
    const TrayEvent event = trayEventOf(static_cast<unsigned>(mouseMessage));
    if (event != TrayEvent::None && window.ready && window.layout->onTrayEvent)
        window.layout->onTrayEvent(window, event);
}

// The timers on the window, each to its part; false for one that is not the window's.
bool timerRan(MainWindow& window, WPARAM timer) {
    switch (timer) {
        case TrayRetryTimer:
            if (window.parts) window.parts->tray.onRetryTimer();
            return true;
        case PressWaysTimer:
            if (window.parts) window.parts->playerKeys.onLookTimer();
            return true;
        case EditionTimer:
            runEditionTimer(window);
            return true;
    }
    return false;
}

// The system menu: the layout's items run their handlers; false for the system's own commands.
bool systemCommand(MainWindow& window, WPARAM command) {
    const Handler handler = systemMenuHandler(window, command);
    if (!handler) return false;
    raise(window, handler);
    return true;
}

void destroyed(MainWindow& window) {
    window.ready = false;
    window.parts.reset();  // in reverse order of building, while the window is still there
    PostQuitMessage(window.exitCode);  // the message loop ends, and with it the program
}

// The window of the handle; WM_NCCREATE ties the two together.
MainWindow* windowOf(HWND handle, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        window->handle = handle;
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

LRESULT CALLBACK mainWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    MainWindow* found = windowOf(handle, message, lParam);
    if (!found) return DefWindowProcW(handle, message, wParam, lParam);
    MainWindow& window = *found;
    const WindowLayout& layout = *window.layout;
    if (message == taskbarCreatedMessage() && message != 0) {
        // Explorer started again (or only now, after the program): the icon comes back.
        if (window.parts) window.parts->tray.onTaskbarCreated();
        return 0;
    }

    switch (message) {
        case WM_COMMAND:
            raise(window, notificationHandler(layout, reinterpret_cast<HWND>(lParam), HIWORD(wParam)));
            return 0;
        case WM_VKEYTOITEM:
            if (const Handler handler = listKeyHandler(layout, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
                handler && window.ready) {
                handler(window);
                return -2;  // the key is taken
            }
            return -1;  // the list box takes the key itself
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return colourChild(layout, reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
        case WM_WINDOWPOSCHANGED: {
            const LRESULT result = DefWindowProcW(handle, message, wParam, lParam);
            positionChanged(window, *reinterpret_cast<const WINDOWPOS*>(lParam));
            return result;
        }
        case WM_DPICHANGED:
            applyDpi(window, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case GetDpiScaledSizeMessage:
            // The size the window takes at the new DPI, for the system's suggestion.
            *reinterpret_cast<SIZE*>(lParam) = outerSizeAt(layout, static_cast<int>(wParam));
            return TRUE;
        case TrayCallbackMessage:
            trayCallback(window, lParam);
            return 0;
        case WM_INITMENUPOPUP:
            if (HIWORD(lParam) && window.ready) checkSystemMenuItems(window);  // the system menu
            break;
        case WM_SYSCOMMAND:
            if (systemCommand(window, wParam)) return 0;
            break;
        case WM_TIMER:
            if (timerRan(window, wParam)) return 0;
            break;
        case WM_SHOWWINDOW:
            if (wParam) raise(window, layout.onShownOrActivated);
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) raise(window, layout.onShownOrActivated);
            break;
        case ListenFailedMessage:
            if (layout.onListenFailed) layout.onListenFailed(window);
            return 0;
        case BringForwardMessage:
            raise(window, layout.onAnotherCopyStarted);
            return 0;
        case ExitRequestMessage:
            exitProgram(window, static_cast<int>(wParam));
            return 0;
        case WM_CLOSE:  // the close box: the same way out as 退出
            exitProgram(window, 0);
            return 0;
        case WM_DESTROY:
            destroyed(window);
            return 0;
        case WM_NCDESTROY:
            unmarkMainWindow(handle, layout.programName);
            SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
            window.handle = nullptr;
            break;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

// The window could not be made: the user hears it, and a developer reads why.
int windowNotMade(DWORD error) {
    traceFailedCall(L"CreateWindowExW", MainWindowClass, error);
    MessageBoxW(nullptr, L"程序窗口无法创建，程序将退出。", L"Tavrelo", MB_OK | MB_ICONERROR);
    return 1;
}

}  // namespace

WindowParts::WindowParts(MainWindow& window)
    : window(window),
      server(window.layout->port),
      intake(systemMemoryBlocks(), programSiteIconImages()),
      tray(window.handle),
      playerKeys(window.handle, window.control(ControlId::透明标签10), [this] { return server.notificationsWaiting(); }),
      edition(window.layout->makeEdition ? window.layout->makeEdition(EditionFrame(window, *this))
                                         : EditionPtr(nullptr, nullptr)),
      addresses(window.handle, window.control(ControlId::超级链接框1), tray, window.layout->editionName,
                [this](const PcNames& names) { intake.pc = names; }),
      unreachable(window.handle, server, addresses, *window.layout) {
    server.setEvents(this);
    addresses.follow([this](const std::optional<Text>& address, const Text& notice, bool noNetwork) {
        qrCode.follow(address, notice, noNetwork);
    });
}

void WindowParts::dataArrival() {
    if (edition && window.layout->onDataArrival) window.layout->onDataArrival(*edition);
}

void WindowParts::clientLeave() {
    intake.gathering.forget(server.getCurrentClient());
    if (edition && window.layout->onClientLeave) window.layout->onClientLeave(*edition);
}

void WindowParts::listeningChanged() {
    if (window.ready && window.layout->onListeningChanged) window.layout->onListeningChanged(window);
}

void WindowParts::notificationHandled() {
    playerKeys.playWaiting();
    if (window.editionTimerDueMs && GetTickCount64() >= *window.editionTimerDueMs) runEditionTimer(window);
}

Edition* editionOf(MainWindow& window) { return window.parts ? window.parts->edition.get() : nullptr; }

int runMainWindow(HINSTANCE instance, const WindowLayout& layout) {
    const std::optional<ScopedHandle> thisCopy = claimProgramName(layout.programName);
    if (!thisCopy) {
        bringRunningCopyForward(layout.programName);
        return 0;
    }
    const wchar_t* className = registerWindowClass(MainWindowClass, mainWindowProc, ClassLook::Dialog);
    if (!className) return windowNotMade(GetLastError());
    MainWindow window;
    window.layout = &layout;

    // Made on the primary monitor, at the system's DPI, where it shows first;
    // centred once laid out for the DPI of the monitor it is on.
    const SIZE outer = outerSizeAt(layout, systemDpi());
    if (!CreateWindowExW(0, className, L"", MainWindowStyle, 0, 0, outer.cx, outer.cy, nullptr, nullptr, instance,
                         &window))
        return windowNotMade(GetLastError());

    markMainWindow(window.handle, layout.programName);
    // The shell's word that its taskbar is new reaches the program even when it runs elevated.
    ChangeWindowMessageFilterEx(window.handle, taskbarCreatedMessage(), MSGFLT_ALLOW, nullptr);
    addSystemMenuItems(window);
    window.controls = createControls(layout, window.handle, instance);
    applyDpi(window, windowDpi(window.handle), nullptr);
    window.parts.emplace(window);

    window.ready = true;
    if (layout.onCreated) layout.onCreated(window);                  // WindowCreated, while still invisible
    if (layout.onPositionChanged) layout.onPositionChanged(window);  // PositionChanged, once
    ShowWindow(window.handle, SW_SHOWNORMAL);
    UpdateWindow(window.handle);
    if (!window.parts->server.isListening()) PostMessageW(window.handle, ListenFailedMessage, 0, 0);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Only key messages give characters; under Wine every TranslateMessage
        // is a call into its Unix side, and most messages here are sockets'.
        if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

WindowState windowState(const MainWindow& window) {
    if (IsIconic(window.handle)) return WindowState::Minimised;
    if (IsZoomed(window.handle)) return WindowState::Maximised;
    return WindowState::Normal;
}

void setWindowVisible(MainWindow& window, bool visible) { ShowWindow(window.handle, visible ? SW_SHOW : SW_HIDE); }

void restoreAndCentre(MainWindow& window) {
    if (!IsWindowVisible(window.handle)) return;
    if (windowState(window) != WindowState::Normal) ShowWindow(window.handle, SW_RESTORE);
    RECT outer;
    GetWindowRect(window.handle, &outer);
    placeTopWindow(window.handle, {outer.right - outer.left, outer.bottom - outer.top});
}

void setCaption(MainWindow& window, std::string_view text) {
    SetWindowTextW(window.handle, wideFromGbk(text).c_str());
}

Text controlText(const MainWindow& window, ControlId id) {
    HWND control = window.control(id);
    return control ? gbkFromWide(windowText(control)) : Text();
}

void setControlText(MainWindow& window, ControlId id, std::string_view text) {
    if (HWND control = window.control(id)) SetWindowTextW(control, wideFromGbk(text).c_str());
}

void setControlVisible(MainWindow& window, ControlId id, bool visible) {
    if (HWND control = window.control(id)) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

void requestExit(MainWindow& window, int exitCode) {
    PostMessageW(window.handle, ExitRequestMessage, static_cast<WPARAM>(exitCode), 0);
}

void exitProgram(MainWindow& window, int exitCode) {
    window.exitCode = exitCode;
    if (window.handle) DestroyWindow(window.handle);  // tray icon and connections go with it
}

// What the frame lends its edition.

Connections& EditionFrame::connections() const { return parts_->server; }

RequestIntake& EditionFrame::intake() const { return parts_->intake; }

Player& EditionFrame::player() const { return parts_->playerKeys; }

bool EditionFrame::setTimer(unsigned delayMs) {
    // The due time is what counts: WM_TIMER is only its latest reminder.
    if (SetTimer(window_->handle, EditionTimer, delayMs, nullptr)) {
        window_->editionTimerDueMs = GetTickCount64() + delayMs;
        return true;
    }
    window_->editionTimerDueMs.reset();
    traceFailedCall(L"SetTimer", std::to_wstring(delayMs) + L" ms", GetLastError());
    return false;
}

void EditionFrame::stopTimer() {
    window_->editionTimerDueMs.reset();
    KillTimer(window_->handle, EditionTimer);
}

bool EditionFrame::showTrayBalloon(std::string_view title, std::string_view text) {
    // Until the window is first minimised there is no icon: it comes to carry the balloon.
    if (!parts_->tray.isShown()) parts_->tray.show();
    return parts_->tray.showBalloon(title, text);
}

void EditionFrame::requestExit(int exitCode) { ::requestExit(*window_, exitCode); }

HWND EditionFrame::windowHandle() const { return window_->handle; }

int EditionFrame::dpi() const { return window_->dpi; }

HWND EditionFrame::control(ControlId id) const { return window_->control(id); }

Text EditionFrame::controlText(ControlId id) const { return ::controlText(*window_, id); }

void EditionFrame::setControlText(ControlId id, std::string_view text) { ::setControlText(*window_, id, text); }

void EditionFrame::setControlVisible(ControlId id, bool visible) { ::setControlVisible(*window_, id, visible); }
