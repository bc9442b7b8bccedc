#include "win32/single_instance.h"

#include <string>

#include "win32/failure_trace.h"

namespace {

// The names of the program's mutex and of its main window's mark.
std::wstring mutexName(const wchar_t* programName) { return std::wstring(L"Local\\HotkeyRelay.") + programName; }
std::wstring markName(const wchar_t* programName) { return std::wstring(L"HotkeyRelay.MainWindow.") + programName; }

struct Search {
    const std::wstring* mark;
    HWND found;
};

BOOL CALLBACK findMarked(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    if (!GetPropW(window, search->mark->c_str())) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

std::optional<ScopedHandle> claimProgramName(const wchar_t* programName) {
    const std::wstring name = mutexName(programName);
    ScopedHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex) {
        traceFailedCall(L"CreateMutexW", name, GetLastError());
        return mutex;  // without a mutex at all nothing tells the copies apart: this one runs
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) return std::nullopt;
    return mutex;
}

bool isProgramRunning(const wchar_t* programName) {
    // The running copy holds its name's mutex.
    const ScopedHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, mutexName(programName).c_str()));
    return static_cast<bool>(mutex);
}

void markMainWindow(HWND window, const wchar_t* programName) {
    SetPropW(window, markName(programName).c_str(), reinterpret_cast<HANDLE>(1));
}

void unmarkMainWindow(HWND window, const wchar_t* programName) { RemovePropW(window, markName(programName).c_str()); }

void bringRunningCopyForward(const wchar_t* programName) {
    const std::wstring mark = markName(programName);
    // The first copy may have claimed the name and not yet made its window.
    for (int tries = 0; tries < 50; ++tries) {
        Search search{&mark, nullptr};
        EnumWindows(findMarked, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            DWORD processId = 0;
            GetWindowThreadProcessId(search.found, &processId);
            AllowSetForegroundWindow(processId);  // this copy was just started by the user: it may pass that on
            PostMessageW(search.found, BringForwardMessage, 0, 0);
            return;
        }
        Sleep(100);  // no window of this copy exists yet: nothing waits on it
    }
}
