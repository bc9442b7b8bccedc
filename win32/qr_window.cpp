#include "win32/qr_window.h"

#include <windows.h>

#include <algorithm>

#include "core/text_conversions.h"
#include "win32/dpi.h"
#include "win32/failure_trace.h"
#include "win32/gbk_wide.h"
#include "win32/layout_fonts.h"
#include "win32/window_class.h"

namespace {

constexpr DWORD QrWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr int QuietZone = 4;  // light modules around the code, as readers need

// The client area at 96 DPI, top to bottom: the code's square, and under it
// the address and the line that says what to do, each as wide as the window
// less its margins.
constexpr int Margin = 16, ClientWidth = 280, CodeSide = 232, TextWidth = ClientWidth - 2 * Margin;
constexpr DWORD TextStyle = SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX;

struct QrPartRow {
    QrWindowPart part;
    DWORD style;
    int x, y, width, height;
    std::optional<FontKind> font;  // none for the code, which is drawn
};
constexpr QrPartRow QrParts[QrWindowPartCount] = {
    {QrWindowPart::Code, SS_OWNERDRAW, (ClientWidth - CodeSide) / 2, 12, CodeSide, CodeSide, std::nullopt},
    {QrWindowPart::Address, TextStyle, Margin, 252, TextWidth, 22, FontKind::A},
    {QrWindowPart::Hint, TextStyle, Margin, 276, TextWidth, 20, FontKind::B},
};
constexpr int ClientHeight = 308;
static_assert([] {
    for (int i = 0; i < QrWindowPartCount; ++i)
        if (static_cast<int>(QrParts[i].part) != i + 1) return false;
    return true;
}(), "the rows go in the parts' order, as parts_ holds them");

constexpr char ScanHint[] = "用手机相机扫描二维码，打开遥控页面";
constexpr char NotServedHint[] = "遥控页面恢复服务后，这里显示二维码";
constexpr char NoNetworkHint[] = "连接 Wi-Fi 或插上网线后，这里显示二维码";

QrCodeWindow* ownerOf(HWND window) { return reinterpret_cast<QrCodeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

LRESULT CALLBACK qrWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    if (QrCodeWindow* owner = ownerOf(window)) return owner->handleMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createPart(HWND parent, const QrPartRow& row, HINSTANCE instance) {
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | row.style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.part)), instance, nullptr);
}

void place(HWND part, const QrPartRow& row, int dpi) {
    const int left = scaled(row.x, dpi), top = scaled(row.y, dpi);
    SetWindowPos(part, nullptr, left, top, scaled(row.x + row.width, dpi) - left, scaled(row.y + row.height, dpi) - top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE outerSizeAt(int dpi) {
    return outerSize(scaled(ClientWidth, dpi), scaled(ClientHeight, dpi), QrWindowStyle, 0, dpi);
}

}  // namespace

QrCodeWindow::~QrCodeWindow() {
    if (window_) DestroyWindow(window_);
}

void QrCodeWindow::open() {
    if (window_) {
        // One at a time: the open one comes forward.
        if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
        SetForegroundWindow(window_);
        return;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const wchar_t* className = registerWindowClass(QrWindowClass, qrWindowProc, ClassLook::Dialog);
    HWND window = className ? CreateWindowExW(0, className, L"", QrWindowStyle, CW_USEDEFAULT,
                                              CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this)
                            : nullptr;
    if (!window) {
        traceFailedCall(L"CreateWindowExW", L"the QR code's window", GetLastError());
        return;
    }
    window_ = window;
    SetWindowTextW(window, wideFromGbk("Tavrelo—扫码打开").c_str());
    for (int i = 0; i < QrWindowPartCount; ++i) parts_[i] = createPart(window, QrParts[i], instance);
    layOut(windowDpi(window), nullptr);
    showAddress();
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
}

void QrCodeWindow::follow(const std::optional<Text>& address, const Text& notice, bool noNetwork) {
    Text url = address ? concatText({"http://", *address, "/"}) : Text();
    if (url == url_ && notice == notice_ && noNetwork == noNetwork_) return;
    url_ = std::move(url);
    notice_ = notice;
    noNetwork_ = noNetwork;
    qr_ = url_.empty() ? std::nullopt : encodeQrCode(url_);
    if (window_) showAddress();
}

void QrCodeWindow::showAddress() {
    SetWindowTextW(part(QrWindowPart::Address), wideFromGbk(qr_ ? url_ : notice_).c_str());
    SetWindowTextW(part(QrWindowPart::Hint),
                   wideFromGbk(qr_ ? ScanHint : noNetwork_ ? NoNetworkHint : NotServedHint).c_str());
    ShowWindow(part(QrWindowPart::Code), qr_ ? SW_SHOW : SW_HIDE);
    InvalidateRect(part(QrWindowPart::Code), nullptr, TRUE);
    InvalidateRect(part(QrWindowPart::Address), nullptr, TRUE);
}

// Every length at the DPI; the window goes where the system suggests or,
// when opened, centred on the screen.
void QrCodeWindow::layOut(int dpi, const RECT* suggested) {
    for (int i = 0; i < QrWindowPartCount; ++i) {
        const QrPartRow& row = QrParts[i];
        place(parts_[i], row, dpi);
        if (!row.font) continue;
        ScopedFont font = createLayoutFont(*row.font, dpi);
        SendMessageW(parts_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
        fonts_[i] = std::move(font);  // the font before goes once no part uses it
    }
    setWindowIcons(window_, dpi, icons_);
    placeTopWindow(window_, outerSizeAt(dpi), suggested);
    // The code is drawn for its part's size: a part that grew is drawn whole again.
    InvalidateRect(part(QrWindowPart::Code), nullptr, TRUE);
}

// Dark on white, each module the same whole number of pixels, so that no
// module is blurred or a pixel wider than the next; centred in the part.
void QrCodeWindow::drawCode(const DRAWITEMSTRUCT& item) const {
    const RECT& area = item.rcItem;
    FillRect(item.hDC, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (!qr_) return;
    const int side = std::min(area.right - area.left, area.bottom - area.top);
    const int modules = qr_->size + 2 * QuietZone;
    const int module = std::max(1, side / modules);
    const int left = area.left + (area.right - area.left - module * modules) / 2 + QuietZone * module;
    const int top = area.top + (area.bottom - area.top - module * modules) / 2 + QuietZone * module;
    const HBRUSH dark = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (int y = 0; y < qr_->size; ++y)
        for (int x = 0; x < qr_->size; ++x)
            if (qr_->isDark(x, y)) {
                const RECT cell{left + x * module, top + y * module, left + (x + 1) * module, top + (y + 1) * module};
                FillRect(item.hDC, &cell, dark);
            }
}

LRESULT QrCodeWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.hwndItem != part(QrWindowPart::Code)) break;
            drawCode(item);
            return TRUE;
        }
        case WM_CTLCOLORSTATIC: {
            // The notice in the address's place is red, as on the address line.
            const HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, reinterpret_cast<HWND>(lParam) == part(QrWindowPart::Address) && !qr_ ? RGB(255, 0, 0) : RGB(0, 0, 0));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_KEYDOWN:
            if (wParam != VK_ESCAPE) break;
            DestroyWindow(window);
            return 0;
        case GetDpiScaledSizeMessage:
            // The size the window takes at the new DPI, for the system's suggestion.
            *reinterpret_cast<SIZE*>(lParam) = outerSizeAt(static_cast<int>(wParam));
            return TRUE;
        case WM_DPICHANGED:
            layOut(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            parts_ = {};
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
