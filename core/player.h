// What a press asks of the PC: its keys, to the player.
#pragma once

#include <functional>

struct PlayerCommand;

// What runs right before a press's keys go and right after (a press whose
// answer waits for the song reads the title before, and its bound counts
// from after); either may be empty.
struct AroundKeys {
    std::function<void()> before, after;
};

class Player {
public:
    // Plays a press of the row: its chord, or its media key (press_way.h). At
    // once, or, while other requests wait to be read, once they have been:
    // reading a request takes far less than playing keys, so a burst of
    // presses never keeps a page waiting. Presses play in the order they
    // came, none is dropped.
    virtual void playPress(const PlayerCommand& row, AroundKeys around) = 0;

protected:
    ~Player() = default;
};
