#pragma once

#include "win32/window_layout.h"

namespace full {

// The full edition's window: the shared controls, the password box with its
// hint, and the song-title picker.
const WindowLayout& fullLayout();

}  // namespace full
