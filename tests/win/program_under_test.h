// Starts one of the programs as a user would and finds its main window, for
// tests that look at the program from outside, as another process.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "win32/qr_window_parts.h"
#include "win32/window_layout.h"

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }
    return true;
}

// A path handed over from the Linux side names a file on Wine's Z: drive.
inline std::wstring windowsPath(const char* path) {
    std::wstring converted;
    if (path[0] == '/') converted = L"Z:";
    for (const char* at = path; *at; ++at) converted += *at == '/' ? L'\\' : static_cast<wchar_t>(*at);
    return converted;
}

inline std::wstring environmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value ? windowsPath(value) : std::wstring();
}

struct TopLevelSearch {
    DWORD processId;
    const wchar_t* className;
    std::vector<HWND> found;
};

inline BOOL CALLBACK collectTopLevel(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<TopLevelSearch*>(parameter);
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if ((!search->processId || owner == search->processId) && _wcsicmp(name, search->className) == 0)
        search->found.push_back(window);
    return TRUE;
}

// Top-level windows of a class, of one process or (processId 0) of any.
inline std::vector<HWND> topLevelWindows(const wchar_t* className, DWORD processId = 0) {
    TopLevelSearch search{processId, className, {}};
    EnumWindows(collectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Wine's desktop draws the notification area at the right end of its taskbar
// and gives no window per icon, so count the pixels of our icon there: its
// blue square has a red channel of 30, a colour nothing else there has.
inline int trayIconPixels() {
    const auto bars = topLevelWindows(L"Shell_TrayWnd");
    if (bars.empty() || !IsWindowVisible(bars.front())) return 0;
    RECT bar;
    GetWindowRect(bars.front(), &bar);
    HDC screen = GetDC(nullptr);
    int pixels = 0;
    for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = std::max(bar.left, bar.right - 200); x < bar.right; ++x) {
            const COLORREF colour = GetPixel(screen, x, y);
            pixels += GetRValue(colour) == 30 && GetBValue(colour) > 100;
        }
    ReleaseDC(nullptr, screen);
    return pixels;
}

inline std::wstring textOf(HWND window) {
    wchar_t text[512] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
    return text;
}

class ProgramUnderTest {
public:
    explicit ProgramUnderTest(const std::wstring& program) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // Wine has been seen to fail a start at once, now and then, right after
        // the previous program of a test was ended: a start is tried again.
        for (int tries = 0; tries < 3 && !process_.hProcess; ++tries) {
            std::wstring commandLine = L"\"" + program + L"\"";
            if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process_))
                break;
            std::fprintf(stderr, "starting the program failed (error %lu)\n", GetLastError());
            process_ = {};
            Sleep(500);
        }
        if (process_.hProcess)
            waitFor([&] { return (mainWindow_ = findMainWindow()) && IsWindowVisible(mainWindow_); }, 30000);
    }
    ~ProgramUnderTest() {
        if (!process_.hProcess) return;
        if (isRunning()) {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 5000);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    HWND mainWindow() const { return mainWindow_; }
    DWORD processId() const { return process_.dwProcessId; }
    bool isRunning() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    bool waitForExit(DWORD* exitCode, int timeoutMs = 10000) const {
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return false;
        return GetExitCodeProcess(process_.hProcess, exitCode);
    }
    HWND control(int identifier) const { return GetDlgItem(mainWindow_, identifier); }
    static HWND qrPart(HWND qrWindow, QrWindowPart part) { return GetDlgItem(qrWindow, static_cast<int>(part)); }
    // The program's QR code window, if one is open.
    HWND qrWindow() const {
        const auto windows = topLevelWindows(QrWindowClass, process_.dwProcessId);
        return windows.empty() ? nullptr : windows.front();
    }
    // Chooses the main window's system menu item that opens it, and waits for it.
    HWND openQrWindow() const {
        PostMessageW(mainWindow_, WM_SYSCOMMAND, FirstSystemMenuCommand, 0);  // its one item
        HWND window = nullptr;
        waitFor([&] { return (window = qrWindow()) && IsWindowVisible(window); });
        return window;
    }

private:
    HWND findMainWindow() const {
        const auto windows = topLevelWindows(L"HotkeyRelayMainWindow", process_.dwProcessId);
        return windows.empty() ? nullptr : windows.front();
    }
    PROCESS_INFORMATION process_{};
    HWND mainWindow_ = nullptr;
};
