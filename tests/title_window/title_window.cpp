// title_window: a visible top-level window with a given title, standing in for
// the music player's window whose title is the current song.
//
//   title_window.exe TITLE [--at X,Y] [--count N] [--retitle-on-key LETTERS DELAY_MS NEW_TITLE]
//                    [--blank-first] [--number-retitles]
//
// TITLE is taken from the wide command line, so "<", "&" and characters
// outside GBK (U+266B, emoji) arrive as typed. Once the window is shown the
// program prints one line on stdout and then stays until it is killed or one
// of its windows is closed:
//
//   {"ready":true,"hwnd":<decimal>,"pid":<windows pid>}
//
// --count N shows N windows instead, titled "TITLE 1" to "TITLE N" and made in
// that order, so "TITLE 1" lies lowest; hwnd is that of "TITLE 1".
//
// --retitle-on-key: when the key of one of LETTERS is released (as the last
// key of a Ctrl+Alt+LETTER chord is), the title becomes NEW_TITLE DELAY_MS
// later, as a player's does when it moves to another song. A program that
// reads the title right after the chord sees the old one; one that reads it
// after a longer pause sees the new one. Each key released retitles the window
// once, DELAY_MS after it, as a player moves song by song however fast the
// keys come. --blank-first empties the title at
// once and writes the new one DELAY_MS later (a player loading the next song);
// --number-retitles makes the n-th new title "NEW_TITLE n", so that every
// press of the key changes the title.
//
// Posting the message 0x8001 (WM_APP + 1) to the window makes its thread stop
// answering for good: a window that hangs, for readers of its title.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <string>

namespace {

constexpr UINT HangMessage = WM_APP + 1;

HWND mainWindow = nullptr;
std::wstring retitleKeys;  // virtual-key codes of LETTERS, empty for none
UINT retitleDelayMs = 0;
std::wstring newTitle;
bool blankFirst = false;
bool numberRetitles = false;
int retitles = 0;
// When each key released is due to retitle the window, oldest first. They are
// looked at on every key event as well as on the timer: under a storm of keys
// the queue is never empty, and the system would hold WM_TIMER back.
std::deque<ULONGLONG> retitlesDue;
constexpr UINT_PTR RetitleTimer = 1;

void retitle() {
    ++retitles;
    const std::wstring text = numberRetitles ? newTitle + L" " + std::to_wstring(retitles) : newTitle;
    SetWindowTextW(mainWindow, text.c_str());
}

void retitleWhatIsDue() {
    while (!retitlesDue.empty() && GetTickCount64() >= retitlesDue.front()) {
        retitlesDue.pop_front();
        retitle();
    }
    if (retitlesDue.empty()) KillTimer(mainWindow, RetitleTimer);
    else SetTimer(mainWindow, RetitleTimer, static_cast<UINT>(retitlesDue.front() - GetTickCount64()), nullptr);
}

LRESULT CALLBACK keyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && !retitleKeys.empty()) {
        const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if ((event->flags & LLKHF_UP) && retitleKeys.find(static_cast<wchar_t>(event->vkCode)) != std::wstring::npos) {
            if (blankFirst) SetWindowTextW(mainWindow, L"");
            retitlesDue.push_back(GetTickCount64() + retitleDelayMs);
        }
        retitleWhatIsDue();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case HangMessage:
            for (;;) Sleep(INFINITE);
        case WM_TIMER:
            if (wParam == RetitleTimer) {
                retitleWhatIsDue();
                return 0;
            }
            break;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int usage() {
    std::fputs("usage: title_window TITLE [--at X,Y] [--count N] [--retitle-on-key LETTERS DELAY_MS NEW_TITLE]\n"
               "                    [--blank-first] [--number-retitles]\n",
               stderr);
    return 1;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) return usage();
    const std::wstring title = argv[1];
    int x = 20, y = 20;
    int count = 0;  // 0: one window titled TITLE
    for (int i = 2; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--at") == 0 && i + 1 < argc) {
            if (std::swscanf(argv[++i], L"%d,%d", &x, &y) != 2) return usage();
        } else if (std::wcscmp(argv[i], L"--count") == 0 && i + 1 < argc) {
            count = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
            if (count < 1) return usage();
        } else if (std::wcscmp(argv[i], L"--retitle-on-key") == 0 && i + 3 < argc) {
            retitleKeys = argv[i + 1];
            for (wchar_t letter : retitleKeys)
                if (!((letter >= L'A' && letter <= L'Z') || (letter >= L'0' && letter <= L'9'))) return usage();
            if (retitleKeys.empty()) return usage();
            retitleDelayMs = static_cast<UINT>(std::wcstoul(argv[i + 2], nullptr, 10));
            newTitle = argv[i + 3];
            i += 3;
        } else if (std::wcscmp(argv[i], L"--blank-first") == 0) {
            blankFirst = true;
        } else if (std::wcscmp(argv[i], L"--number-retitles") == 0) {
            numberRetitles = true;
        } else {
            return usage();
        }
    }

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"TitleWindowForTests";
    if (!RegisterClassW(&windowClass)) return 2;
    // Small and near the top-left corner, away from the centred relay window.
    for (int n = 1; n <= std::max(count, 1); ++n) {
        const std::wstring text = count ? title + L" " + std::to_wstring(n) : title;
        HWND window = CreateWindowExW(0, windowClass.lpszClassName, text.c_str(), WS_OVERLAPPEDWINDOW, x, y, 320, 90,
                                      nullptr, nullptr, instance, nullptr);
        if (!window) return 2;
        if (!mainWindow) mainWindow = window;
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
    }

    HHOOK hook = nullptr;
    if (!retitleKeys.empty()) {
        hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHook, instance, 0);
        if (!hook) return 2;
    }

    std::printf("{\"ready\":true,\"hwnd\":%lld,\"pid\":%lu}\n",
                static_cast<long long>(reinterpret_cast<INT_PTR>(mainWindow)), GetCurrentProcessId());
    std::fflush(stdout);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (hook) UnhookWindowsHookEx(hook);
    return 0;
}
