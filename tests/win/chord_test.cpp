// Chord synthesis as the player sees it: a low-level keyboard hook of this
// thread records every injected key event.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "core/player_commands.h"
#include "win32/chord.h"

namespace {

struct KeyEvent {
    unsigned long key;
    bool up;
    bool operator==(const KeyEvent& other) const { return key == other.key && up == other.up; }
};
void PrintTo(const KeyEvent& event, std::ostream* out) {
    *out << (event.up ? "up 0x" : "down 0x") << std::hex << event.key << std::dec;
}

std::vector<KeyEvent> injected;

LRESULT CALLBACK recordInjected(int code, WPARAM wParam, LPARAM lParam) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && (event->flags & LLKHF_INJECTED)) injected.push_back({event->vkCode, (event->flags & LLKHF_UP) != 0});
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(Chord, EachRowPressesItsKeysInOrderThenReleasesThemInTheSameOrder) {
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, recordInjected, GetModuleHandleW(nullptr), 0);
    ASSERT_NE(hook, nullptr);
    for (const PlayerCommand& row : PlayerCommands) {
        SCOPED_TRACE(std::string(row.name));
        injected.clear();
        const auto& keys = row.keys;
        synthesizeChord(keys[0], keys[1], keys[2]);
        // The injecting thread waits for the hook; a moment more for any event that trails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        for (MSG message; std::chrono::steady_clock::now() < deadline; Sleep(1))
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        EXPECT_EQ(injected, (std::vector<KeyEvent>{{keys[0], false}, {keys[1], false}, {keys[2], false},
                                                   {keys[0], true}, {keys[1], true}, {keys[2], true}}));
    }
    UnhookWindowsHookEx(hook);
}

}  // namespace
