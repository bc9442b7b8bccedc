// The six player functions a browser can press, each bound to the label the
// page shows, the token by which a request names it, the hot-key chord a
// player set up for it listens for, and the keyboard's media key that players
// without hot keys obey. The table order is the order of matching: the first
// row whose token a request carries is the one played.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/text.h"

// A key of the keyboard's media keys, and how many times one press taps it.
struct MediaKey {
    std::uint8_t key;  // virtual-key code; 0: the row has none ("like" has no key)
    int taps;
};

struct PlayerCommand {
    std::string_view name;       // row name, for logs and tests
    std::string_view label;      // GBK: button text on the page and in the window
    std::string_view token;      // percentEncodeGbk(label), as a browser sends it
    std::array<std::uint8_t, 3> keys;  // Control, Alt, letter
    std::string_view chordText;  // the chord as the main window lists it
    MediaKey mediaKey;
};

extern const std::array<PlayerCommand, 6> PlayerCommands;

// Every byte of a GBK text as "%" and two upper-case hex digits, ASCII included.
Text percentEncodeGbk(std::string_view gbk);
