// Owners of Win32 handles: each releases its handle exactly once, when it goes
// out of scope, with the one function that releases that kind of handle.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <utility>

// A handle and the function that releases it; moves, never copies.
template <typename Handle, auto Release, Handle None = Handle{}>
class Scoped {
public:
    Scoped() = default;
    explicit Scoped(Handle handle) : handle_(handle) {}
    ~Scoped() { reset(); }
    Scoped(Scoped&& other) noexcept : handle_(other.release()) {}
    Scoped& operator=(Scoped&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != None; }
    Handle release() { return std::exchange(handle_, None); }
    void reset(Handle handle = None) {
        if (handle_ != None) Release(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = None;
};

namespace scoped_detail {
inline void closeHandle(HANDLE handle) { CloseHandle(handle); }
inline void deleteObject(HGDIOBJ object) { DeleteObject(object); }
inline void deleteDc(HDC dc) { DeleteDC(dc); }
inline void destroyIcon(HICON icon) { DestroyIcon(icon); }
inline void destroyWindow(HWND window) { DestroyWindow(window); }
inline void destroyMenu(HMENU menu) { DestroyMenu(menu); }
inline void unhook(HHOOK hook) { UnhookWindowsHookEx(hook); }
inline void closeSocket(SOCKET socket) { closesocket(socket); }
template <typename Interface>
void releaseCom(Interface* object) {
    object->Release();
}
}  // namespace scoped_detail

using ScopedHandle = Scoped<HANDLE, scoped_detail::closeHandle>;
using ScopedIcon = Scoped<HICON, scoped_detail::destroyIcon>;
using ScopedWindow = Scoped<HWND, scoped_detail::destroyWindow>;
using ScopedMenu = Scoped<HMENU, scoped_detail::destroyMenu>;
using ScopedHook = Scoped<HHOOK, scoped_detail::unhook>;
using ScopedMemoryDc = Scoped<HDC, scoped_detail::deleteDc>;
using ScopedSocket = Scoped<SOCKET, scoped_detail::closeSocket, INVALID_SOCKET>;
// A COM object, released once.
template <typename Interface>
using ScopedCom = Scoped<Interface*, scoped_detail::releaseCom<Interface>>;

// A GDI object made by the program (font, brush, bitmap), deleted when done.
template <typename Object>
class ScopedGdi {
public:
    ScopedGdi() = default;
    explicit ScopedGdi(Object object) : object_(object) {}
    Object get() const { return static_cast<Object>(object_.get()); }
    explicit operator bool() const { return static_cast<bool>(object_); }

private:
    Scoped<HGDIOBJ, scoped_detail::deleteObject> object_;
};
using ScopedFont = ScopedGdi<HFONT>;
using ScopedBrush = ScopedGdi<HBRUSH>;
using ScopedBitmap = ScopedGdi<HBITMAP>;

// A window's device context, from GetDC or GetWindowDC, given back with ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND window, bool wholeWindow = false)
        : window_(window), dc_(wholeWindow ? GetWindowDC(window) : GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a device context, the one it replaced put back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() { SelectObject(dc_, previous_); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};
