// The program's icon as the system shows it: one road from the artwork's
// painter to an icon handle at the size asked for, for the window's icons and
// the notification area's alike. (The favicon is the same painter's ICO file.)
#pragma once

#include "win32/scoped.h"

// The artwork painted at side x side pixels (1 to 256), opaque; no icon for
// another side or when the system cannot make one (the failure is traced).
ScopedIcon programIcon(int side);

// The program's icons in the two sizes a window's DPI asks for, given to the
// window; the ones it showed before (held in big and small) are destroyed
// once it holds the new ones.
struct WindowIcons {
    ScopedIcon big, small;
};
void setWindowIcons(HWND window, int dpi, WindowIcons& icons);

// The side the notification area shows icons at on this display: the small
// icon's at the system's DPI, that of the taskbar.
int trayIconSide();
