// What a press sends to the player, its chord or its media key (press_way.h),
// and the main window's line that says which way the buttons go. Before each
// press, and every few seconds while the window is visible, it asks the system
// which chords a program holds, so the line follows players started or closed
// later. Only chords is the user's choice for this run; nothing is kept.
#pragma once

#include <windows.h>

#include "core/press_way.h"
#include "core/text.h"

// How often the line is brought up to date while the window is visible.
constexpr UINT PressWaysLookMs = 3000;

class PlayerKeys {
public:
    // Looks once and shows the line in the label `line` of the window.
    PlayerKeys(HWND window, HWND line);
    ~PlayerKeys();
    PlayerKeys(const PlayerKeys&) = delete;
    PlayerKeys& operator=(const PlayerKeys&) = delete;

    // One press: the row's chord where a program holds it (or only chords are
    // sent), else its media key; never both.
    void play(const PlayerCommand& row);
    // The window was shown or activated: a look now, and every
    // PressWaysLookMs (PressWaysTimer) until the window is hidden.
    void follow();
    void onLookTimer();

    bool chordsOnly() const { return chordsOnly_; }
    void setChordsOnly(bool on);

private:
    // Asks about the row's chord where its way turns on it.
    void look(std::size_t row);
    void lookAtEveryRow();  // and shows the line
    void showLine();
    void stopFollowing();

    HWND window_;
    HWND line_;
    bool chordsOnly_ = false;
    ChordsHeld held_{};
    Text shown_;
    bool following_ = false;
};
