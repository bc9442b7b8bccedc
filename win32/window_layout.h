// A main window described as data: the frame with the handlers of its own
// events, the edition with its handlers of the server's events, and one row
// per control with its name, kind, place, text, look, state and the handlers
// it binds. Each edition gives its own table; the frame builds the window from
// it and names no handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/control_ids.h"
#include "win32/edition_frame.h"
#include "win32/tray_event.h"

struct MainWindow;
using Handler = void (*)(MainWindow&);
using TrayHandler = void (*)(MainWindow&, TrayEvent);

// The edition a program is built with, and what it keeps on its window (the
// password, the picked window...): each program links one, and defines this
// struct (win32/lite/lite_edition.h, win32/full/full_edition.h). The layout
// makes it with what the frame lends it, once the window and its controls are
// there; it goes with the window. Its handlers are bound in the layout on its
// own type.
struct Edition;
using EditionPtr = std::unique_ptr<Edition, void (*)(Edition*)>;
using MakeEdition = EditionPtr (*)(EditionFrame);
using EditionHandler = void (*)(Edition&);

enum class ControlKind { GroupBox, PushButton, Label, HyperLink, PasswordEdit, ReadOnlyEdit, ListBox };

// A: 14 px regular; B: 12 px regular; C: 12 px bold; D: 21 px bold; DefaultGui:
// the size and weight of the system's default GUI font. Sizes are at 96 DPI.
// All GB2312 with no face name, so the system picks its face for that
// character set, one with the Chinese glyphs at every size.
enum class FontKind { DefaultGui, A, B, C, D };

enum class Align { Left, Centre, Right };

struct Rgb {
    std::uint8_t red, green, blue;
};
inline constexpr Rgb Black{0, 0, 0};
inline constexpr Rgb Red{255, 0, 0};

struct ControlSpec {
    ControlId id;
    ControlKind kind;
    bool inGroupBox;  // position relative to 分组框1 instead of the client area
    int x, y, width, height;
    std::string_view text;  // GBK
    FontKind font = FontKind::DefaultGui;
    Align align = Align::Left;
    Rgb textColour = Black;
    bool disabled = false;
    bool hidden = false;
    Handler onClick = nullptr;            // Click of a push button
    Handler onLeftButtonUp = nullptr;     // LeftButtonUp of an edit box
    Handler onTextChanged = nullptr;      // the text of an edit box changed
    Handler onItemDoubleClick = nullptr;  // ItemDoubleClick of a list box (Enter too)
    // A list box shown over other controls on demand: Esc, or the window
    // minimised, closes it without a pick.
    Handler onDismiss = nullptr;
    int textLimit = 0;  // edit boxes: most characters that can be typed, 0 for none
};

// An item of the tray icon's menu.
struct TrayMenuItem {
    std::string_view label;  // GBK
    Handler onChoose;
    bool isDefault = false;  // shown in bold: what a click on the icon does
    // Greyed when this says no (nullptr: always offered).
    bool (*isAvailable)(const MainWindow&) = nullptr;
    // Checked when this says yes (nullptr: never).
    bool (*isChecked)(const MainWindow&) = nullptr;
};

// An item the layout adds to the window's system menu. The system keeps the
// low four bits of a command: the items' commands are 16 apart.
struct SystemMenuItem {
    std::string_view label;  // GBK
    Handler onChoose;
    // Checked when this says yes, as the menu opens (nullptr: never).
    bool (*isChecked)(const MainWindow&) = nullptr;
};
constexpr unsigned FirstSystemMenuCommand = 0x0100, SystemMenuCommandStep = 0x10;

// Lengths are pixels at 96 DPI; the window scales them to its monitor's DPI.
struct WindowLayout {
    const wchar_t* programName;   // one running copy per program
    int outerWidth, outerHeight;  // at 96 DPI; the client area is what the frame leaves of it
    std::vector<ControlSpec> controls;  // in creation order
    // The edition, as the tray tip names it (GBK), and the other edition of
    // the program: its program name and how the user knows it (GBK).
    std::string_view editionName{};
    const wchar_t* otherProgramName = nullptr;
    std::string_view otherEditionName{};

    // The frame's own events.
    Handler onCreated = nullptr;          // WindowCreated, while still invisible
    Handler onPositionChanged = nullptr;  // PositionChanged: moves, minimise and restore
    TrayHandler onTrayEvent = nullptr;    // a mouse action on the tray icon
    Handler onListenFailed = nullptr;     // 服务器1 could not listen; once the window shows
    Handler onListeningChanged = nullptr;  // 服务器1 started or stopped listening since
    Handler onShownOrActivated = nullptr;  // the window was shown again, or activated
    Handler onAnotherCopyStarted = nullptr;  // the program was started again meanwhile
    std::vector<TrayMenuItem> trayMenu{}; // the menu a right click on the tray icon opens
    std::vector<SystemMenuItem> systemMenu{};  // below the window's own items in its system menu

    // 服务器1, the connection server.
    int port = 80;

    // The edition, and its handlers of the frame's events. The frame takes
    // each arrival in (RequestIntake) and forgets a leaving connection's
    // unfinished request before these run.
    MakeEdition makeEdition = nullptr;
    EditionHandler onDataArrival = nullptr;  // of 服务器1
    EditionHandler onClientLeave = nullptr;  // of 服务器1, where the edition keeps more of a connection
    EditionHandler onTimer = nullptr;        // the edition's timer (EditionFrame::setTimer) has run out

    // The control's row, or nullptr when the layout has none.
    const ControlSpec* row(ControlId id) const {
        for (const ControlSpec& control : controls)
            if (control.id == id) return &control;
        return nullptr;
    }
};
