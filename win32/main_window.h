// The program's single top-level window, built from an edition's layout: a
// fixed frame with a minimise box, centred on the screen, the controls of the
// layout, and its parts: the connection server 服务器1, the tray icon, the
// edition, the address display and the QR code window.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/request_intake.h"
#include "core/text.h"
#include "win32/address_display.h"
#include "win32/connection_server.h"
#include "win32/control_skin.h"
#include "win32/player_keys.h"
#include "win32/program_icons.h"
#include "win32/qr_window.h"
#include "win32/scoped.h"
#include "win32/tray_icon.h"
#include "win32/unreachable_notice.h"
#include "win32/window_controls.h"
#include "win32/window_layout.h"

// What the frame builds once its window and controls are there, in one place
// and in the order they depend on each other: each part may use those above
// it. They go in reverse order when the window is destroyed, while it is
// still there: the edition's timers and pop-ups before the tray icon, the
// icon before the connections.
struct WindowParts : ConnectionEvents {
    explicit WindowParts(MainWindow& window);
    WindowParts(const WindowParts&) = delete;
    WindowParts& operator=(const WindowParts&) = delete;

    // 服务器1's events: each arrival goes to the edition, which takes it in
    // (intake); a leaving connection's unfinished request goes, then the
    // edition forgets what more it kept of it.
    void dataArrival() override;
    void clientLeave() override;
    void listeningChanged() override;
    // After each network event: the keys of presses that waited for the
    // requests behind them, and the edition's timer when it is due.
    void notificationHandled() override;

    MainWindow& window;
    std::unique_ptr<ControlSkin> skin;  // none until the start-up handler switches it on
    ConnectionServer server;            // 服务器1
    RequestIntake intake;               // requests still arriving, the PC's names, the site's icons
    TrayIcon tray;
    PlayerKeys playerKeys;              // what presses send to the player, and the line that says it
    EditionPtr edition;                 // sees the frame through an EditionFrame
    QrCodeWindow qrCode;                // the address as a QR code, in a window of its own when opened
    AddressDisplay addresses;           // the address link, its tip and the tray tip; tells the edition and the QR code
    UnreachableNotice unreachable;      // why phones cannot reach the page, while they cannot
};

struct MainWindow {
    HWND handle = nullptr;
    const WindowLayout* layout = nullptr;
    WindowControls controls;         // the layout's, by ControlId, with their fonts
    int dpi = 96;                    // of the monitor the window is on: its layout, fonts and icons are made for it
    WindowIcons icons;               // the window's, made for its DPI
    std::optional<WindowParts> parts;  // made right before WindowCreated, gone when the window is destroyed
    bool ready = false;  // the layout's handlers run from WindowCreated on
    bool trayMenuOpen = false;  // while the tray menu runs its own message loop
    std::optional<std::uint64_t> editionTimerDueMs;  // while the edition's timer runs (GetTickCount64)
    int exitCode = 0;  // what the process ends with once the window is gone

    HWND control(ControlId id) const { return controls.get(id); }
};

// The edition of the window, or nullptr before it is made and once it is gone.
Edition* editionOf(MainWindow& window);

// An edition's handler bound to a control's row.
template <void (*handler)(Edition&)>
void onEditionControl(MainWindow& window) {
    if (Edition* edition = editionOf(window)) handler(*edition);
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
// Ends the program once the event being handled is over: never from inside a
// handler, whose caller (the connection server, a control) is still on the stack.
void requestExit(MainWindow& window, int exitCode);
// The one way out, which the close box, 退出 and a shutdown under way all
// take: destroys the window (tray icon, connections, the edition's parts);
// the message loop then ends, Windows Sockets are released and the process
// ends with exitCode. Nothing of the window runs after it.
void exitProgram(MainWindow& window, int exitCode);
