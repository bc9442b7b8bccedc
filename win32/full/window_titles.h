// Other programs' windows: which are there, and what their titles say.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"

namespace full {

// Every visible top-level window that is not a tool window, topmost first,
// as 32-bit handles.
std::vector<std::int32_t> listTopLevelWindows();

// The title of the window (empty when it has none), or nothing when there is
// no such window. Another program's window is never asked: its caption is read as
// the system keeps it (as the taskbar shows it), so a program that hangs
// cannot hold up the page.
std::optional<std::u16string> readWindowTitle(std::int32_t handle);

// One character as GBK bytes, empty when GBK has none: never a look-alike.
Text gbkCharacter(char32_t character);

}  // namespace full
