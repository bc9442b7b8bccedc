// The images of the site's icons, as the program makes them when a browser
// first asks, both from the artwork's painter: the tab's is the program's ICO
// file (the same bytes as win32/resources/program.ico); the home screen's is
// the artwork at 180 x 180, encoded as a PNG by the system's imaging component.
#pragma once

#include <windows.h>

#include "core/site_icons.h"

// The pixels (blue, green, red, alpha; the top row first; opaque) as an
// opaque PNG file; empty when the imaging component cannot make one.
ByteData encodePng(const std::vector<std::uint8_t>& pixels, int side);

// Both.
SiteIconImages programSiteIconImages();
