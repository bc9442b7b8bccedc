// All an edition sees of the main window: the connections of 服务器1 and
// what both editions keep to take requests in, the player that hears its
// presses, its one timer, a balloon from the tray icon, asking to exit, and
// the window with the edition's own controls, which owns its pop-ups. The
// frame builds the edition with it and outlives the edition.
#pragma once

#include <windows.h>

#include <string_view>

#include "core/connections.h"
#include "core/control_ids.h"
#include "core/player.h"
#include "core/text.h"

struct RequestIntake;

struct MainWindow;
struct WindowParts;

class EditionFrame {
public:
    EditionFrame(MainWindow& window, WindowParts& parts) : window_(&window), parts_(&parts) {}

    // 服务器1, during its events and after them.
    Connections& connections() const;
    // The requests still arriving, the PC's names, the site's icons.
    RequestIntake& intake() const;
    // Plays presses: the row's chord, or its media key where no program holds
    // the chord; at once, or once the requests waiting to be read have been.
    Player& player() const;
    // The edition's timer: the layout's onTimer runs once delayMs have passed,
    // on WM_TIMER or after the first socket notification handled since, so a
    // busy queue never holds it back. Setting it again starts the time anew;
    // false when the system has no timer.
    bool setTimer(unsigned delayMs);
    void stopTimer();
    // A warning balloon from the tray icon, shown first for it if it is not
    // yet (once shown, the icon stays); false when the shell refused it.
    bool showTrayBalloon(std::string_view title, std::string_view text);
    // Ends the program once the event being handled is over (requestExit).
    void requestExit(int exitCode);

    // The window: the owner of the edition's pop-ups, the DPI they are made
    // for, and the edition's own controls.
    HWND windowHandle() const;
    int dpi() const;
    HWND control(ControlId id) const;
    Text controlText(ControlId id) const;
    void setControlText(ControlId id, std::string_view text);
    void setControlVisible(ControlId id, bool visible);

private:
    MainWindow* window_;
    WindowParts* parts_;
};
