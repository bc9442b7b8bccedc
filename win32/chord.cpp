/*
 * Feeds synthetic key events into the input stream: a chord as all key-downs then all key-ups, a
 * media key as repeated extended down/up pairs. A chord counts as held elsewhere when registering
 * it as this window's hot key fails; a registration that succeeds is undone at once.
 */
#include "win32/chord.h"

#include <string>

#include "win32/failure_trace.h"
#include "win32/main_window_messages.h"

void synthesizeChord(std::uint8_t first, std::uint8_t second, std::uint8_t third) {
    const std::uint8_t keys[] = {first, second, third};
    // The first key is always sent; a later key of 0 means "no such key".
    auto present = [&](int i) { return i == 0 || keys[i] != 0; };
    // All keys go down before any comes up, so the target sees them held together, as with Ctrl,
    // Alt, Z.
    for (int i = 0; i < 3; ++i)
        if (present(i)) keybd_event(keys[i], 0, 0, 0);
    for (int i = 0; i < 3; ++i)
        if (present(i)) keybd_event(keys[i], 0, KEYEVENTF_KEYUP, 0);
}

void tapMediaKey(std::uint8_t key, int taps) {
    for (int i = 0; i < taps; ++i) {
        keybd_event(key, 0, KEYEVENTF_EXTENDEDKEY, 0);
        keybd_event(key, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    }
}

bool chordHeldByAProgram(HWND window, const std::array<std::uint8_t, 3>& keys) {
    UINT modifiers = 0, key = 0;
    // Modifier keys become MOD_ flags; any other non-zero key becomes the key, a later one
    // replacing an earlier one.
    for (std::uint8_t k : keys) {
        switch (k) {
            case 0: break;
            case VK_CONTROL: modifiers |= MOD_CONTROL; break;
            case VK_MENU: modifiers |= MOD_ALT; break;
            case VK_SHIFT: modifiers |= MOD_SHIFT; break;
            default: key = k; break;
        }
    }
    if (RegisterHotKey(window, ChordLookHotKey, modifiers, key)) {
        UnregisterHotKey(window, ChordLookHotKey);
        return false;
    }
    const DWORD error = GetLastError();
    // Only an unexpected refusal is traced.
    if (error != ERROR_HOTKEY_ALREADY_REGISTERED)
        traceFailedCall(L"RegisterHotKey", L"key " + std::to_wstring(key), error);
    return true;
}
