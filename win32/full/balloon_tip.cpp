/*
 * Shows a text at a screen point in a tracking balloon tooltip owned by the given window. The
 * tooltip is made on the first show, with one tool of id 1 on the owner. Each show swaps that
 * tool's text, moves it, activates it and restarts a timer on the tip, whose callback deactivates
 * the same tool.
 */
#include "win32/full/balloon_tip.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>

#include "win32/gbk_wide.h"

namespace full {

namespace {

constexpr UINT_PTR HideTimer = 1;

// Kills its own timer so that it fires only once, and names the tool as create did (the owner and
// id 1), so the deactivation reaches the tool that is shown.
void CALLBACK hideTip(HWND tip, UINT, UINT_PTR timer, DWORD) {
    KillTimer(tip, timer);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetWindow(tip, GW_OWNER);
    tool.uId = 1;
    SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace

void BalloonTip::create() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    // tip_ stays null here, so the next show tries to create the tooltip again.
    if (!tip_) return;
    HWND tip = tip_;
    // Shown at once and without fading, black on pale yellow.
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
    SendMessageW(tip, TTM_SETTIPBKCOLOR, RGB(255, 255, 225), 0);
    SendMessageW(tip, TTM_SETTIPTEXTCOLOR, RGB(0, 0, 0), 0);

    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // Tracking and absolute: the tip sits exactly at the point TTM_TRACKPOSITION gives, not near
    // the mouse.
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = owner_;
    tool.uId = 1;
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

bool BalloonTip::show(int x, int y, std::string_view text, int dpi) {
    if (!tip_) create();
    if (!tip_) return false;
    // fontDpi_ starts at 0, so the first show always makes a font. At 96 DPI its height is
    // -MulDiv(9, 96, 72) = -12 pixels.
    if (dpi != fontDpi_) {
        // 9-point 宋体 (a GB2312 face wherever it is missing); the font before
        // goes once the tip holds the new one.
        ScopedFont font(CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体"));
        SendMessageW(tip_, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
        font_ = std::move(font);
        fontDpi_ = dpi;
    }
    std::wstring wide = wideFromGbk(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner_;
    tool.uId = 1;
    tool.lpszText = wide.data();
    HWND tip = tip_;
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(x, y));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    SetTimer(tip, HideTimer, DisplayTimeMs, hideTip);  // a new show starts the time anew
    return true;
}

}  // namespace full
