/*
 * Skins the standard controls of the calling thread's windows. At construction it subclasses each
 * existing control that kindOf recognises, and it hooks window creation so that later controls are
 * subclassed before their first message. skinnedProc then either paints a push button or group box
 * whole, or lets the control paint and draws frames over it in the scheme colour. skinned_ records
 * each subclassed window with its kind, so that the destructor can remove every subclass and
 * redraw. WM_NCDESTROY drops a window's record through forget.
 */
#include "win32/control_skin.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "win32/gbk_wide.h"

namespace {

using Kind = ControlSkin::Kind;

// A hook procedure carries no context of its own: the skin that hooked the
// thread's window creation. One skin at a time is on.
ControlSkin* hookingSkin = nullptr;

// GetClassNameW cuts longer names to 63 characters, which is room enough for every class compared
// here.
std::wstring className(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Window class names are compared without regard to case, as the system matches them.
bool isClass(const std::wstring& name, const wchar_t* wanted) { return _wcsicmp(name.c_str(), wanted) == 0; }

// The caller supplies style: from the CREATESTRUCT at creation, or from GWL_STYLE for a window
// that already exists. Button types not listed, such as owner-draw ones, and push-like, bitmap or
// icon check boxes keep their own look. For a combo box, the low two style bits hold its type, and
// a simple one is left alone.
Kind kindOf(HWND window, LONG style, HWND parent) {
    const std::wstring name = className(window);
    if (isClass(name, L"Button")) {
        switch (style & BS_TYPEMASK) {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON:
                return Kind::PushButton;
            case BS_GROUPBOX:
                return Kind::GroupBox;
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_3STATE:
            case BS_AUTO3STATE:
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON:
                return (style & (BS_PUSHLIKE | BS_BITMAP | BS_ICON)) ? Kind::No : Kind::CheckOrRadio;
        }
        return Kind::No;
    }
    if (isClass(name, L"Edit"))  // the fields of an IP-address control draw as one box with it
        return parent && isClass(className(parent), L"SysIPAddress32") ? Kind::No : Kind::Edit;
    if (isClass(name, L"ComboBox")) return (style & 3) == CBS_SIMPLE ? Kind::No : Kind::Other;
    if (isClass(name, L"ComboLBox") || isClass(name, L"msctls_updown32")) return Kind::Other;
    return Kind::No;
}

// Each channel drops by `by` and floors at 0. For example, with by 32, a channel of 240 becomes
// 208 and a channel of 20 becomes 0.
COLORREF darken(COLORREF colour, int by) {
    auto channel = [by](int value) { return static_cast<BYTE>(std::max(0, value - by)); };
    return RGB(channel(GetRValue(colour)), channel(GetGValue(colour)), channel(GetBValue(colour)));
}

// Blends step/steps of the way from `from` to `to`, with integer division. A steps value below 1
// counts as 1. For example, channel 240 toward 255 at step 3 of 4 gives 240 + 15*3/4 = 251.
COLORREF mix(COLORREF from, COLORREF to, int step, int steps) {
    auto channel = [&](int a, int b) { return static_cast<BYTE>(a + (b - a) * step / std::max(steps, 1)); };
    return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
               channel(GetBValue(from), GetBValue(to)));
}

// A disabled control is framed in the button face darkened by 32, whatever the scheme.
COLORREF frameColour(HWND window, const ControlSkin& skin) {
    return IsWindowEnabled(window) ? skin.frame() : darken(GetSysColor(COLOR_BTNFACE), 32);
}

// Solid fills and frames with the device context's own brush: no brush to make or delete.
void fillRect(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void frameRect(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// A push button drawn whole into a memory bitmap, then copied: no flicker.
void paintPushButton(HWND button, HDC target, const ControlSkin& skin) {
    RECT client;
    GetClientRect(button, &client);
    const int width = client.right, height = client.bottom;
    ScopedMemoryDc dc(CreateCompatibleDC(target));
    ScopedBitmap bitmap(CreateCompatibleBitmap(target, width, height));
    // When either the memory DC or the bitmap cannot be made, nothing is drawn, and the control
    // keeps whatever is already on screen.
    if (!dc || !bitmap) return;
    {
        // The bitmap is deselected when this block ends, before it and the memory DC are deleted.
        SelectedObject selectedBitmap(dc.get(), bitmap.get());
        const bool enabled = IsWindowEnabled(button);
        const bool pressed = SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED;
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        const COLORREF light = mix(face, RGB(255, 255, 255), 3, 4);
        // An enabled button runs from light to slightly dark. A pressed one runs from face to
        // light, so it looks pushed in. A disabled one is flat.
        const COLORREF top = !enabled ? face : pressed ? face : light;
        const COLORREF bottom = !enabled ? face : pressed ? light : darken(face, 16);
        // Each row is a one-pixel line. Because steps is height-1, the last row gets exactly
        // bottom; a one-row button gets top, since mix raises 0 steps to 1.
        for (int y = 0; y < height; ++y) fillRect(dc.get(), RECT{0, y, width, y + 1}, mix(top, bottom, y, height - 1));
        frameRect(dc.get(), client, frameColour(button, skin));

        SetBkMode(dc.get(), TRANSPARENT);
        SetTextColor(dc.get(), GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        // The control's own font is selected, so the text matches its unskinned size and face.
        SelectedObject selectedFont(dc.get(), reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
        const std::wstring text = windowText(button);
        RECT textRect = client;
        // While pressed, the caption moves one pixel right and down.
        if (pressed) OffsetRect(&textRect, 1, 1);
        DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &textRect,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The focus rectangle sits 3 pixels inside the frame, and only while this button holds the
        // keyboard focus.
        if (GetFocus() == button) {
            RECT focus = client;
            InflateRect(&focus, -3, -3);
            DrawFocusRect(dc.get(), &focus);
        }
        // The finished image reaches the screen in a single copy.
        BitBlt(target, 0, 0, width, height, dc.get(), 0, 0, SRCCOPY);
    }
}

// The group box's frame and title; its inside stays untouched, so that the
// controls over it show through.
void paintGroupBox(HWND box, HDC dc, const ControlSkin& skin) {
    RECT client;
    GetClientRect(box, &client);
    SelectedObject selectedFont(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    const std::wstring title = windowText(box);
    SIZE titleSize{};
    GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &titleSize);
    RECT frame = client;
    // The frame's top edge is lowered by half the title height, so the line runs through the
    // title's middle.
    frame.top += titleSize.cy / 2;
    frameRect(dc, frame, frameColour(box, skin));
    if (!title.empty()) {
        // For example, a client width of 200 and a title of 60 give left 68 and a rectangle from
        // 68 to 132. Filling it with the button face cuts the frame line behind the title.
        const int left = (client.right - titleSize.cx) / 2 - 2;  // title centred
        RECT titleRect{left, 0, left + titleSize.cx + 4, titleSize.cy};
        fillRect(dc, titleRect, GetSysColor(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(box) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &titleRect, DT_CENTER | DT_SINGLELINE);
    }
}

// A one-pixel frame in the scheme colour round the whole window; an edit box
// with a sunken edge gets a second frame inside it, in the window colour, or
// in the button face when the box cannot be typed into.
void paintOuterFrame(HWND window, bool isEdit, const ControlSkin& skin) {
    // The window DC covers the non-client area, which is where the border lies.
    WindowDc dc(window, /*wholeWindow=*/true);
    RECT outer;
    GetWindowRect(window, &outer);
    // The rectangle moves to the origin, because window DC coordinates start at the window's
    // top-left corner.
    OffsetRect(&outer, -outer.left, -outer.top);
    frameRect(dc.get(), outer, frameColour(window, skin));
    if (isEdit && (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) {
        const bool typable = IsWindowEnabled(window) && !(GetWindowLongW(window, GWL_STYLE) & ES_READONLY);
        InflateRect(&outer, -1, -1);
        frameRect(dc.get(), outer, GetSysColor(typable ? COLOR_WINDOW : COLOR_BTNFACE));
    }
}

// The box of a check box or radio button, framed in the scheme colour.
void paintCheckFrame(HWND button, const ControlSkin& skin) {
    RECT client;
    GetClientRect(button, &client);
    // The box is taken as 13 pixels square and centred vertically; a client height of 20 gives top
    // 3. BS_LEFTTEXT puts the box at the right edge.
    const int side = 13, top = (client.bottom - side) / 2;
    const bool rightHanded = GetWindowLongW(button, GWL_STYLE) & BS_LEFTTEXT;
    const int left = rightHanded ? client.right - side : 0;
    WindowDc dc(button);
    frameRect(dc.get(), RECT{left, top, left + side, top + side}, frameColour(button, skin));
}

// These are the messages after which the default procedure may repaint the control at once.
bool changesLook(UINT message) {
    switch (message) {
        case BM_SETSTATE:
        case BM_SETCHECK:
        case BM_SETSTYLE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_SETTEXT:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_MOUSELEAVE:
        case WM_UPDATEUISTATE:
            return true;
    }
    return false;
}

// The subclass's identifier is the control's kind.
LRESULT CALLBACK skinnedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR kindId,
                             DWORD_PTR skinData) {
    // skinData is the ControlSkin given to SetWindowSubclass, and the subclass id doubles as the
    // control's kind.
    auto& skin = *reinterpret_cast<ControlSkin*>(skinData);
    const auto kind = static_cast<Kind>(kindId);
    // On the window's last message, the subclass and the skin's record go first, so the destructor
    // never touches a destroyed window.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, skinnedProc, kindId);
        skin.forget(window);
        return DefSubclassProc(window, message, wParam, lParam);
    }

    const bool drawnWhole = kind == Kind::PushButton || kind == Kind::GroupBox;
    // Erasing is skipped for these kinds. Their WM_PAINT draws everything, and a group box's
    // inside is left to show through.
    if (drawnWhole && message == WM_ERASEBKGND) return TRUE;
    if (drawnWhole && message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (kind == Kind::PushButton) paintPushButton(window, dc, skin);
        else paintGroupBox(window, dc, skin);
        EndPaint(window, &paint);
        return 0;
    }

    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    // The standard controls redraw some states at once, outside WM_PAINT:
    // draw the skin over them again.
    if (kind == Kind::PushButton && changesLook(message) && IsWindowVisible(window)) {
        WindowDc dc(window);
        paintPushButton(window, dc.get(), skin);
    } else if (kind == Kind::CheckOrRadio && (message == WM_PAINT || changesLook(message))) {
        paintCheckFrame(window, skin);
    } else if (kind == Kind::Edit && (message == WM_NCPAINT || message == WM_ENABLE || message == EM_SETREADONLY)) {
        paintOuterFrame(window, true, skin);
    } else if (kind == Kind::Other && (message == WM_PAINT || message == WM_NCPAINT || message == WM_ENABLE)) {
        paintOuterFrame(window, false, skin);
    }
    return result;
}

// These windows exist and have been painted already, so they are redrawn at once. Returning TRUE
// keeps the enumeration going.
BOOL CALLBACK skinChild(HWND window, LPARAM skin) {
    reinterpret_cast<ControlSkin*>(skin)->skin(window, kindOf(window, GetWindowLongW(window, GWL_STYLE), GetParent(window)),
                                               /*redrawNow=*/true);
    return TRUE;
}

BOOL CALLBACK skinTopLevel(HWND window, LPARAM skin) {
    skinChild(window, skin);
    EnumChildWindows(window, skinChild, skin);  // every descendant
    return TRUE;
}

// Only window creation calls this hook, not every message of the thread.
LRESULT CALLBACK creationHook(int code, WPARAM wParam, LPARAM lParam) {
    // At HCBT_CREATEWND, wParam is the new window and lParam points to its creation parameters.
    // Nothing is skinned while no skin is set.
    if (code == HCBT_CREATEWND && hookingSkin) {
        const CREATESTRUCTW& created = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        const auto window = reinterpret_cast<HWND>(wParam);
        // Before the window's first message: nothing to redraw yet.
        hookingSkin->skin(window, kindOf(window, created.style, created.hwndParent), /*redrawNow=*/false);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

ControlSkin::ControlSkin(int scheme) {
    static constexpr COLORREF schemeFrames[] = {RGB(123, 158, 189), RGB(164, 185, 127), RGB(198, 197, 215)};
    // The scheme is clamped to 1..3 to pick one of three frame colours, so 0 acts as 1 and 7 acts
    // as 3.
    frame_ = schemeFrames[std::clamp(scheme, 1, 3) - 1];
    // Existing windows are skinned first, then hookingSkin is set and the hook is installed for
    // windows made later.
    EnumThreadWindows(GetCurrentThreadId(), skinTopLevel, reinterpret_cast<LPARAM>(this));
    hookingSkin = this;
    creationHook_.reset(SetWindowsHookExW(WH_CBT, creationHook, nullptr, GetCurrentThreadId()));
}

ControlSkin::~ControlSkin() {
    // The hook goes first, so no window is subclassed while subclasses are being removed.
    creationHook_.reset();
    if (hookingSkin == this) hookingSkin = nullptr;
    // skinned_ is emptied by exchange, and the loop runs over the entries taken out. Each control
    // is redrawn, frame included, in its own look.
    for (const auto& [window, kind] : std::exchange(skinned_, {})) {
        RemoveWindowSubclass(window, skinnedProc, static_cast<UINT_PTR>(kind));
        RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

void ControlSkin::skin(HWND window, Kind kind, bool redrawNow) {
    // A window is subclassed at most once, and never when it is of no recognised kind.
    if (kind == Kind::No || skinned_.count(window)) return;
    // If subclassing fails, the window is not recorded, so the destructor never removes a subclass
    // that was never set.
    if (!SetWindowSubclass(window, skinnedProc, static_cast<UINT_PTR>(kind), reinterpret_cast<DWORD_PTR>(this))) return;
    skinned_.emplace(window, kind);
    if (redrawNow) RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

void enableControlSkin(std::unique_ptr<ControlSkin>& skin, int scheme) {
    // The old skin is destroyed first, unhooking and unsubclassing, so two skins never hook at
    // once. A scheme outside 1..3 leaves skinning off.
    skin.reset();
    if (scheme >= 1 && scheme <= 3) skin = std::make_unique<ControlSkin>(scheme);
}
