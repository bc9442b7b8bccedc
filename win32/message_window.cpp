/*
 * Makes a message-only window for the calling thread and, once it exists, stores the owner in its
 * user data for messageWindowOwner to read.
 */
#include "win32/message_window.h"

#include "win32/failure_trace.h"
#include "win32/window_class.h"

ScopedWindow createMessageWindow(const wchar_t* className, WNDPROC procedure, void* owner) {
    if (!registerWindowClass(className, procedure, ClassLook::Plain)) return ScopedWindow();  // traced
    ScopedWindow window(CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
    // Messages sent during creation find no owner yet and go to DefWindowProcW.
    if (window) {
        SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    } else {
        const DWORD error = GetLastError();
        traceFailedCall(L"CreateWindowExW", className, error);
        SetLastError(error);  // the trace's own calls may have set another
    }
    return window;
}
