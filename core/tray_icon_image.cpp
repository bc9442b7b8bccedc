/*
 * Builds the 16-pixel program icon once, on the first call, and keeps it.
 */
#include "core/tray_icon_image.h"

#include <string>

#include "core/program_icon.h"

std::string_view trayIconImage() {
    static const std::string ico = programIconFile({16});
    return ico;
}
