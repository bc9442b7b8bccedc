// A mouse action on the tray icon, as the layout's TrayEvent handler receives it.
#pragma once

enum class TrayEvent {
    None = 0,
    Click = 1,        // the left button's release
    DoubleClick = 2,  // the left button's double-click
    RightClick = 3,   // the right button's release, or the context-menu key
};
