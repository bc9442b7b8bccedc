// The keys of a press into the desktop's input stream, a hot-key chord or a
// media key, and whether some program holds a chord as a global hot key.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

// Key-down of each non-zero key in order, then key-up of each in the same order
// (not reversed), scan code 0, no pause between the events.
void synthesizeChord(std::uint8_t first, std::uint8_t second, std::uint8_t third);

// Presses and releases the media key that many times, as an extended key, as
// the keyboard's own media keys are.
void tapMediaKey(std::uint8_t key, int taps);

// Whether a program holds the chord (modifier keys, then the key) as a global
// hot key, so that it hears the chord: the system refuses the window the
// chord as taken. A chord the window gets is given back at once. A refusal
// for another reason counts as held, so that the chord plays, as it always did.
bool chordHeldByAProgram(HWND window, const std::array<std::uint8_t, 3>& keys);
