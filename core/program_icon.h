// The program's artwork, the one source of every icon it shows: the window's
// and the file's (win32/resources/program.ico), the notification area's, and
// the ones a browser asks for. A white "play" triangle on a blue square whose
// shade deepens downwards; every pixel opaque, as the notification area and
// phones' home screens want it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The sides Windows asks the program's icon file for at the common display
// scalings (100 % to 200 %): small icons of 16, 20, 24 and 32 pixels, large
// ones of 32, 40, 48 and 64.
inline constexpr std::initializer_list<int> ProgramIconSides = {16, 20, 24, 32, 40, 48, 64};

// The artwork at side x side pixels (1 to 256): 4 bytes each in the order
// blue, green, red, alpha, the top row first.
std::vector<std::uint8_t> paintProgramIcon(int side);

// An ICO file holding the artwork once at each side, in that order: 32-bit
// images with an all-zero mask, so their alpha decides (and it is opaque).
std::string programIconFile(std::initializer_list<int> sides);
