// A message-only window of the creating thread: it brings notifications that
// other threads or the system post (socket events, a pool thread's results) to
// that thread's message loop. Its user data names the object that handles them.
#pragma once

#include <windows.h>

#include "win32/scoped.h"

// A failure is traced, and GetLastError still says why for the caller.
ScopedWindow createMessageWindow(const wchar_t* className, WNDPROC procedure, void* owner);

// The owner that createMessageWindow named, or nullptr once it has gone.
template <typename Owner>
Owner* messageWindowOwner(HWND window) {
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The one window procedure of every owner's message window: the owner's
// onMessage(message, wParam, lParam) says whether it took the message.
template <typename Owner>
LRESULT CALLBACK ownerMessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Owner* owner = messageWindowOwner<Owner>(window);
    if (owner && owner->onMessage(message, wParam, lParam)) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

template <typename Owner>
ScopedWindow createMessageWindow(const wchar_t* className, Owner* owner) {
    return createMessageWindow(className, ownerMessageProc<Owner>, owner);
}

// The owner is going: what is still queued for the window finds no owner.
inline void forgetMessageWindowOwner(const ScopedWindow& window) {
    if (window) SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
}
