#include "win32/window_controls.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "win32/dpi.h"
#include "win32/failure_trace.h"
#include "win32/gbk_wide.h"
#include "win32/hyperlink.h"
#include "win32/layout_fonts.h"

namespace {

constexpr UINT_PTR LeftButtonUpSubclass = 1;
// The notification code with which an edit box's LeftButtonUp reaches the
// window, as WM_COMMAND: above every code the system's edit boxes send.
constexpr WORD LeftButtonUpNotification = 0x7E00;

HFONT fontFor(const WindowControls& controls, FontKind kind) {
    HFONT font = controls.fonts[static_cast<std::size_t>(kind)].get();
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

bool isEditBox(const ControlSpec& row) {
    return row.kind == ControlKind::PasswordEdit || row.kind == ControlKind::ReadOnlyEdit;
}

struct ClassAndStyle {
    const wchar_t* className;
    DWORD style;
    DWORD extendedStyle;
};

ClassAndStyle classAndStyle(const ControlSpec& row) {
    // Controls that overlap (a list shown over others) must not paint over
    // the one above them.
    const DWORD common = WS_CHILD | WS_CLIPSIBLINGS | (row.hidden ? 0 : WS_VISIBLE) | (row.disabled ? WS_DISABLED : 0);
    const DWORD align = row.align == Align::Centre ? SS_CENTER : row.align == Align::Right ? SS_RIGHT : SS_LEFT;
    switch (row.kind) {
        case ControlKind::GroupBox:
            return {L"BUTTON", common | BS_GROUPBOX | BS_CENTER, 0};
        case ControlKind::PushButton:
            return {L"BUTTON", common | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, 0};
        case ControlKind::Label:
            // One line, vertically centred, no "&" prefixes.
            return {L"STATIC", common | align | SS_CENTERIMAGE | SS_NOPREFIX, 0};
        case ControlKind::HyperLink:
            return {hyperlinkClass(), common, 0};
        case ControlKind::PasswordEdit:
            return {L"EDIT", common | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE};
        case ControlKind::ReadOnlyEdit:
            return {L"EDIT", common | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE};
        case ControlKind::ListBox:
            // Its keys come to the window first (WM_VKEYTOITEM): Esc and Enter.
            return {L"LISTBOX",
                    common | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | (row.onDismiss ? LBS_WANTKEYBOARDINPUT : 0),
                    WS_EX_CLIENTEDGE};
    }
    return {L"STATIC", common, 0};
}

// The height of the font's text in the control.
int fontHeight(HWND control, HFONT font) {
    WindowDc dc(control);
    SelectedObject selected(dc.get(), font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    return metrics.tmHeight;
}

const ControlSpec* rowOf(const WindowLayout& layout, HWND child) {
    const int id = child ? GetDlgCtrlID(child) - FirstControlIdentifier : -1;
    if (id < 0 || id >= ControlCount) return nullptr;
    return layout.row(static_cast<ControlId>(id));
}

// LeftButtonUp of an edit box: a release over the box, told to the window
// as the box tells its other notifications. The box holds the mouse while a
// button is down, so a release elsewhere is not over it.
LRESULT CALLBACK leftButtonUpProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    if (message == WM_LBUTTONUP) {
        RECT client;
        GetClientRect(edit, &client);
        if (PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(edit), LeftButtonUpNotification),
                         reinterpret_cast<LPARAM>(edit));
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(edit, leftButtonUpProc, LeftButtonUpSubclass);
    }
    return result;
}

// Created with no size: placeControls places it.
HWND createControl(HWND window, const ControlSpec& row, HINSTANCE instance) {
    const ClassAndStyle kind = classAndStyle(row);
    if (!kind.className) return nullptr;  // its class was refused, and traced
    HWND control = CreateWindowExW(kind.extendedStyle, kind.className, wideFromGbk(row.text).c_str(), kind.style, 0, 0,
                                   0, 0, window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlIdentifier(row.id))), instance,
                                   nullptr);
    if (!control) {
        traceFailedCall(L"CreateWindowExW", kind.className, GetLastError());
        return nullptr;
    }

    if (isEditBox(row)) {
        if (row.kind == ControlKind::PasswordEdit) SendMessageW(control, EM_SETPASSWORDCHAR, L'*', 0);
        if (row.textLimit > 0) SendMessageW(control, EM_LIMITTEXT, static_cast<WPARAM>(row.textLimit), 0);
        if (row.onLeftButtonUp) SetWindowSubclass(control, leftButtonUpProc, LeftButtonUpSubclass, 0);
    }
    return control;
}

