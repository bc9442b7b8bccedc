// A probe a test puts into a program under test with a message hook, to look
// at its window from inside its own process: measures each control's text in
// the control's own font (a font handle means nothing in another process),
// reads the items of the menu it shows, and tells the window it moved to a
// monitor of another DPI, as the system does. Requests are posted to the main window and the figures come back to
// the test's window as WM_COPYDATA.
#pragma once

#include <windows.h>

// The hook procedure the DLL exports, for SetWindowsHookEx(WH_GETMESSAGE).
constexpr char WindowProbeHookName[] = "windowProbeHook";

// Posted to the main window. wParam: the window that takes the figures, as
// WM_COPYDATA with dwData ControlFitsData and an array of ControlFit.
constexpr wchar_t MeasureControlsMessageName[] = L"HotkeyRelayTest.MeasureControls";
constexpr ULONG_PTR ControlFitsData = 1;
// Posted to the main window. wParam: the new DPI; lParam: the suggested
// window rectangle's top-left corner in screen coordinates, as MAKELPARAM(x, y).
constexpr wchar_t ChangeDpiMessageName[] = L"HotkeyRelayTest.ChangeDpi";

// Posted to the main window. wParam: the window that takes the items of the
// popup menu its thread shows, as WM_COPYDATA with dwData MenuItemsData and an
// array of MenuItemSeen (empty when no menu shows). Another process cannot
// read a menu's items under Wine.
constexpr wchar_t ReadOpenMenuMessageName[] = L"HotkeyRelayTest.ReadOpenMenu";
constexpr ULONG_PTR MenuItemsData = 2;
struct MenuItemSeen {
    UINT state;          // MFS_DEFAULT, MFS_GRAYED...
    wchar_t text[32];
};

struct ControlFit {
    int identifier;
    int textWidth, textHeight;  // of its text (an edit box's as its password characters show it), in its font
    int clientWidth, clientHeight;
    int leftMargin, rightMargin;  // an edit box's; 0 for other controls
};
