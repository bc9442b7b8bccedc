#include "win32/failure_trace.h"

#include <windows.h>

#include <string>

namespace {

// The program's file name, without its folder.
std::wstring programName() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring_view whole(path, length < MAX_PATH ? length : 0);
    return std::wstring(whole.substr(whole.find_last_of(L"\\/") + 1));
}

std::wstring hexadecimal(unsigned long value) {
    std::wstring digits = L"0x00000000";
    for (std::size_t at = digits.size(); value != 0; value >>= 4) digits[--at] = L"0123456789ABCDEF"[value & 0xF];
    return digits;
}

// The system's words for the error, on one line; empty when it has none.
std::wstring systemText(unsigned long error) {
    // An HRESULT that carries a system error code says what that code says.
    const unsigned long code = HRESULT_FACILITY(error) == FACILITY_WIN32 && (error & 0x80000000) ? HRESULT_CODE(error) : error;
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                  nullptr, code, 0, text, 512, nullptr);
    while (length > 0 && (text[length - 1] == L' ' || text[length - 1] == L'\r' || text[length - 1] == L'\n')) --length;
    return std::wstring(text, length);
}

}  // namespace

void traceFailedCall(std::wstring_view call, std::wstring_view argument, unsigned long error) {
    std::wstring line = programName();
    line.append(L": ").append(call).append(L"(").append(argument).append(L") failed: ");
    line.append(error > 0xFFFF ? hexadecimal(error) : std::to_wstring(error));
    if (const std::wstring text = systemText(error); !text.empty()) line.append(L" ").append(text);
    line.append(L"\n");
    OutputDebugStringW(line.c_str());
}
