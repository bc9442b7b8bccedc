#include "win32/hyperlink.h"

#include <windows.h>

#include <string>

#include "win32/gbk_wide.h"
#include "win32/scoped.h"
#include "win32/shell.h"
#include "win32/window_class.h"

namespace {

constexpr wchar_t LinkClass[] = L"HotkeyRelayLink";
constexpr COLORREF HoverColour = RGB(51, 153, 255);
constexpr COLORREF OpenedColour = RGB(255, 0, 0);
constexpr COLORREF UnopenedColour = RGB(0, 0, 255);
constexpr COLORREF NoticeColour = RGB(255, 0, 0);
constexpr UINT OpenedMessage = WM_APP + 1;  // wParam: whether the latest click opened the address

// The link's flags live in the window's own user data: nothing to allocate or free.
enum LinkFlags : LONG_PTR { Hovering = 1, Opened = 2, Notice = 4 };
// Its font, set with WM_SETFONT and owned by whoever set it, in its extra bytes.
constexpr int FontSlot = 0;

LONG_PTR flagsOf(HWND link) { return GetWindowLongPtrW(link, GWLP_USERDATA); }

void setFlag(HWND link, LinkFlags flag, bool on) {
    SetWindowLongPtrW(link, GWLP_USERDATA, on ? (flagsOf(link) | flag) : (flagsOf(link) & ~flag));
    InvalidateRect(link, nullptr, FALSE);
}

void paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    const LONG_PTR flags = flagsOf(window);
    SetTextColor(dc, (flags & Notice)     ? NoticeColour
                     : (flags & Hovering) ? HoverColour
                     : (flags & Opened)   ? OpenedColour
                                          : UnopenedColour);
    {
        const auto own = reinterpret_cast<HGDIOBJ>(GetWindowLongPtrW(window, FontSlot));
        SelectedObject font(dc, own ? own : GetStockObject(DEFAULT_GUI_FONT));
        const std::wstring text = windowText(window);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK linkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paint(window);
            return 0;
        case WM_ERASEBKGND:
            return TRUE;  // painted whole in WM_PAINT: no flicker
        case WM_SETTEXT:
            InvalidateRect(window, nullptr, FALSE);
            break;
        case WM_SETFONT:
            SetWindowLongPtrW(window, FontSlot, static_cast<LONG_PTR>(wParam));
            if (LOWORD(lParam)) InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_GETFONT:
            return GetWindowLongPtrW(window, FontSlot);
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>((flagsOf(window) & Notice) ? IDC_ARROW : IDC_HAND)));
            return TRUE;
        case WM_MOUSEMOVE:
            if (!(flagsOf(window) & Hovering)) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
                TrackMouseEvent(&track);
                setFlag(window, Hovering, true);
            }
            return 0;
        case WM_MOUSELEAVE:
            setFlag(window, Hovering, false);
            return 0;
        case WM_LBUTTONDOWN: {
            // A click on a link with no address opens nothing.
            if (flagsOf(window) & Notice) return 0;
            std::wstring address = windowText(window);
            if (address.empty()) setFlag(window, Opened, false);
            else openAddress(std::move(address), window, OpenedMessage);
            return 0;
        }
        case OpenedMessage:
            setFlag(window, Opened, wParam != 0);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

const wchar_t* hyperlinkClass() {
    return registerWindowClass(LinkClass, linkProc, ClassLook::Plain, sizeof(LONG_PTR) /* FontSlot */);
}

void setLinkShowsNotice(HWND link, bool notice) { setFlag(link, Notice, notice); }
