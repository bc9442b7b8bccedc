#include "win32/tray_icon.h"

#include <shellapi.h>

#include <algorithm>
#include <string>
#include <utility>

#include "core/text_conversions.h"
#include "win32/failure_trace.h"
#include "win32/gbk_wide.h"
#include "win32/program_icons.h"

namespace {

// The text, cut to what the field holds, with its terminating zero.
template <std::size_t Size>
void copyCut(std::string_view gbk, wchar_t (&field)[Size]) {
    const std::wstring wide = wideFromGbk(gbk);
    const std::size_t length = std::min(wide.size(), Size - 1);
    std::copy_n(wide.begin(), length, field);
    field[length] = L'\0';
}

// The shell's answer to a request about the icon; a refusal leaves a trace.
bool notified(BOOL accepted, const wchar_t* request) {
    if (!accepted) traceFailedCall(L"Shell_NotifyIconW", request, GetLastError());
    return accepted != FALSE;
}

// The icon's data for the shell; with an icon, the icon itself, its tip and
// the message its mouse events come as.
NOTIFYICONDATAW iconData(HWND owner, std::string_view tip, HICON icon = nullptr) {
    // The first form of the structure: understood by every shell version.
    NOTIFYICONDATAW data{};
    data.cbSize = NOTIFYICONDATAW_V1_SIZE;
    data.hWnd = owner;
    data.uID = TrayIconIdentifier;
    copyCut(tip, data.szTip);
    if (icon) {
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = TrayCallbackMessage;
        data.hIcon = icon;
    }
    return data;
}

}  // namespace

TrayEvent trayEventOf(unsigned mouseMessage) {
    switch (mouseMessage) {
        case WM_LBUTTONUP: return TrayEvent::Click;
        case WM_LBUTTONDBLCLK: return TrayEvent::DoubleClick;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU: return TrayEvent::RightClick;
    }
    return TrayEvent::None;
}

BOOL TrayIcon::shellNotify(DWORD message, NOTIFYICONDATAW* data) { return Shell_NotifyIconW(message, data); }

unsigned taskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

TrayIcon::~TrayIcon() {
    set({});
    stopRetrying();
}

void TrayIcon::set(ScopedIcon icon, std::string_view tip) {
    tip_ = std::string(cutAtCharacter(tip, 62));
    if (!icon) {
        if (added_) {
            NOTIFYICONDATAW data = iconData(owner_, tip_);
            notified(notify_(NIM_DELETE, &data), L"NIM_DELETE");
        }
        added_ = false;
        stopRetrying();
        shown_ = std::move(icon);
        return;
    }
    // The icon shown before is destroyed once the shell holds the new one.
    const ScopedIcon previous = std::exchange(shown_, std::move(icon));
    if (!added_) {
        add();
        return;
    }
    modify();
}

void TrayIcon::show() {
    set(programIcon(trayIconSide()), std::string(tip_));
}

void TrayIcon::setTip(std::string_view tip) {
    tip_ = std::string(cutAtCharacter(tip, 62));
    if (shown_ && added_) modify();  // else the next try adds it with this tip
}

void TrayIcon::modify() {
    NOTIFYICONDATAW data = iconData(owner_, tip_, shown_.get());
    notified(notify_(NIM_MODIFY, &data), L"NIM_MODIFY");
}

void TrayIcon::add() {
    NOTIFYICONDATAW data = iconData(owner_, tip_, shown_.get());
    // Said once, not at every try.
    const BOOL accepted = notify_(NIM_ADD, &data);
    if (!accepted && !retrying_) notified(accepted, L"NIM_ADD");
    added_ = accepted != FALSE;
    if (added_) {
        stopRetrying();
    } else if (!retrying_) {
        retrying_ = SetTimer(owner_, TrayRetryTimer, TrayRetryMs, nullptr) != 0;
        if (!retrying_) traceFailedCall(L"SetTimer", L"the tray icon's next try", GetLastError());
    }
}

void TrayIcon::stopRetrying() {
    if (retrying_) KillTimer(owner_, TrayRetryTimer);
    retrying_ = false;
}

void TrayIcon::onRetryTimer() {
    if (shown_ && !added_) add();
    else stopRetrying();
}

void TrayIcon::onTaskbarCreated() {
    // The new taskbar knows no icon of ours: whatever the old one held is gone.
    added_ = false;
    if (shown_) add();
}

bool TrayIcon::showBalloon(std::string_view title, std::string_view text) {
    if (!added_) return false;
    // Balloons came with the structure's second form.
    NOTIFYICONDATAW data{};
    data.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = owner_;
    data.uID = TrayIconIdentifier;
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_WARNING;
    copyCut(title, data.szInfoTitle);
    copyCut(text, data.szInfo);
    return notified(notify_(NIM_MODIFY, &data), L"NIM_MODIFY, balloon");
}
