// What a press sends to the player, its chord or its media key (press_way.h),
// and the main window's line that says which way the buttons go. Before each
// press, and every few seconds while the window is visible, it asks the system
// which chords a program holds, so the line follows players started or closed
// later. Only chords is the user's choice for this run; nothing is kept.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>

#include "core/player.h"
#include "core/press_way.h"
#include "core/text.h"

// How often the line is brought up to date while the window is visible.
constexpr UINT PressWaysLookMs = 3000;

// The longest a press's keys wait while requests keep coming to be read.
constexpr std::uint64_t MostKeysWaitMs = 100;

class PlayerKeys : public Player {
public:
    // Looks once and shows the line in the label `line` of the window.
    // requestsWaiting says whether requests wait to be read: a press's keys
    // (every key a round trip to each program that hooks the keyboard) then
    // go after them, so that a burst of presses keeps no page waiting.
    PlayerKeys(HWND window, HWND line, std::function<bool()> requestsWaiting);
    ~PlayerKeys();
    PlayerKeys(const PlayerKeys&) = delete;
    PlayerKeys& operator=(const PlayerKeys&) = delete;

    // One press: the row's chord where a program holds it (or only chords are
    // sent), else its media key; never both. At once, or once no request
    // waits to be read (or it has waited MostKeysWaitMs), in the order the
    // presses came; around runs right before its keys go and right after.
    void playPress(const PlayerCommand& row, AroundKeys around) override;
    // The presses whose keys may go now go: after each network event.
    void playWaiting();
    // The window was shown or activated: a look now, and every
    // PressWaysLookMs (PressWaysTimer) until the window is hidden.
    void follow();
    void onLookTimer();

    bool chordsOnly() const { return chordsOnly_; }
    void setChordsOnly(bool on);

private:
    void send(const PlayerCommand& row);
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
    std::function<bool()> requestsWaiting_;
    struct Waiting {
        const PlayerCommand* row;
        AroundKeys around;
        std::uint64_t sinceMs;
    };
    std::deque<Waiting> waiting_;
    bool sending_ = false;  // a press's keys are going: a press that comes meanwhile waits its turn
};
