// The probe DLL (see window_probe.h): runs inside the program under test.
#include "window_probe.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the control's text; for an edit box with ES_PASSWORD, every character is replaced by the
// box's password character, so the measured width is that of what the box shows.
std::wstring shownText(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    // The buffer is one longer for the terminator, then cut to the count GetWindowTextW copied.
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    wchar_t className[32] = {};
    GetClassNameW(control, className, 32);
    const bool isEdit = _wcsicmp(className, L"Edit") == 0;
    if (isEdit && (GetWindowLongW(control, GWL_STYLE) & ES_PASSWORD))
        text.assign(text.size(), static_cast<wchar_t>(SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0)));
    return text;
}

// The EnumChildWindows callback for every descendant control, adding one ControlFit to the vector
// that `fits` points to; it returns TRUE so the enumeration goes on.
BOOL CALLBACK measureControl(HWND control, LPARAM fits) {
    ControlFit fit{GetDlgCtrlID(control), 0, 0, 0, 0, 0, 0};
    const std::wstring text = shownText(control);
    HDC dc = GetDC(control);
    auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
    // WM_GETFONT gives null when the control draws with the system font, so SYSTEM_FONT is
    // measured then; the old object is selected back before the DC is released.
    HGDIOBJ previous = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    fit.textWidth = size.cx;
    // Empty text reports a height of 0, whatever the extent call gives.
    fit.textHeight = text.empty() ? 0 : size.cy;
    RECT client;
    GetClientRect(control, &client);
    // The client rectangle starts at 0,0, so right and bottom are its width and height.
    fit.clientWidth = client.right;
    fit.clientHeight = client.bottom;
    wchar_t className[32] = {};
    GetClassNameW(control, className, 32);
    if (_wcsicmp(className, L"Edit") == 0) {
        // EM_GETMARGINS packs the left margin in the low word and the right in the high word.
        const auto margins = static_cast<DWORD>(SendMessageW(control, EM_GETMARGINS, 0, 0));
        fit.leftMargin = LOWORD(margins);
        fit.rightMargin = HIWORD(margins);
    }
    reinterpret_cast<std::vector<ControlFit>*>(fits)->push_back(fit);
    return TRUE;
}

void reportControlFits(HWND window, HWND reply) {
    std::vector<ControlFit> fits;
    EnumChildWindows(window, measureControl, reinterpret_cast<LPARAM>(&fits));
    COPYDATASTRUCT data{ControlFitsData, static_cast<DWORD>(fits.size() * sizeof(ControlFit)), fits.data()};
    // SendMessageW returns only after the reply window has handled WM_COPYDATA, which carries the
    // array into the test's process, so `fits` lives long enough.
    SendMessageW(reply, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&data));
}

BOOL CALLBACK findShownMenu(HWND window, LPARAM found) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // "#32768" is the system class of popup menu windows; enumeration stops at the first visible
    // one.
    if (wcscmp(className, L"#32768") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

void reportOpenMenu(HWND window, HWND reply) {
    HWND shown = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findShownMenu, reinterpret_cast<LPARAM>(&shown));
    // With no menu shown, `menu` stays null and the loop adds no items, so an empty array is sent.
    const auto menu = shown ? reinterpret_cast<HMENU>(SendMessageW(shown, MN_GETHMENU, 0, 0)) : nullptr;
    std::vector<MenuItemSeen> items;
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        MenuItemSeen item{};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE | MIIM_STRING;
        info.dwTypeData = item.text;
        // Item texts longer than the 32-character field are cut.
        info.cch = static_cast<UINT>(std::size(item.text));
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        item.state = info.fState;
        items.push_back(item);
    }
    COPYDATASTRUCT data{MenuItemsData, static_cast<DWORD>(items.size() * sizeof(MenuItemSeen)), items.data()};
    SendMessageW(reply, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&data));
}

// What the system sends when the window lands on a monitor of another DPI:
// the new DPI and a suggested rectangle (here of the window's present size:
// the window is to take its own size for the DPI).
void changeDpi(HWND window, int dpi, POINT origin) {
    RECT outer;
    GetWindowRect(window, &outer);
    RECT suggested{origin.x, origin.y, origin.x + (outer.right - outer.left), origin.y + (outer.bottom - outer.top)};
    // The new DPI goes in both words of wParam, as the X and Y DPI.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK windowProbeHook(int code, WPARAM removal, LPARAM parameter) {
    // The statics register each name once per process; the same name gives the same message number
    // that the test side posts.
    static const UINT measureMessage = RegisterWindowMessageW(MeasureControlsMessageName);
    static const UINT changeDpiMessage = RegisterWindowMessageW(ChangeDpiMessageName);
    static const UINT readMenuMessage = RegisterWindowMessageW(ReadOpenMenuMessageName);
    // Only messages being removed are handled, so a message that is peeked and left in the queue
    // is not acted on twice.
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG& message = *reinterpret_cast<const MSG*>(parameter);
        if (message.message == measureMessage) {
            reportControlFits(message.hwnd, reinterpret_cast<HWND>(message.wParam));
        } else if (message.message == readMenuMessage) {
            reportOpenMenu(message.hwnd, reinterpret_cast<HWND>(message.wParam));
        } else if (message.message == changeDpiMessage) {
            changeDpi(message.hwnd, static_cast<int>(message.wParam),
                      POINT{static_cast<short>(LOWORD(message.lParam)), static_cast<short>(HIWORD(message.lParam))});
        }
    }
    return CallNextHookEx(nullptr, code, removal, parameter);
}
