// The images of the site's icons, as the program makes them when a browser
// first asks: the tab's is the program's own icon resource, the same bytes as
// win32/resources/program.ico; the home screen's is the artwork painted at
// 180 x 180 and encoded as a PNG by the system's imaging component.
#pragma once

#include <windows.h>

#include "core/site_icons.h"

// The icon group of that name in the module, put back together as the ICO
// file it was compiled from; empty when the module has no such group.
ByteData iconFileFromResources(HMODULE module, const wchar_t* group);

// The pixels (blue, green, red, alpha; the top row first; opaque) as an
// opaque PNG file; empty when the imaging component cannot make one.
ByteData encodePng(const std::vector<std::uint8_t>& pixels, int side);

// Both, from the running program's own file.
SiteIconImages programSiteIconImages();
