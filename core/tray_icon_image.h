// The notification-area icon: the program's artwork at 16 x 16, one 32-bit
// image in ICO form, 1,150 bytes. (programIconFile({side}) gives any other size.)
#pragma once

#include <string_view>

std::string_view trayIconImage();
