// Each edition's window as a test expects to find it at 96 DPI, and the
// check of one live control against its row.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "core/control_ids.h"
#include "program_under_test.h"

// The tables name controls by ControlId, while the window is searched by the integer
// controlIdentifier returns for it.
inline int identifier(ControlId id) { return controlIdentifier(id); }

// One row per control, checked field by field by expectControlAsListed.
struct ExpectedControl {
    ControlId id;
    const wchar_t* className;
    int x, y, width, height;  // in the main window's client area; 0 height: taller than given
    const wchar_t* text;      // nullptr: checked elsewhere (the address, which way presses go)
    bool enabled;
    // Defaults to true, so the lite rows leave it out; in the full table, 列表框1 is the one row that
    // expects a hidden control.
    bool visible = true;
};

// Controls inside the group box stand at (5, 2) plus their place in it.
inline const std::vector<ExpectedControl> liteControls = {
    {ControlId::分组框1, L"Button", 5, 2, 360, 155, L"快捷键设置", true},
    {ControlId::透明标签1, L"Static", 24, 22, 75, 23, L"Ctrl+Alt+P", true},
    {ControlId::播放按钮, L"Button", 102, 22, 65, 23, L"播放/暂停", false},
    {ControlId::透明标签6, L"Static", 200, 22, 75, 23, L"Ctrl+Alt+U", true},
    {ControlId::音量加按钮, L"Button", 278, 22, 65, 23, L"音量加", false},
    {ControlId::透明标签2, L"Static", 24, 55, 75, 23, L"Ctrl+Alt+J", true},
    {ControlId::上一首按钮, L"Button", 102, 55, 65, 23, L"上一首", false},
    {ControlId::透明标签5, L"Static", 200, 55, 75, 23, L"Ctrl+Alt+I", true},
    {ControlId::音量减按钮, L"Button", 278, 55, 65, 23, L"音量减", false},
    {ControlId::透明标签3, L"Static", 24, 89, 75, 23, L"Ctrl+Alt+K", true},
    {ControlId::下一首按钮, L"Button", 102, 89, 65, 23, L"下一首", false},
    {ControlId::透明标签4, L"Static", 200, 89, 75, 23, L"Ctrl+Alt+L", true},
    {ControlId::喜欢按钮, L"Button", 278, 89, 65, 23, L"喜欢歌曲", false},
    {ControlId::按钮1, L"Button", 110, 123, 60, 23, L"测试", true},
    {ControlId::按钮2, L"Button", 201, 123, 60, 23, L"关闭", true},
    {ControlId::透明标签7, L"Static", 36, 162, 300, 23, L"请将播放器全局快捷键对照上表设置", true},
    {ControlId::透明标签10, L"Static", 5, 183, 360, 23, nullptr, true},
    {ControlId::透明标签8, L"Static", 37, 204, 95, 23, L"远程控制地址：", true},
    {ControlId::超级链接框1, L"HotkeyRelayLink", 128, 204, 96, 23, nullptr, true},
    {ControlId::透明标签9, L"Static", 232, 205, 80, 20, L"By:Ostrevan", true},
};
// Size of the lite main window's whole rectangle, frame included, unlike the client-area positions
// in the rows.
constexpr SIZE liteOuterSize{375, 255};

