// What a press sends to the player, as a low-level keyboard hook of this
// process records it: the row's chord where a program (the stand-in player)
// holds it as a global hot key, else the row's media key, never both; the
// window's line following the stand-in; and 只发送快捷键 forcing the chords.
// The simple edition stands for both: the press's way is the window's, not
// the edition's (the end-to-end tests press in both).
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/control_ids.h"
#include "core/player_commands.h"
#include "expected_layout.h"
#include "program_under_test.h"
#include "window_probe_client.h"

namespace {

struct KeyEvent {
    unsigned long key;
    bool up;
    bool extended;
    bool operator==(const KeyEvent& other) const {
        return key == other.key && up == other.up && extended == other.extended;
    }
};
void PrintTo(const KeyEvent& event, std::ostream* out) {
    *out << (event.up ? "up 0x" : "down 0x") << std::hex << event.key << std::dec << (event.extended ? " ext" : "");
}
using KeyEvents = std::vector<KeyEvent>;

KeyEvents injected;

LRESULT CALLBACK recordInjected(int code, WPARAM wParam, LPARAM lParam) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && (event->flags & LLKHF_INJECTED))
        injected.push_back({event->vkCode, (event->flags & LLKHF_UP) != 0, (event->flags & LLKHF_EXTENDED) != 0});
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

const PlayerCommand& row(std::string_view name) {
    for (const PlayerCommand& command : PlayerCommands)
        if (command.name == name) return command;
    throw std::invalid_argument(std::string(name));
}

// What the player hears of each.
KeyEvents chordOf(std::string_view name) {
    const auto& keys = row(name).keys;
    return {{keys[0], false, false}, {keys[1], false, false}, {keys[2], false, false},
            {keys[0], true, false},  {keys[1], true, false},  {keys[2], true, false}};
}
KeyEvents mediaKey(unsigned long key, int taps = 1) {
    KeyEvents events;
    for (int i = 0; i < taps; ++i) {
        events.push_back({key, false, true});
        events.push_back({key, true, true});
    }
    return events;
}

// Each button where no program holds its chord: the media key the system
// names, the volume five times, "like" its chord.
struct FreeWay {
    const char* name;
    KeyEvents keys;
};
const std::vector<FreeWay>& freeWays() {
    static const std::vector<FreeWay> ways = {
        {"PreviousTrack", mediaKey(VK_MEDIA_PREV_TRACK)}, {"PlayPause", mediaKey(VK_MEDIA_PLAY_PAUSE)},
        {"NextTrack", mediaKey(VK_MEDIA_NEXT_TRACK)},     {"VolumeUp", mediaKey(VK_VOLUME_UP, 5)},
        {"LikeSong", chordOf("LikeSong")},                {"VolumeDown", mediaKey(VK_VOLUME_DOWN, 5)},
    };
    return ways;
}

// The stand-in player, holding the hot keys of those letters ("none": none),
// and hooking the keyboard as the player does. It goes as a player closed by
// its user goes, giving its hot keys and hook back.
class StandInPlayer {
public:
    explicit StandInPlayer(const std::wstring& letters) {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        log_ = std::wstring(folder) + L"press_way_player.log";
        DeleteFileW(log_.c_str());
        const std::wstring exe = environmentPath("FAKE_PLAYER_EXE");
        std::wstring commandLine = L"\"" + exe + L"\" \"" + log_ + L"\" --hot-keys " + letters;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_))
            return;
        ready_ = waitFor([&] { return logHolds("ready ") || logHolds("error "); }, 30000) && logHolds("ready ");
    }
    ~StandInPlayer() {
        if (!process_.hProcess) return;
        close();
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    StandInPlayer(const StandInPlayer&) = delete;
    StandInPlayer& operator=(const StandInPlayer&) = delete;

    bool ready() const { return ready_; }
    void close() {
        for (HWND window : topLevelWindows(L"FakePlayerWindow", process_.dwProcessId)) PostMessageW(window, WM_CLOSE, 0, 0);
        if (!waitFor([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }, 10000))
            TerminateProcess(process_.hProcess, 99);
    }

private:
    bool logHolds(const char* word) const {
        std::ifstream file(log_.c_str());
        std::string line;
        while (std::getline(file, line))
            if (line.rfind(word, 0) == 0) return true;
        return false;
    }
    std::wstring log_;
    PROCESS_INFORMATION process_{};
    bool ready_ = false;
};

class PressWayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(environmentPath("RELAY_LITE_EXE").empty());
        ASSERT_FALSE(environmentPath("FAKE_PLAYER_EXE").empty());
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        hook_ = SetWindowsHookExW(WH_KEYBOARD_LL, recordInjected, GetModuleHandleW(nullptr), 0);
        ASSERT_TRUE(hook_);
    }
    void TearDown() override {
        if (hook_) UnhookWindowsHookEx(hook_);
        WSACleanup();
    }

    // A press of the row made on the page, and every key it brought: the
    // events that make a whole group, then anything that trails it a while.
    static KeyEvents keysOfPress(std::string_view name, std::size_t expectedEvents) {
        injected.clear();
        SOCKET browser = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(80);
        if (connect(browser, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            closesocket(browser);
            return {};
        }
        const std::string request = "GET /?run_s=" + std::string(row(name).token) +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nReferer: http://127.0.0.1/\r\n\r\n";
        send(browser, request.data(), static_cast<int>(request.size()), 0);
        // The program waits for this thread's hook with each key: the thread pumps meanwhile.
        waitFor([&] { return injected.size() >= expectedEvents; });
        waitFor([] { return false; }, 400);
        closesocket(browser);
        return injected;
    }
    static KeyEvents keysOfPress(std::string_view name, const KeyEvents& expected) {
        return keysOfPress(name, expected.size());
    }

    HHOOK hook_ = nullptr;
};

