/*
 * Turns the painter's pixels into icon handles: each size is painted afresh into a 32-bit DIB
 * section, paired with an all-zero mask and made into an icon. setWindowIcons hands the icons to a
 * window at two sizes, and trayIconSide gives the size for the tray.
 */
#include "win32/program_icons.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/program_icon.h"
#include "win32/dpi.h"
#include "win32/failure_trace.h"

ScopedIcon programIcon(int side) {
    // Sides outside 1 to 256 give no icon before anything is painted.
    if (side < 1 || side > 256) return {};
    const std::vector<std::uint8_t> pixels = paintProgramIcon(side);
    // A 32-bit top-down image in the painter's byte order (blue, green, red,
    // alpha): its alpha decides, so the mask is all zero.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const ScopedBitmap colour(CreateDIBSection(WindowDc(nullptr).get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour) {
        traceFailedCall(L"CreateDIBSection", L"the program's icon", GetLastError());
        return {};
    }
    // Each mask row is padded to a whole number of 16-bit words: a side of 20 pixels gives (20 +
    // 15) / 16 * 2 = 4 bytes a row.
    const std::vector<std::uint8_t> zeroMask(static_cast<std::size_t>((side + 15) / 16 * 2) * side, 0);
    const ScopedBitmap mask(CreateBitmap(side, side, 1, 1, zeroMask.data()));
    if (!mask) {
        traceFailedCall(L"CreateBitmap", L"the program's icon's mask", GetLastError());
        return {};
    }
    std::memcpy(bits, pixels.data(), pixels.size());
    // GDI finishes any pending work on the section before the icon is made from it.
    GdiFlush();
    ICONINFO parts{TRUE, 0, 0, mask.get(), colour.get()};
    ScopedIcon icon(CreateIconIndirect(&parts));  // copies the bitmaps
    if (!icon) traceFailedCall(L"CreateIconIndirect", std::to_wstring(side) + L" px", GetLastError());
    return icon;
}

void setWindowIcons(HWND window, int dpi, WindowIcons& icons) {
    WindowIcons made{programIcon(systemMetric(SM_CXICON, dpi)), programIcon(systemMetric(SM_CXSMICON, dpi))};
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(made.big.get()));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(made.small.get()));
    icons = std::move(made);
}

int trayIconSide() { return systemMetric(SM_CXSMICON, systemDpi()); }
