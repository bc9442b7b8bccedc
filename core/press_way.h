// Which way a press reaches the player: the row's hot-key chord, or its
// media key. A program that holds the chord as a global hot key (a player set
// up with the table's chords) hears the chord as it always did; where none
// holds it, the media key goes instead, which players without hot keys obey
// (and most players with them, out of the box). Never both: a player that
// heard both would skip two songs. The user may ask for chords only, for a
// player that listens for them without holding them (a keyboard hook, which
// the system does not report) and ignores media keys.
#pragma once

#include <array>

#include "core/player_commands.h"

enum class PressWay { Chord, MediaKey };

// The way of one press, given whether a program holds the row's chord.
PressWay pressWay(const PlayerCommand& row, bool chordHeld, bool chordsOnly);

// Whether the way of the row's press turns on its chord's holder: only then
// need the system be asked.
bool wayTurnsOnHolder(const PlayerCommand& row, bool chordsOnly);

// Whether a program holds each row's chord, by the rows of PlayerCommands.
using ChordsHeld = std::array<bool, PlayerCommands.size()>;

// The window's line that says which way the buttons go (GBK): all one way,
// or the buttons that go the way fewer go.
Text pressWaysLine(const ChordsHeld& held, bool chordsOnly);