TEST_F(PressWayTest, WhereNoProgramHoldsTheChordsEachButtonSendsItsMediaKeyOnceAndLikeItsChord) {
    // A player that obeys only the media keys: it registers no hot key.
    StandInPlayer player(L"none");
    ASSERT_TRUE(player.ready());
    ProgramUnderTest relay(environmentPath("RELAY_LITE_EXE"));
    ASSERT_TRUE(relay.mainWindow());
    for (const FreeWay& way : freeWays()) {
        SCOPED_TRACE(way.name);
        EXPECT_EQ(keysOfPress(way.name, way.keys), way.keys);
    }
    // The look gave every chord back: the relay holds none of them.
    for (const PlayerCommand& command : PlayerCommands) {
        SCOPED_TRACE(std::string(command.name));
        EXPECT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, command.keys[2]));
        UnregisterHotKey(nullptr, 1);
    }
}

TEST_F(PressWayTest, AProgramThatHoldsAChordGetsThatChordOnlyAndOnlyWhileItHoldsIt) {
    ProgramUnderTest relay(environmentPath("RELAY_LITE_EXE"));
    ASSERT_TRUE(relay.mainWindow());
    {
        StandInPlayer player(L"K");
        ASSERT_TRUE(player.ready());
        EXPECT_EQ(keysOfPress("NextTrack", chordOf("NextTrack")), chordOf("NextTrack"));
        EXPECT_EQ(keysOfPress("PreviousTrack", mediaKey(VK_MEDIA_PREV_TRACK)), mediaKey(VK_MEDIA_PREV_TRACK));
        EXPECT_EQ(keysOfPress("LikeSong", chordOf("LikeSong")), chordOf("LikeSong"));
    }
    // Closed: the next press finds the chord free at once.
    EXPECT_EQ(keysOfPress("NextTrack", mediaKey(VK_MEDIA_NEXT_TRACK)), mediaKey(VK_MEDIA_NEXT_TRACK));
    EXPECT_EQ(keysOfPress("LikeSong", chordOf("LikeSong")), chordOf("LikeSong"));

    // A player that holds all six, as one set up with the table: the chords, as always.
    StandInPlayer player(L"JPKULI");
    ASSERT_TRUE(player.ready());
    for (const PlayerCommand& command : PlayerCommands) {
        SCOPED_TRACE(std::string(command.name));
        EXPECT_EQ(keysOfPress(command.name, chordOf(command.name)), chordOf(command.name));
    }
}

TEST_F(PressWayTest, TheWindowsLineFollowsAPlayerStartedAndClosedWithinAFewSeconds) {
    ProgramUnderTest relay(environmentPath("RELAY_LITE_EXE"));
    ASSERT_TRUE(relay.mainWindow());
    HWND line = relay.control(identifier(ControlId::透明标签10));
    const std::wstring noPlayer = L"未检测到播放器快捷键，按钮发送媒体键（喜欢歌曲除外）";
    EXPECT_EQ(textOf(line), noPlayer);

    // The look comes every three seconds while the window shows, and nothing presses meanwhile.
    constexpr int FewSecondsMs = 6000;
    {
        StandInPlayer player(L"K");
        ASSERT_TRUE(player.ready());
        EXPECT_TRUE(waitFor([&] { return textOf(line) == L"发送快捷键：下一首、喜欢歌曲，其余发送媒体键"; }, FewSecondsMs))
            << "the line says " << testing::PrintToString(textOf(line));
    }
    EXPECT_TRUE(waitFor([&] { return textOf(line) == noPlayer; }, FewSecondsMs));
    StandInPlayer player(L"JPKULI");
    ASSERT_TRUE(player.ready());
    EXPECT_TRUE(waitFor([&] { return textOf(line) == L"已检测到播放器快捷键，按钮发送上表快捷键"; }, FewSecondsMs));
}

TEST_F(PressWayTest, OnlyChordsFromTheSystemMenuMakesEveryPressPlayItsChordUntilChosenAgain) {
    ProgramUnderTest relay(environmentPath("RELAY_LITE_EXE"));
    HWND window = relay.mainWindow();
    ASSERT_TRUE(window);
    const WPARAM onlyChords = FirstSystemMenuCommand + SystemMenuCommandStep;  // its second item
    PostMessageW(window, WM_SYSCOMMAND, onlyChords, 0);
    HWND line = relay.control(identifier(ControlId::透明标签10));
    EXPECT_TRUE(waitFor([&] { return textOf(line) == L"按钮只发送上表快捷键（托盘菜单中可改）"; }));
    for (const char* name : {"NextTrack", "VolumeUp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(keysOfPress(name, chordOf(name)), chordOf(name));
    }

    // The system menu shows the item checked (Alt+Space opens it).
    WindowProbe probe(relay);
    ASSERT_TRUE(probe.isIn());
    SetForegroundWindow(window);
    PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    std::vector<MenuItemSeen> items;
    ASSERT_TRUE(waitFor([&] { return !(items = probe.openMenuItems()).empty(); })) << "no system menu";
    EXPECT_TRUE(items.back().state & MFS_CHECKED);
    EXPECT_EQ(std::wstring(items.back().text), L"只发送快捷键");
    PostMessageW(window, WM_CANCELMODE, 0, 0);
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);

    PostMessageW(window, WM_SYSCOMMAND, onlyChords, 0);
    EXPECT_TRUE(waitFor([&] { return textOf(line) != L"按钮只发送上表快捷键（托盘菜单中可改）"; }));
    EXPECT_EQ(keysOfPress("NextTrack", mediaKey(VK_MEDIA_NEXT_TRACK)), mediaKey(VK_MEDIA_NEXT_TRACK));
}

}  // namespace
