#include "win32/main_window.h"

#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "win32/dpi.h"
#include "win32/failure_trace.h"
#include "win32/gbk_wide.h"
#include "win32/hyperlink.h"
#include "win32/layout_fonts.h"
#include "win32/program_icons.h"
#include "win32/request_blocks.h"
#include "win32/single_instance.h"
#include "win32/site_icon_images.h"

namespace {

constexpr wchar_t MainWindowClass[] = L"HotkeyRelayMainWindow";
constexpr UINT_PTR LeftButtonUpSubclass = 1;

constexpr UINT GetDpiScaledSizeMessage = 0x02E4;  // WM_GETDPISCALEDSIZE, from Windows 10 1703 on
constexpr DWORD MainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

constexpr FontKind AllFontKinds[] = {FontKind::DefaultGui, FontKind::A, FontKind::B, FontKind::C, FontKind::D};

// By FontKind, made for the DPI.
std::vector<ScopedFont> createFonts(int dpi) {
    std::vector<ScopedFont> fonts;
    for (FontKind kind : AllFontKinds) fonts.push_back(createLayoutFont(kind, dpi));
    return fonts;
}

HFONT fontFor(const MainWindow& window, FontKind kind) {
    HFONT font = window.fonts[static_cast<std::size_t>(kind)].get();
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

struct ClassAndStyle {
    const wchar_t* className;
    DWORD style;
    DWORD extendedStyle;
};

ClassAndStyle classAndStyle(const ControlSpec& row, HINSTANCE instance) {
    // Controls that overlap (a list shown over others) must not paint over
    // the one above them.
    const DWORD common = WS_CHILD | WS_CLIPSIBLINGS | (row.hidden ? 0 : WS_VISIBLE) | (row.disabled ? WS_DISABLED : 0);
    const DWORD align = row.align == Align::Centre ? SS_CENTER : row.align == Align::Right ? SS_RIGHT : SS_LEFT;
    switch (row.kind) {
        case ControlKind::GroupBox:
            return {L"BUTTON", common | BS_GROUPBOX | BS_CENTER, 0};
        case ControlKind::PushButton:
            return {L"BUTTON", common | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, 0};
        case ControlKind::Label:
            // One line, vertically centred, no "&" prefixes.
            return {L"STATIC", common | align | SS_CENTERIMAGE | SS_NOPREFIX, 0};
        case ControlKind::HyperLink:
            return {hyperlinkClass(instance), common, 0};
        case ControlKind::PasswordEdit:
            return {L"EDIT", common | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE};
        case ControlKind::ReadOnlyEdit:
            return {L"EDIT", common | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE};
        case ControlKind::ListBox:
            // Its keys come to the window first (WM_VKEYTOITEM): Esc and Enter.
            return {L"LISTBOX",
                    common | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | (row.onDismiss ? LBS_WANTKEYBOARDINPUT : 0),
                    WS_EX_CLIENTEDGE};
    }
    return {L"STATIC", common, 0};
}

// The height of the font's text in the control.
int fontHeight(HWND control, HFONT font) {
    WindowDc dc(control);
    SelectedObject selected(dc.get(), font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    return metrics.tmHeight;
}

const ControlSpec* layoutRowOf(const MainWindow& window, HWND child) {
    const int id = GetDlgCtrlID(child) - FirstControlIdentifier;
    if (id < 0 || id >= ControlCount) return nullptr;
    return window.layoutRow(static_cast<ControlId>(id));
}

// LeftButtonUp of an edit box: a release over the box. The box holds the
// mouse while a button is down, so a release elsewhere is not over it.
LRESULT CALLBACK leftButtonUpProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    if (message == WM_LBUTTONUP) {
        RECT client;
        GetClientRect(edit, &client);
        auto& window = *reinterpret_cast<MainWindow*>(data);
        const ControlSpec* row = layoutRowOf(window, edit);
        if (window.ready && row && row->onLeftButtonUp && PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            row->onLeftButtonUp(window);
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(edit, leftButtonUpProc, LeftButtonUpSubclass);
    }
    return result;
}

// Created with no size: placeControls places it.
void createControl(MainWindow& window, const ControlSpec& row, HINSTANCE instance) {
    const ClassAndStyle kind = classAndStyle(row, instance);
    HWND control = CreateWindowExW(kind.extendedStyle, kind.className, wideFromGbk(row.text).c_str(), kind.style, 0, 0,
                                   0, 0, window.handle,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlIdentifier(row.id))), instance,
                                   nullptr);
    window.controls[static_cast<std::size_t>(row.id)] = control;
    if (!control) return;

    switch (row.kind) {
        case ControlKind::PasswordEdit:
        case ControlKind::ReadOnlyEdit:
            if (row.kind == ControlKind::PasswordEdit) SendMessageW(control, EM_SETPASSWORDCHAR, L'*', 0);
            if (row.textLimit > 0) SendMessageW(control, EM_LIMITTEXT, static_cast<WPARAM>(row.textLimit), 0);
            if (row.onLeftButtonUp)
                SetWindowSubclass(control, leftButtonUpProc, LeftButtonUpSubclass, reinterpret_cast<DWORD_PTR>(&window));
            break;
        default:
            break;
    }
}

// Once every control is there (each new one goes below those before it): the
// controls placed over the group box get the mouse and paint above it, and a
// list shown on demand covers the controls beneath it.
void stackControls(MainWindow& window) {
    for (const ControlSpec& row : window.layout->controls) {
        HWND control = window.control(row.id);
        if (!control || (row.kind != ControlKind::GroupBox && row.kind != ControlKind::ListBox)) continue;
        SetWindowPos(control, row.kind == ControlKind::GroupBox ? HWND_BOTTOM : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// The control's rectangle in the client area at the DPI: its 96-DPI edges
// scaled, so that controls that meet at 96 DPI meet at every DPI.
RECT controlRect(const ControlSpec& row, POINT groupOrigin, int dpi) {
    const int left = row.x + (row.inGroupBox ? groupOrigin.x : 0);
    const int top = row.y + (row.inGroupBox ? groupOrigin.y : 0);
    return {scaled(left, dpi), scaled(top, dpi), scaled(left + row.width, dpi), scaled(top + row.height, dpi)};
}

// Every control in its place and with its font at the window's DPI.
void placeControls(MainWindow& window, bool redraw) {
    const ControlSpec* group = window.layoutRow(ControlId::分组框1);
    const POINT groupOrigin = group ? POINT{group->x, group->y} : POINT{0, 0};
    for (const ControlSpec& row : window.layout->controls) {
        HWND control = window.control(row.id);
        if (!control) continue;
        HFONT font = fontFor(window, row.font);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
        const RECT rect = controlRect(row, groupOrigin, window.dpi);
        int height = rect.bottom - rect.top;
        if (row.kind == ControlKind::PasswordEdit || row.kind == ControlKind::ReadOnlyEdit) {
            // A single-line edit box is at least as tall as its font's text plus its edges.
            height = std::max(height, fontHeight(control, font) + 2 * systemMetric(SM_CYEDGE, window.dpi));
        } else if (row.kind == ControlKind::ListBox) {
            SendMessageW(control, LB_SETITEMHEIGHT, 0, fontHeight(control, font) + 1);
        }
        SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The outer size of the layout's window at a DPI: the client area the
// layout's outer size leaves at 96 DPI, scaled, in the frame of that DPI.
SIZE outerSizeAt(const WindowLayout& layout, int dpi) {
    const SIZE frame = outerSize(0, 0, MainWindowStyle, 0, LayoutDpi);
    return outerSize(scaled(layout.outerWidth - frame.cx, dpi), scaled(layout.outerHeight - frame.cy, dpi),
                     MainWindowStyle, 0, dpi);
}

POINT centredOrigin(int outerWidth, int outerHeight) {
    return {(GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2, (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2};
}

// Lays the window out for a DPI: its size, its controls, fonts and icons. It
// goes where the system suggests, or (none suggested) centred on the screen.
void applyDpi(MainWindow& window, int dpi, const RECT* suggested) {
    window.dpi = dpi;
    // The fonts before go at the end, once no control uses them.
    const std::vector<ScopedFont> previousFonts = std::exchange(window.fonts, createFonts(dpi));
    const SIZE outer = outerSizeAt(*window.layout, dpi);
    const POINT origin = suggested ? POINT{suggested->left, suggested->top} : centredOrigin(outer.cx, outer.cy);
    SetWindowPos(window.handle, nullptr, origin.x, origin.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    placeControls(window, IsWindowVisible(window.handle) != FALSE);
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

MainWindow* windowOf(HWND handle) { return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA)); }

LRESULT colourChild(const MainWindow& window, HWND child, HDC dc) {
    const ControlSpec* row = layoutRowOf(window, child);
    if (row && row->kind == ControlKind::Label) {
        // Labels draw their text straight onto whatever lies behind them.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(row->textColour.red, row->textColour.green, row->textColour.blue));
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    if (row && (row->kind == ControlKind::PasswordEdit || row->kind == ControlKind::ReadOnlyEdit ||
                 row->kind == ControlKind::ListBox)) {
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

// A control's notification, to the handler its layout row binds.
void controlCommand(MainWindow& window, HWND child, WORD code) {
    const ControlSpec* row = layoutRowOf(window, child);
    if (!row) return;
    const Handler handler = code == BN_CLICKED && row->kind == ControlKind::PushButton ? row->onClick
                            : code == EN_CHANGE                                        ? row->onTextChanged
                            : code == LBN_DBLCLK && row->kind == ControlKind::ListBox ? row->onItemDoubleClick
                                                                                      : nullptr;
    if (handler) handler(window);
}

// A list box's key: Esc closes it without a pick, Enter picks as a
// double-click does; -1 lets the list box take any other key itself.
LRESULT listKey(MainWindow& window, HWND list, WORD key) {
    const ControlSpec* row = layoutRowOf(window, list);
    const Handler handler = !row || !window.ready ? nullptr
                            : key == VK_ESCAPE    ? row->onDismiss
                            : key == VK_RETURN    ? row->onItemDoubleClick
                                                  : nullptr;
    if (!handler) return -1;
    handler(window);
    return -2;
}

// Lists shown over other controls close when the window is minimised: one
// left open would cover them when it comes back.
void dismissShownLists(MainWindow& window) {
    for (const ControlSpec& row : window.layout->controls)
        if (row.onDismiss && IsWindowVisible(window.control(row.id))) row.onDismiss(window);
}

// The edition's timer has run out, by WM_TIMER or found due after a socket
// notification, whichever comes first.
void runEditionTimer(MainWindow& window) {
    window.editionTimerDueMs.reset();
    KillTimer(window.handle, EditionTimer);
    if (Edition* edition = editionOf(window); edition && window.layout->onTimer) window.layout->onTimer(*edition);
}

LRESULT CALLBACK mainWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        window->handle = handle;
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    MainWindow* window = windowOf(handle);
    if (!window) return DefWindowProcW(handle, message, wParam, lParam);
    const WindowLayout& layout = *window->layout;
    if (message == taskbarCreatedMessage() && message != 0) {
        // Explorer started again (or only now, after the program): the icon comes back.
        if (window->parts) window->parts->tray.onTaskbarCreated();
        return 0;
    }

    switch (message) {
        case WM_VKEYTOITEM:
            return listKey(*window, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
        case WM_COMMAND:
            if (window->ready && lParam) controlCommand(*window, reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return colourChild(*window, reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
        case WM_WINDOWPOSCHANGED: {
            const LRESULT result = DefWindowProcW(handle, message, wParam, lParam);
            const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
            // PositionChanged: moves and size changes (minimise, restore), not showing or hiding.
            const bool moved = (position->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
            if (window->ready && moved && IsIconic(handle)) dismissShownLists(*window);
            if (window->ready && moved && layout.onPositionChanged) layout.onPositionChanged(*window);
            return result;
        }
        case WM_DPICHANGED:
            applyDpi(*window, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case GetDpiScaledSizeMessage:
            // The size the window takes at the new DPI, for the system's suggestion.
            *reinterpret_cast<SIZE*>(lParam) = outerSizeAt(layout, static_cast<int>(wParam));
            return TRUE;
        case TrayCallbackMessage:
            if (const int code = trayEventCode(static_cast<unsigned>(lParam)); code && window->ready && layout.onTrayEvent)
                layout.onTrayEvent(*window, code);
            return 0;
        case WM_INITMENUPOPUP:
            if (HIWORD(lParam) && window->ready) checkSystemMenuItems(*window);  // the system menu
            break;
        case WM_SYSCOMMAND:
            if (const Handler handler = systemMenuHandler(*window, wParam)) {
                if (window->ready) handler(*window);
                return 0;
            }
            break;
        case WM_TIMER:
            if (wParam == TrayRetryTimer && window->parts) {
                window->parts->tray.onRetryTimer();
                return 0;
            }
            if (wParam == PressWaysTimer && window->parts) {
                window->parts->playerKeys.onLookTimer();
                return 0;
            }
            if (wParam != EditionTimer) break;
            runEditionTimer(*window);
            return 0;
        case WM_SHOWWINDOW:
        case WM_ACTIVATE: {
            const bool shownOrActivated = message == WM_SHOWWINDOW ? wParam != 0 : LOWORD(wParam) != WA_INACTIVE;
            if (window->ready && shownOrActivated && layout.onShownOrActivated) layout.onShownOrActivated(*window);
            break;
        }
        case ListenFailedMessage:
            if (layout.onListenFailed) layout.onListenFailed(*window);
            return 0;
        case BringForwardMessage:
            if (window->ready && layout.onAnotherCopyStarted) layout.onAnotherCopyStarted(*window);
            return 0;
        case ExitRequestMessage:
            exitProgram(*window, static_cast<int>(wParam));
            return 0;
        case WM_CLOSE:  // the close box: the same way out as 退出
            exitProgram(*window, 0);
            return 0;
        case WM_DESTROY:
            window->ready = false;
            window->parts.reset();  // in reverse order of building, while the window is still there
            PostQuitMessage(window->exitCode);  // the message loop ends, and with it the program
            return 0;
        case WM_NCDESTROY:
            unmarkMainWindow(handle, layout.programName);
            SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
            window->handle = nullptr;
            break;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

void registerMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = instance;
    // No class icons: each window gets its icons in the sizes its DPI asks for.
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = MainWindowClass;
    RegisterClassExW(&windowClass);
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
                [this](const PcNames& names) { intake.pc = names; }) {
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

const ControlSpec* MainWindow::layoutRow(ControlId id) const {
    for (const ControlSpec& row : layout->controls)
        if (row.id == id) return &row;
    return nullptr;
}

int runMainWindow(HINSTANCE instance, const WindowLayout& layout) {
    const std::optional<ScopedHandle> thisCopy = claimProgramName(layout.programName);
    if (!thisCopy) {
        bringRunningCopyForward(layout.programName);
        return 0;
    }
    registerMainWindowClass(instance);
    MainWindow window;
    window.layout = &layout;
    window.controls.assign(ControlCount, nullptr);

    // Made at the system's DPI, that of the primary monitor, where it shows first.
    const SIZE outer = outerSizeAt(layout, systemDpi());
    const POINT origin = centredOrigin(outer.cx, outer.cy);
    if (!CreateWindowExW(0, MainWindowClass, L"", MainWindowStyle, origin.x, origin.y, outer.cx, outer.cy, nullptr,
                         nullptr, instance, &window))
        return 1;

    markMainWindow(window.handle, layout.programName);
    // The shell's word that its taskbar is new reaches the program even when it runs elevated.
    ChangeWindowMessageFilterEx(window.handle, taskbarCreatedMessage(), MSGFLT_ALLOW, nullptr);
    addSystemMenuItems(window);
    for (const ControlSpec& row : layout.controls) createControl(window, row, instance);
    stackControls(window);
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
    const POINT centred = centredOrigin(outer.right - outer.left, outer.bottom - outer.top);
    if (centred.x != outer.left || centred.y != outer.top)
        SetWindowPos(window.handle, nullptr, centred.x, centred.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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

void showTrayMenu(MainWindow& window) {
    const std::vector<TrayMenuItem>& items = window.layout->trayMenu;
    // A right click while the menu is open opens no second one.
    if (items.empty() || window.trayMenuOpen) return;
    ScopedMenu menu(CreatePopupMenu());
    if (!menu) return;
    for (std::size_t i = 0; i < items.size(); ++i) {  // an item's identifier is its place in the table, from 1
        const bool available = !items[i].isAvailable || items[i].isAvailable(window);
        const bool checked = items[i].isChecked && items[i].isChecked(window);
        AppendMenuW(menu.get(), MF_STRING | (available ? 0 : MF_GRAYED) | (checked ? MF_CHECKED : 0), i + 1,
                    wideFromGbk(items[i].label).c_str());
        if (items[i].isDefault) SetMenuDefaultItem(menu.get(), static_cast<UINT>(i + 1), FALSE);
    }
    POINT pointer{};
    GetCursorPos(&pointer);
    // The shell's rules for a tray menu: the window is made foreground first,
    // or the menu would not close when the user clicks elsewhere; a message
    // posted after it lets the menu end properly.
    SetForegroundWindow(window.handle);
    const UINT alignment = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    window.trayMenuOpen = true;
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                                                                         TPM_BOTTOMALIGN | alignment,
                                                                     pointer.x, pointer.y, 0, window.handle, nullptr));
    window.trayMenuOpen = false;
    PostMessageW(window.handle, WM_NULL, 0, 0);
    if (chosen >= 1 && chosen <= items.size() && window.ready) items[chosen - 1].onChoose(window);
}

void showTrayIcon(MainWindow& window) {
    window.parts->tray.set(programIcon(trayIconSide()), window.parts->addresses.trayTip());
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
    // While the window is open the icon is not in the tray: it comes to carry the balloon.
    if (!parts_->tray.isShown()) showTrayIcon(*window_);
    return parts_->tray.showBalloon(title, text);
}

void EditionFrame::requestExit(int exitCode) { ::requestExit(*window_, exitCode); }


HWND EditionFrame::windowHandle() const { return window_->handle; }

int EditionFrame::dpi() const { return window_->dpi; }

HWND EditionFrame::control(ControlId id) const { return window_->control(id); }

Text EditionFrame::controlText(ControlId id) const { return ::controlText(*window_, id); }

void EditionFrame::setControlText(ControlId id, std::string_view text) { ::setControlText(*window_, id, text); }

void EditionFrame::setControlVisible(ControlId id, bool visible) { ::setControlVisible(*window_, id, visible); }