// Against the lite table, the group box is 206 tall instead of 155 and its rows sit 9 pixels lower
// (22 becomes 31). The hidden list box spans x 9 to 359 and y 19 to 169, lying over the group
// box's rows when shown.
inline const std::vector<ExpectedControl> fullControls = {
    {ControlId::分组框1, L"Button", 5, 2, 360, 206, L"快捷键设置", true, true},
    {ControlId::透明标签1, L"Static", 24, 31, 75, 23, L"Ctrl+Alt+P", true, true},
    {ControlId::播放按钮, L"Button", 102, 31, 65, 23, L"播放/暂停", false, true},
    {ControlId::透明标签6, L"Static", 200, 31, 75, 23, L"Ctrl+Alt+U", true, true},
    {ControlId::音量加按钮, L"Button", 278, 31, 65, 23, L"音量加", false, true},
    {ControlId::透明标签2, L"Static", 24, 64, 75, 23, L"Ctrl+Alt+J", true, true},
    {ControlId::上一首按钮, L"Button", 102, 64, 65, 23, L"上一首", false, true},
    {ControlId::透明标签5, L"Static", 200, 64, 75, 23, L"Ctrl+Alt+I", true, true},
    {ControlId::音量减按钮, L"Button", 278, 64, 65, 23, L"音量减", false, true},
    {ControlId::透明标签3, L"Static", 24, 98, 75, 23, L"Ctrl+Alt+K", true, true},
    {ControlId::下一首按钮, L"Button", 102, 98, 65, 23, L"下一首", false, true},
    {ControlId::透明标签4, L"Static", 200, 98, 75, 23, L"Ctrl+Alt+L", true, true},
    {ControlId::喜欢按钮, L"Button", 278, 98, 65, 23, L"喜欢歌曲", false, true},
    {ControlId::按钮1, L"Button", 27, 132, 60, 23, L"测试", true, true},
    {ControlId::按钮2, L"Button", 114, 132, 60, 23, L"退出", true, true},
    {ControlId::按钮3, L"Button", 200, 132, 60, 23, L"关机密码", false, true},
    {ControlId::编辑框1, L"Edit", 281, 131, 70, 0, L"7395", true, true},
    {ControlId::按钮4, L"Button", 83, 175, 60, 23, L"获取歌名", true, true},
    {ControlId::编辑框2, L"Edit", 189, 175, 100, 0, L"", false, true},
    {ControlId::列表框1, L"ListBox", 9, 19, 350, 150, L"", true, false},
    {ControlId::透明标签7, L"Static", 35, 214, 300, 23, L"请将播放器全局快捷键对照上表设置", true, true},
    {ControlId::透明标签10, L"Static", 5, 235, 360, 23, nullptr, true, true},
    {ControlId::透明标签8, L"Static", 57, 260, 95, 23, L"控制页面地址：", true, true},
    {ControlId::超级链接框1, L"HotkeyRelayLink", 148, 260, 96, 23, nullptr, true, true},
    {ControlId::透明标签9, L"Static", 253, 260, 80, 20, L"By:Ostrevan", true, true},
};
// Compared with the main window's GetWindowRect width and height, so title bar and borders count.
constexpr SIZE fullOuterSize{375, 316};

// GetWindowRect gives screen coordinates; mapping both corners (the RECT read as two POINTs) from
// the desktop into the parent's client area gives the place the tables use. E.g. client origin at
// screen (100, 200) and control at (105, 202) gives (5, 2).
inline RECT rectInParent(HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

inline void expectControlAsListed(const ProgramUnderTest& program, const ExpectedControl& expected) {
    HWND control = program.control(identifier(expected.id));
    // Each failure below then carries the numeric ControlId.
    SCOPED_TRACE(static_cast<int>(expected.id));
    // A missing control ends only this helper; the caller's loop goes on to the next row.
    ASSERT_TRUE(control);
    wchar_t className[64] = {};
    // Names longer than 63 characters are cut; the compare ignores case, so "BUTTON" matches
    // "Button".
    GetClassNameW(control, className, 64);
    EXPECT_EQ(_wcsicmp(className, expected.className), 0);
    const RECT rect = rectInParent(control);
    EXPECT_EQ(rect.left, expected.x);
    EXPECT_EQ(rect.top, expected.y);
    EXPECT_EQ(rect.right - rect.left, expected.width);
    // A zero height passes any height above 23 pixels.
    if (expected.height) {
        EXPECT_EQ(rect.bottom - rect.top, expected.height);
    } else {
        EXPECT_GT(rect.bottom - rect.top, 23);  // an edit box is at least as tall as its 21-pixel font
    }
    // Only nullptr skips the text check; L"" still requires the control to hold no text.
    if (expected.text) {
        EXPECT_EQ(textOf(control), expected.text);
    }
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, expected.enabled);
    // IsWindowVisible also needs every ancestor visible, so rows expecting true fail while the
    // main window is hidden or minimised.
    EXPECT_EQ(IsWindowVisible(control) != FALSE, expected.visible);
}
