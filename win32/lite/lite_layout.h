#pragma once

#include "win32/window_layout.h"

namespace lite {

// The simple edition's window: shorter than the full one, without its extras.
const WindowLayout& liteLayout();

}  // namespace lite
