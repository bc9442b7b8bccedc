// A skin for the standard controls of every window of the window thread:
// push buttons with gradient faces, check boxes, radio buttons, group boxes,
// edit boxes, drop-down combo boxes with their lists, and spin controls get
// frames in the scheme's colour. Controls created while it is on are skinned
// too; when it goes, every skinned control gets its own look back.
#pragma once

#include <windows.h>

#include <memory>
#include <unordered_map>

#include "win32/scoped.h"

class ControlSkin {
public:
    enum class Kind { No, PushButton, CheckOrRadio, GroupBox, Edit, Other };

    // Scheme 1, 2 or 3.
    explicit ControlSkin(int scheme);
    ~ControlSkin();
    ControlSkin(const ControlSkin&) = delete;
    ControlSkin& operator=(const ControlSkin&) = delete;

    COLORREF frame() const { return frame_; }
    void skin(HWND window, Kind kind, bool redrawNow);
    void forget(HWND window) { skinned_.erase(window); }

private:
    COLORREF frame_;
    std::unordered_map<HWND, Kind> skinned_;
    ScopedHook creationHook_;
};

// Scheme 1, 2 or 3 switches the skin on (again) with that scheme's colour; any
// other value switches it off.
void enableControlSkin(std::unique_ptr<ControlSkin>& skin, int scheme);
