#include "win32/full/window_titles.h"

#include <windows.h>

#include <algorithm>

namespace full {

namespace {

constexpr std::size_t MaxTitleCharacters = 64 * 1024;

HWND windowFromHandle(std::int32_t handle) {
    // Window handles keep their meaning in 32 bits and widen by sign extension.
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(handle));
}

BOOL CALLBACK collectVisible(HWND window, LPARAM parameter) {
    // Tool windows (tips, balloons, floating palettes) are nothing a user would pick.
    if ((GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) && !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
        reinterpret_cast<std::vector<std::int32_t>*>(parameter)->push_back(
            static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(window)));
    return TRUE;
}

}  // namespace

std::vector<std::int32_t> listTopLevelWindows() {
    std::vector<std::int32_t> windows;
    EnumWindows(collectVisible, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::optional<std::u16string> readWindowTitle(std::int32_t handle) {
    HWND window = windowFromHandle(handle);
    if (handle == 0 || !IsWindow(window)) return std::nullopt;  // no window picked yet: nothing to ask
    // GetWindowTextW sends no message to a window of another process. A
    // title that fills the buffer may go on: read it again into a larger one.
    std::wstring title(256, L'\0');
    for (;;) {
        const int length = GetWindowTextW(window, title.data(), static_cast<int>(title.size()));
        if (length < static_cast<int>(title.size()) - 1 || title.size() >= MaxTitleCharacters) {
            title.resize(static_cast<std::size_t>(std::max(length, 0)));
            break;
        }
        title.assign(title.size() * 4, L'\0');
    }
    return std::u16string(title.begin(), title.end());
}

Text gbkCharacter(char32_t character) {
    wchar_t units[2];
    int count = 1;
    if (character >= 0x10000) {
        units[0] = static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(character);
    }
    char bytes[8];
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, units, count, bytes, sizeof bytes, nullptr,
                                           &usedDefault);
    if (length <= 0 || usedDefault) return {};
    return Text(bytes, static_cast<std::size_t>(length));
}

}  // namespace full