// Once every control is there (each new one goes below those before it): the
// controls placed over the group box get the mouse and paint above it, and a
// list shown on demand covers the controls beneath it.
void stackControls(const WindowControls& controls, const WindowLayout& layout) {
    for (const ControlSpec& row : layout.controls) {
        HWND control = controls.get(row.id);
        if (!control || (row.kind != ControlKind::GroupBox && row.kind != ControlKind::ListBox)) continue;
        SetWindowPos(control, row.kind == ControlKind::GroupBox ? HWND_BOTTOM : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// The control's rectangle in the client area at the DPI: its 96-DPI edges
// scaled, so that controls that meet at 96 DPI meet at every DPI.
RECT controlRect(const ControlSpec& row, POINT groupOrigin, int dpi) {
    const int left = row.x + (row.inGroupBox ? groupOrigin.x : 0);
    const int top = row.y + (row.inGroupBox ? groupOrigin.y : 0);
    return {scaled(left, dpi), scaled(top, dpi), scaled(left + row.width, dpi), scaled(top + row.height, dpi)};
}

}  // namespace

WindowControls createControls(const WindowLayout& layout, HWND window, HINSTANCE instance) {
    WindowControls controls;
    controls.handles.assign(ControlCount, nullptr);
    for (const ControlSpec& row : layout.controls)
        controls.handles[static_cast<std::size_t>(row.id)] = createControl(window, row, instance);
    stackControls(controls, layout);
    return controls;
}

void placeControls(WindowControls& controls, const WindowLayout& layout, int dpi, bool redraw) {
    const std::vector<ScopedFont> previousFonts = std::exchange(controls.fonts, createLayoutFonts(dpi));
    const ControlSpec* group = layout.row(ControlId::分组框1);
    const POINT groupOrigin = group ? POINT{group->x, group->y} : POINT{0, 0};
    for (const ControlSpec& row : layout.controls) {
        HWND control = controls.get(row.id);
        if (!control) continue;
        HFONT font = fontFor(controls, row.font);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
        const RECT rect = controlRect(row, groupOrigin, dpi);
        int height = rect.bottom - rect.top;
        if (isEditBox(row)) {
            // A single-line edit box is at least as tall as its font's text plus its edges.
            height = std::max(height, fontHeight(control, font) + 2 * systemMetric(SM_CYEDGE, dpi));
        } else if (row.kind == ControlKind::ListBox) {
            SendMessageW(control, LB_SETITEMHEIGHT, 0, fontHeight(control, font) + 1);
        }
        SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

LRESULT colourChild(const WindowLayout& layout, HWND child, HDC dc) {
    const ControlSpec* row = rowOf(layout, child);
    if (row && row->kind == ControlKind::Label) {
        // Labels draw their text straight onto whatever lies behind them.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(row->textColour.red, row->textColour.green, row->textColour.blue));
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    if (row && (isEditBox(*row) || row->kind == ControlKind::ListBox)) {
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

Handler notificationHandler(const WindowLayout& layout, HWND child, WORD code) {
    const ControlSpec* row = rowOf(layout, child);
    if (!row) return nullptr;
    const bool edit = isEditBox(*row);
    if (code == BN_CLICKED && row->kind == ControlKind::PushButton) return row->onClick;
    if (code == EN_CHANGE && edit) return row->onTextChanged;
    if (code == LeftButtonUpNotification && edit) return row->onLeftButtonUp;
    if (code == LBN_DBLCLK && row->kind == ControlKind::ListBox) return row->onItemDoubleClick;
    return nullptr;
}

Handler listKeyHandler(const WindowLayout& layout, HWND list, WORD key) {
    const ControlSpec* row = rowOf(layout, list);
    if (!row) return nullptr;
    return key == VK_ESCAPE ? row->onDismiss : key == VK_RETURN ? row->onItemDoubleClick : nullptr;
}
