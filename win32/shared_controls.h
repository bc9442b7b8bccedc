// The window both editions share, with its controls placed where an edition wants them.
#pragma once

#include <string_view>
#include <vector>

#include "win32/window_layout.h"

struct Place {
    int x, y;
};

// Where an edition puts the shared controls, and the two texts that differ.
struct SharedControlPlaces {
    int groupHeight;  // 分组框1's
    int rowY[3];      // the shortcut table's rows, inside 分组框1
    Place testButton, exitButton;  // 按钮1 and 按钮2, inside 分组框1
    std::string_view exitCaption;
    Place hint, pressWays, addressCaption, addressLink, author;
    std::string_view addressCaptionText;
};

// A window of that outer height with what both editions share: 分组框1 with
// the shortcut table and the test and exit buttons, the hint, the line that
// says which way the buttons go, the address caption and link, and the author
// line, in creation order; the handlers of the frame's own events, and the
// tray and system menus. The edition adds its server
// handlers, its state and its own controls.
WindowLayout sharedLayout(const wchar_t* programName, int outerHeight, const SharedControlPlaces& places);
