// The controls of a layout on its window: made from the rows, placed with
// their fonts at the window's DPI, coloured as their rows say, and each
// notification matched to the handler its row binds. The frame raises the
// handlers; this part only finds them.
#pragma once

#include <windows.h>

#include <vector>

#include "win32/scoped.h"
#include "win32/window_layout.h"

struct WindowControls {
    std::vector<HWND> handles;      // by ControlId; each destroyed with the window
    std::vector<ScopedFont> fonts;  // by FontKind, made for the window's DPI

    HWND get(ControlId id) const { return handles.empty() ? nullptr : handles[static_cast<std::size_t>(id)]; }
};

// Every row's control on the window, in the layout's order and with no size
// yet; then stacked: the group box beneath the controls placed over it, a
// list shown on demand above those it covers.
WindowControls createControls(const WindowLayout& layout, HWND window, HINSTANCE instance);
// Every control in its place and with its font at the DPI; the fonts made
// for the DPI before go once no control uses them.
void placeControls(WindowControls& controls, const WindowLayout& layout, int dpi, bool redraw);

// WM_CTLCOLOR* of a child: labels draw onto whatever lies behind them, edit
// and list boxes are white, the rest button face.
LRESULT colourChild(const WindowLayout& layout, HWND child, HDC dc);
// The handler a control's WM_COMMAND notification raises, if its row binds one.
Handler notificationHandler(const WindowLayout& layout, HWND child, WORD code);
// The handler a list box's key raises (WM_VKEYTOITEM): Esc closes the list
// without a pick, Enter picks as a double-click does; none for other keys,
// which the list box takes itself.
Handler listKeyHandler(const WindowLayout& layout, HWND list, WORD key);
