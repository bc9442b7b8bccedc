#include "win32/tray_handler.h"

#include <windows.h>

#include <vector>

#include "win32/gbk_wide.h"
#include "win32/main_window.h"
#include "win32/window_handlers.h"

void trayHandler(MainWindow& window, TrayEvent event) {
    if (event == TrayEvent::Click) showFromTray(window);
    else if (event == TrayEvent::RightClick) showTrayMenu(window);
}

void showTrayMenu(MainWindow& window) {
    const std::vector<TrayMenuItem>& items = window.layout->trayMenu;
    // A right click while the menu is open opens no second one.
    if (items.empty() || window.trayMenuOpen) return;
    ScopedMenu menu(CreatePopupMenu());
    if (!menu) return;
    for (std::size_t i = 0; i < items.size(); ++i) {  // an item's identifier is its place in the table, from 1
        const bool available = !items[i].isAvailable || items[i].isAvailable(window);
        const bool checked = items[i].isChecked && items[i].isChecked(window);
        AppendMenuW(menu.get(), MF_STRING | (available ? 0 : MF_GRAYED) | (checked ? MF_CHECKED : 0), i + 1,
                    wideFromGbk(items[i].label).c_str());
        if (items[i].isDefault) SetMenuDefaultItem(menu.get(), static_cast<UINT>(i + 1), FALSE);
    }
    POINT pointer{};
    GetCursorPos(&pointer);
    // The shell's rules for a tray menu: the window is made foreground first,
    // or the menu would not close when the user clicks elsewhere; a message
    // posted after it lets the menu end properly.
    SetForegroundWindow(window.handle);
    const UINT alignment = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    window.trayMenuOpen = true;
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                                                                         TPM_BOTTOMALIGN | alignment,
                                                                     pointer.x, pointer.y, 0, window.handle, nullptr));
    window.trayMenuOpen = false;
    PostMessageW(window.handle, WM_NULL, 0, 0);
    if (chosen >= 1 && chosen <= items.size() && window.ready) items[chosen - 1].onChoose(window);
}
