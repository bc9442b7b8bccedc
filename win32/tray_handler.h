// What a mouse action on the tray icon does: the tray handler, bound to
// TrayEvent in the layout, and the menu a right click opens. The icon itself
// (its picture, tip and balloons) is the frame's TrayIcon.
#pragma once

#include "win32/window_layout.h"

// TrayEvent: a click shows the window, a right click (or the context-menu key) the menu.
void trayHandler(MainWindow& window, TrayEvent event);
// Opens the layout's tray menu at the pointer and runs the handler of the item chosen.
void showTrayMenu(MainWindow& window);
