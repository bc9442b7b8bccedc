// The test's side of the probe (window_probe.h): puts it into a program under
// test and asks it what only the program's own process can see.
#pragma once

#include <windows.h>

#include <vector>

#include "program_under_test.h"
#include "window_probe.h"

// Asks the probe inside the program for the figures of a window's controls
// (by default the main window's), or for the items of the menu it shows.
class WindowProbe {
public:
    explicit WindowProbe(const ProgramUnderTest& program, HWND window = nullptr)
        : window_(window ? window : program.mainWindow()) {
        static const ATOM replyClass = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = replyProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"WindowProbeReply";
            return RegisterClassW(&windowClass);
        }();
        (void)replyClass;
        reply_ = CreateWindowExW(0, L"WindowProbeReply", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(reply_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        probe_ = LoadLibraryW(environmentPath("WINDOW_PROBE_DLL").c_str());
        const auto hook = reinterpret_cast<HOOKPROC>(
            reinterpret_cast<void (*)()>(GetProcAddress(probe_, WindowProbeHookName)));
        if (hook)
            hook_ = SetWindowsHookExW(WH_GETMESSAGE, hook, probe_, GetWindowThreadProcessId(window_, nullptr));
    }
    ~WindowProbe() {
        if (hook_) UnhookWindowsHookEx(hook_);
        DestroyWindow(reply_);
        if (probe_) FreeLibrary(probe_);
    }
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    bool isIn() const { return hook_ != nullptr; }

    std::vector<ControlFit> controlFits() {
        fits_.clear();
        ask(MeasureControlsMessageName);
        return fits_;
    }

    // The items of the popup menu the window's thread shows now; none when it shows none.
    std::vector<MenuItemSeen> openMenuItems() {
        menuItems_.clear();
        ask(ReadOpenMenuMessageName);
        return menuItems_;
    }

    void moveToMonitorOfDpi(int dpi, POINT origin) {
        PostMessageW(window_, RegisterWindowMessageW(ChangeDpiMessageName), static_cast<WPARAM>(dpi),
                     MAKELPARAM(origin.x, origin.y));
    }

private:
    // Asks the probe inside the program by that message, and waits for its reply.
    void ask(const wchar_t* messageName) {
        received_ = false;
        PostMessageW(window_, RegisterWindowMessageW(messageName), reinterpret_cast<WPARAM>(reply_), 0);
        waitFor([&] { return received_; });
    }

    static LRESULT CALLBACK replyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* probe = reinterpret_cast<WindowProbe*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_COPYDATA && probe) {
            const auto& data = *reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (data.dwData == ControlFitsData) {
                const auto* fits = static_cast<const ControlFit*>(data.lpData);
                probe->fits_.assign(fits, fits + data.cbData / sizeof(ControlFit));
                probe->received_ = true;
            } else if (data.dwData == MenuItemsData) {
                const auto* items = static_cast<const MenuItemSeen*>(data.lpData);
                probe->menuItems_.assign(items, items + data.cbData / sizeof(MenuItemSeen));
                probe->received_ = true;
            }
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_;
    HWND reply_ = nullptr;
    HMODULE probe_ = nullptr;
    HHOOK hook_ = nullptr;
    std::vector<ControlFit> fits_;
    std::vector<MenuItemSeen> menuItems_;
    bool received_ = false;
};
