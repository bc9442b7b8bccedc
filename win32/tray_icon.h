// The window's one notification-area icon, identifier 100.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <string_view>

#include "win32/main_window_messages.h"
#include "win32/scoped.h"
#include "win32/tray_event.h"

// The icon's callback message is TrayCallbackMessage; the owner window's timer
// TrayRetryTimer tries a refused add again (WM_TIMER is handed to
// TrayIcon::onRetryTimer), this often.
constexpr unsigned TrayIconIdentifier = 100;
constexpr unsigned TrayRetryMs = 2000;
// The shell's broadcast when its taskbar was created anew (Explorer started
// again): every icon must be added again.
unsigned taskbarCreatedMessage();

// The icon's callback carries the mouse message: the TrayEvent it is, if any.
TrayEvent trayEventOf(unsigned mouseMessage);

class TrayIcon {
public:
    // The shell call, replaceable so that tests can watch what is asked of it.
    using NotifyFunction = BOOL (*)(DWORD message, NOTIFYICONDATAW* data);
    static BOOL shellNotify(DWORD message, NOTIFYICONDATAW* data);

    explicit TrayIcon(HWND owner, NotifyFunction notify = shellNotify) : owner_(owner), notify_(notify) {}
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows the program's icon, at the tray's size, with the tip last set.
    void show();
    // Shows the icon, replacing one already shown; no icon removes it. The tip is cut to 62 bytes, between two
    // characters. An add the shell refuses (it is not running yet, or is
    // starting again) is tried again every TrayRetryMs until it succeeds.
    void set(ScopedIcon icon, std::string_view tip = {});
    // The icon shown keeps its picture and takes this tip; while none is
    // shown, the icon shows with it later.
    void setTip(std::string_view tip);
    // The program means the icon to show (the shell may not have it yet).
    bool isShown() const { return static_cast<bool>(shown_); }
    // The shell holds the icon.
    bool isAdded() const { return added_; }
    // The taskbar was created anew: the icon shown is added again.
    void onTaskbarCreated();
    void onRetryTimer();
    // A warning balloon from the icon shown, with a title and a text (GBK);
    // false when no icon is shown or the shell refused it.
    bool showBalloon(std::string_view title, std::string_view text);

private:
    // NIM_ADD of the icon shown; on a refusal, the timer tries again.
    void add();
    // NIM_MODIFY of the icon shown and its tip.
    void modify();
    void stopRetrying();

    HWND owner_;
    NotifyFunction notify_;
    ScopedIcon shown_;
    std::string tip_;  // GBK, cut
    bool added_ = false;
    bool retrying_ = false;
};
