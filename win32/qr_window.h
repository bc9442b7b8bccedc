// The small window with a QR code of the page's address: a phone's camera
// opens the page from it, with nothing typed. Under the code, the address in
// the window's font and a line that says to scan it. It shows what the
// address line shows, and no code while the page is not served. One at a
// time; Esc or the close box closes it; laid out for its monitor's DPI, each
// module a whole number of pixels.
#pragma once

#include <windows.h>

#include <array>
#include <optional>

#include "core/qr_code.h"
#include "core/text.h"
#include "win32/program_icons.h"
#include "win32/qr_window_parts.h"
#include "win32/scoped.h"

class QrCodeWindow {
public:
    QrCodeWindow() = default;
    // Closes the window if it is open.
    ~QrCodeWindow();
    QrCodeWindow(const QrCodeWindow&) = delete;
    QrCodeWindow& operator=(const QrCodeWindow&) = delete;

    // Opens the window, or brings the open one forward.
    void open();
    // What the address line shows: the address the page is served at, or no
    // address and the notice that stands in its place (noNetwork: the PC has
    // none, so the line under it says to connect one).
    void follow(const std::optional<Text>& address, const Text& notice, bool noNetwork);

    // For the window procedure.
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void layOut(int dpi, const RECT* suggested);
    void showAddress();
    void drawCode(const DRAWITEMSTRUCT& item) const;

    HWND part(QrWindowPart which) const { return parts_[static_cast<int>(which) - 1]; }

    HWND window_ = nullptr;  // destroyed when closed or with this object
    std::array<HWND, QrWindowPartCount> parts_{};  // its children, by QrWindowPart
    std::array<ScopedFont, QrWindowPartCount> fonts_;  // theirs, for the window's DPI
    WindowIcons icons_;
    Text url_, notice_;  // the page's URL while it is served; else the notice
    bool noNetwork_ = false;
    std::optional<QrCode> qr_;  // of url_; none while the page is not served
};
