// Whether phones can reach the page, said where the user looks: while 服务器1
// cannot listen, the address line, its tip and the tray tip say why instead
// of the address, and once, at start, a message box says so in full; the box
// goes as soon as the page is served again.
#pragma once

#include <windows.h>

#include "core/text.h"
#include "win32/address_display.h"
#include "win32/connection_server.h"
#include "win32/window_layout.h"

// Why phones cannot reach the page while 服务器1 does not listen: a few words
// for the address line, and the whole of it for the message box and the
// link's tip (GBK).
struct Unreachable {
    Text notice, why;
};
Unreachable unreachable(const ConnectionServer& server, const WindowLayout& layout);

class UnreachableNotice {
public:
    // The box belongs to the window; the server, the address display and the
    // layout (which names the editions) outlive the notice.
    UnreachableNotice(HWND window, const ConnectionServer& server, AddressDisplay& addresses,
                      const WindowLayout& layout)
        : window_(window), server_(server), addresses_(addresses), layout_(layout) {}

    // The address line and the tray tip follow whether 服务器1 listens; a box
    // that says otherwise closes.
    void follow();
    // The box, unless the page is served meanwhile or the box is up already.
    // It runs its own message loop: nothing of the notice is used once it is
    // up, so the window may go while it shows.
    void report() const;

private:
    HWND window_;
    const ConnectionServer& server_;
    AddressDisplay& addresses_;
    const WindowLayout& layout_;
};
