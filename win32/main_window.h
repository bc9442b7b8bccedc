// The program's single top-level window, built from an edition's layout: a
// fixed frame with a minimise box, centred on the screen, the controls of the
// layout, the connection server 服务器1, the tray icon and the edition's state.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "win32/address_display.h"
#include "win32/connection_server.h"
#include "win32/control_skin.h"
#include "win32/program_icons.h"
#include "win32/qr_window.h"
#include "win32/scoped.h"
#include "win32/tray_icon.h"
#include "win32/window_layout.h"

struct MainWindow {
    HWND handle = nullptr;
    const WindowLayout* layout = nullptr;
    std::vector<HWND> controls;      // by ControlId; each destroyed with the window
    int dpi = 96;                    // of the monitor the window is on: its layout, fonts and icons are made for it
    std::vector<ScopedFont> fonts;   // by FontKind
    WindowIcons icons;               // the window's, made for its DPI
    std::unique_ptr<EditionState> edition;
    std::unique_ptr<ConnectionServer> server;  // 服务器1
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<ControlSkin> skin;
    std::unique_ptr<AddressDisplay> addresses;  // the address link, its tip and the tray tip
    std::unique_ptr<QrCodeWindow> qrCode;  // the address as a QR code, in a window of its own when opened
    bool ready = false;  // the layout's handlers run from WindowCreated on
    bool trayMenuOpen = false;  // while the tray menu runs its own message loop
    bool unreachableNoticeOpen = false;  // while the box saying why phones cannot reach the page is up
    int exitCode = 0;  // what the process ends with once the window is gone

    HWND control(ControlId id) const { return controls[static_cast<std::size_t>(id)]; }
    const ControlSpec* layoutRow(ControlId id) const;
};

// A font of the layout's kinds, made for the DPI.
ScopedFont createLayoutFont(FontKind kind, int dpi);

// The edition's state, as the edition's own type.
template <typename State>
State& editionState(MainWindow& window) {
    return static_cast<State&>(*window.edition);
}

// Creates the window, raises WindowCreated and PositionChanged, shows it
// centred and runs the message loop until the window is gone.
int runMainWindow(HINSTANCE instance, const WindowLayout& layout);

// What the handlers may do with the window and its controls.
enum class WindowState { Normal, Minimised, Maximised };
WindowState windowState(const MainWindow& window);
void setWindowVisible(MainWindow& window, bool visible);
// Restores a minimised or maximised window and centres it on the screen.
void restoreAndCentre(MainWindow& window);
void setCaption(MainWindow& window, std::string_view text);
Text controlText(const MainWindow& window, ControlId id);
void setControlText(MainWindow& window, ControlId id, std::string_view text);
void setControlVisible(MainWindow& window, ControlId id, bool visible);
// Opens the layout's tray menu at the pointer and runs the handler of the item chosen.
void showTrayMenu(MainWindow& window);
// The edition's one timer on the window: onTimer runs once delayMs have passed.
// Setting it again starts the time anew; false when the system has no timer.
bool setEditionTimer(MainWindow& window, unsigned delayMs);
void stopEditionTimer(MainWindow& window);
// Ends the program once the event being handled is over: never from inside a
// handler, whose caller (the connection server, a control) is still on the stack.
void requestExit(MainWindow& window, int exitCode);
// The one way out, which the close box, 退出 and a shutdown under way all
// take: destroys the window (tray icon, connections, the edition's parts);
// the message loop then ends, Windows Sockets are released and the process
// ends with exitCode. Nothing of the window runs after it.
void exitProgram(MainWindow& window, int exitCode);
