// Chord synthesis as the player sees it, and when a press's keys go: a
// low-level keyboard hook of this thread records every injected key event.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "core/player_commands.h"
#include "win32/chord.h"
#include "win32/player_keys.h"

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

// Lets the hook see what was sent: the injecting thread waits for it.
void pumpFor(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (MSG message; std::chrono::steady_clock::now() < deadline; Sleep(1))
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

const PlayerCommand& rowNamed(std::string_view name) {
    for (const PlayerCommand& row : PlayerCommands)
        if (row.name == name) return row;
    return PlayerCommands.front();
}

// While requests wait to be read, a press's keys wait for them (a burst of
// presses keeps no page waiting), at most MostKeysWaitMs; presses keep their
// order, each with what runs right before and after its keys.
TEST(PlayerKeys, KeysWaitWhileRequestsWaitToBeReadAMomentAtMostAndGoInOrder) {
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, recordInjected, GetModuleHandleW(nullptr), 0);
    ASSERT_NE(hook, nullptr);
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window);
    bool requestsWaiting = true;
    std::vector<std::string> around;
    {
        PlayerKeys keys(window, nullptr, [&] { return requestsWaiting; });
        keys.setChordsOnly(true);  // the chords, whoever holds them
        const auto aroundOf = [&](std::string name) {
            return AroundKeys{[&around, name] { around.push_back("before " + name + " " + std::to_string(injected.size())); },
                              [&around, name] { around.push_back("after " + name + " " + std::to_string(injected.size())); }};
        };
        const auto chordOf = [](const PlayerCommand& row) {
            const auto& k = row.keys;
            return std::vector<KeyEvent>{{k[0], false}, {k[1], false}, {k[2], false}, {k[0], true}, {k[1], true}, {k[2], true}};
        };
        injected.clear();
        keys.playPress(rowNamed("NextTrack"), aroundOf("next"));
        keys.playPress(rowNamed("PreviousTrack"), aroundOf("previous"));
        pumpFor(30);
        EXPECT_TRUE(injected.empty()) << "requests wait to be read";
        EXPECT_TRUE(around.empty());

        requestsWaiting = false;
        keys.playWaiting();
        pumpFor(100);
        std::vector<KeyEvent> both = chordOf(rowNamed("NextTrack"));
        for (const KeyEvent& key : chordOf(rowNamed("PreviousTrack"))) both.push_back(key);
        EXPECT_EQ(injected, both);
        EXPECT_EQ(around, (std::vector<std::string>{"before next 0", "after next 6", "before previous 6", "after previous 12"}));

        requestsWaiting = true;  // and they keep coming
        injected.clear();
        keys.playPress(rowNamed("LikeSong"), {});
        keys.playWaiting();
        EXPECT_TRUE(injected.empty());
        pumpFor(static_cast<int>(MostKeysWaitMs) + 20);
        keys.playWaiting();
        pumpFor(100);
        EXPECT_EQ(injected, chordOf(rowNamed("LikeSong"))) << "played once it has waited its longest";
    }
    DestroyWindow(window);
    UnhookWindowsHookEx(hook);
}

}  // namespace
