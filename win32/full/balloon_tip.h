// A balloon-shaped tip that shows a text at a point of the screen and hides
// itself after its display time.
#pragma once

#include <windows.h>

#include <string_view>

#include "win32/scoped.h"

namespace full {

class BalloonTip {
public:
    static constexpr unsigned DisplayTimeMs = 3000;

    explicit BalloonTip(HWND owner) : owner_(owner) {}

    // Shows the GBK text with the balloon's pointer at the screen point, in a
    // font made for the DPI.
    bool show(int x, int y, std::string_view text, int dpi);

private:
    void create();
    HWND owner_;
    ScopedFont font_;
    int fontDpi_ = 0;
    // An owned window of the main window: the system destroys it with its
    // owner, before the owner's state goes.
    HWND tip_ = nullptr;
};

}  // namespace full
