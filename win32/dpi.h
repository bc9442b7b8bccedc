// Display scaling. Layouts are written in pixels at 96 DPI; a window shows
// them at the DPI of the monitor it is on. The per-monitor functions of newer
// systems are looked up at run time, so that the programs still start on
// Windows 7, where the system's one DPI stands for every monitor.
#pragma once

#include <windows.h>

constexpr int LayoutDpi = 96;

// A length of a 96-DPI layout at that DPI: value x DPI / 96, rounded.
int scaled(int value, int dpi);

// The system's DPI: that of the primary monitor, where the window first shows.
int systemDpi();
// The DPI of the monitor the window is on.
int windowDpi(HWND window);

// GetSystemMetrics at a DPI.
int systemMetric(int index, int dpi);
// The outer size of a window of that style whose client area is clientWidth x clientHeight at a DPI.
SIZE outerSize(int clientWidth, int clientHeight, DWORD style, DWORD extendedStyle, int dpi);

// WM_GETDPISCALEDSIZE (Windows 10 1703 on): the system asks a window's size at
// a new DPI before it suggests where the window goes.
constexpr UINT GetDpiScaledSizeMessage = 0x02E4;

// Moves and sizes a top-level window: to the place the system suggests
// (WM_DPICHANGED's), or, with none, centred on the screen.
void placeTopWindow(HWND window, SIZE outer, const RECT* suggested = nullptr);
