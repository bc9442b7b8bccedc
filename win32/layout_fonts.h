// The fonts of the layouts' kinds, made for a DPI: the main window's controls
// and the QR code window's texts.
#pragma once

#include <vector>

#include "win32/scoped.h"
#include "win32/window_layout.h"

ScopedFont createLayoutFont(FontKind kind, int dpi);
// Every kind's font, by FontKind.
std::vector<ScopedFont> createLayoutFonts(int dpi);
