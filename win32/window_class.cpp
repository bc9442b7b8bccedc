#include "win32/window_class.h"

#include "win32/failure_trace.h"

const wchar_t* registerWindowClass(const wchar_t* name, WNDPROC procedure, ClassLook look, int extraBytes) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = name;
    windowClass.cbWndExtra = extraBytes;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // No class icons: each window takes its icons in the sizes its DPI asks for.
    if (look == ClassLook::Dialog) {
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    }
    if (RegisterClassExW(&windowClass)) return name;
    const DWORD error = GetLastError();
    if (error == ERROR_CLASS_ALREADY_EXISTS) return name;
    traceFailedCall(L"RegisterClassExW", name, error);
    SetLastError(error);  // the caller may still tell why
    return nullptr;
}
