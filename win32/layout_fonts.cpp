#include "win32/layout_fonts.h"

#include <windows.h>

#include "win32/dpi.h"

namespace {

ScopedFont createFont(int height, int weight) {
    // No face name: the system picks its face for the GB2312 character set.
    return ScopedFont(CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L""));
}

}  // namespace

ScopedFont createLayoutFont(FontKind kind, int dpi) {
    switch (kind) {
        case FontKind::DefaultGui: {
            // The default GUI font's own face may be a bitmap face without the
            // Chinese glyphs at some sizes: only its size and weight are taken.
            // Its height is at the system's DPI.
            LOGFONTW gui{};
            GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
            return createFont(MulDiv(gui.lfHeight ? gui.lfHeight : -11, dpi, systemDpi()),
                              gui.lfWeight ? gui.lfWeight : FW_NORMAL);
        }
        case FontKind::A: return createFont(-scaled(14, dpi), FW_NORMAL);
        case FontKind::B: return createFont(-scaled(12, dpi), FW_NORMAL);
        case FontKind::C: return createFont(-scaled(12, dpi), FW_BOLD);
        case FontKind::D: return createFont(-scaled(21, dpi), FW_BOLD);
    }
    return {};
}

std::vector<ScopedFont> createLayoutFonts(int dpi) {
    std::vector<ScopedFont> fonts;
    for (FontKind kind : {FontKind::DefaultGui, FontKind::A, FontKind::B, FontKind::C, FontKind::D})
        fonts.push_back(createLayoutFont(kind, dpi));
    return fonts;
}
