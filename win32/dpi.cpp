#include "win32/dpi.h"

#include "win32/scoped.h"

namespace {

// A function of user32 that older systems lack: null there. (Through a plain
// function pointer type, which converts to any other without a warning.)
template <typename Function>
Function newerUser32Function(const char* name) {
    const auto found = reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name));
    return reinterpret_cast<Function>(found);
}

}  // namespace

int scaled(int value, int dpi) { return MulDiv(value, dpi, LayoutDpi); }

int systemDpi() {
    // Fixed for the session: a change takes a new sign-in.
    static const int dpi = GetDeviceCaps(WindowDc(nullptr).get(), LOGPIXELSY);
    return dpi > 0 ? dpi : LayoutDpi;
}

int windowDpi(HWND window) {
    static const auto getDpiForWindow = newerUser32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    const int dpi = getDpiForWindow ? static_cast<int>(getDpiForWindow(window)) : 0;
    return dpi > 0 ? dpi : systemDpi();
}

int systemMetric(int index, int dpi) {
    static const auto getSystemMetricsForDpi = newerUser32Function<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
    if (getSystemMetricsForDpi) return getSystemMetricsForDpi(index, static_cast<UINT>(dpi));
    // Older systems give the metrics at the system's DPI.
    return MulDiv(GetSystemMetrics(index), dpi, systemDpi());
}

SIZE outerSize(int clientWidth, int clientHeight, DWORD style, DWORD extendedStyle, int dpi) {
    static const auto adjustForDpi =
        newerUser32Function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{};
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, extendedStyle, static_cast<UINT>(dpi))) {
        // The frame at the system's DPI, scaled.
        frame = {};
        AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
        const int system = systemDpi();
        frame = {MulDiv(frame.left, dpi, system), MulDiv(frame.top, dpi, system), MulDiv(frame.right, dpi, system),
                 MulDiv(frame.bottom, dpi, system)};
    }
    return {clientWidth + frame.right - frame.left, clientHeight + frame.bottom - frame.top};
}

void placeTopWindow(HWND window, SIZE outer, const RECT* suggested) {
    const POINT origin = suggested ? POINT{suggested->left, suggested->top}
                                   : POINT{(GetSystemMetrics(SM_CXSCREEN) - outer.cx) / 2,
                                           (GetSystemMetrics(SM_CYSCREEN) - outer.cy) / 2};
    SetWindowPos(window, nullptr, origin.x, origin.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}
