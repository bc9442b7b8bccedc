// The six player functions a browser can press, as core/player_commands.def
// lists them once: each bound to the label the page shows, the token by which
// a request names it, the hot-key chord a player set up for it listens for,
// the keyboard's media key that players without hot keys obey, how long the
// full edition's answer waits for the song title, and its place in the
// window's table. The table order is the order of matching: the first row
// whose token a request carries is the one played.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/control_ids.h"
#include "core/text.h"

// A key of the keyboard's media keys, and how many times one press taps it.
struct MediaKey {
    std::uint8_t key;  // virtual-key code; 0: the row has none ("like" has no key)
    int taps;
};

// The window lists the rows in a shortcut table of two columns of three.
constexpr int ShortcutTableColumns = 2;
constexpr int ShortcutTableRows = 3;

// Where a row stands in the window's shortcut table, and the controls there.
struct ShortcutTablePlace {
    int column;
    int row;
    ControlId chordLabel;     // its chordText
    ControlId captionButton;  // its label
};

struct PlayerCommand {
    std::string_view name;       // row name, for logs and tests
    std::string_view label;      // GBK: button text on the page and in the window
    std::string_view token;      // percentEncodeGbk(label), as a browser sends it
    std::array<std::uint8_t, 3> keys;  // Control, Alt, letter
    std::string_view chordText;  // the chord as the main window lists it
    MediaKey mediaKey;
    int titleWaitMs;  // the longest the full edition's answer waits for the title to change; 0: at once
    ShortcutTablePlace windowPlace;
};

constexpr std::size_t PlayerCommandCount = 0
#define PLAYER_COMMAND(name, ...) +1
#include "core/player_commands.def"
#undef PLAYER_COMMAND
    ;

extern const std::array<PlayerCommand, PlayerCommandCount> PlayerCommands;

// Every byte of a GBK text as "%" and two upper-case hex digits, ASCII included.
Text percentEncodeGbk(std::string_view gbk);
