// Which way each press goes, the chord or the media key, whatever the look at
// the chord's holder says and whatever the user chose; and the window's line.
#include <gtest/gtest.h>

#include <string>

#include "core/press_way.h"
#include "gbk.h"

namespace {

struct RowWay {
    const char* name;
    std::uint8_t mediaKey;  // 0: none
    int taps;
};

// By the rows of the table: the media keys' codes as the system numbers them.
const RowWay expectedWays[] = {
    {"PreviousTrack", 0xB1, 1},  // VK_MEDIA_PREV_TRACK
    {"PlayPause", 0xB3, 1},      // VK_MEDIA_PLAY_PAUSE
    {"NextTrack", 0xB0, 1},      // VK_MEDIA_NEXT_TRACK
    {"VolumeUp", 0xAF, 5},       // VK_VOLUME_UP, 5 taps of 2 points each
    {"LikeSong", 0, 0},          // no media key: always the chord
    {"VolumeDown", 0xAE, 5},     // VK_VOLUME_DOWN
};

TEST(PressWay, TheMediaKeyOnlyWhereNoProgramHoldsTheChordAndTheUserAllowsIt) {
    ASSERT_EQ(PlayerCommands.size(), std::size(expectedWays));
    for (std::size_t i = 0; i < PlayerCommands.size(); ++i) {
        const PlayerCommand& row = PlayerCommands[i];
        const RowWay& expected = expectedWays[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(row.name, expected.name);
        EXPECT_EQ(row.mediaKey.key, expected.mediaKey);
        EXPECT_EQ(row.mediaKey.taps, expected.taps);
        const PressWay free = expected.mediaKey ? PressWay::MediaKey : PressWay::Chord;
        EXPECT_EQ(pressWay(row, /*chordHeld=*/false, /*chordsOnly=*/false), free);
        EXPECT_EQ(pressWay(row, /*chordHeld=*/true, /*chordsOnly=*/false), PressWay::Chord);
        EXPECT_EQ(pressWay(row, /*chordHeld=*/false, /*chordsOnly=*/true), PressWay::Chord);
        EXPECT_EQ(pressWay(row, /*chordHeld=*/true, /*chordsOnly=*/true), PressWay::Chord);
        // The holder is asked only where the answer can change the way.
        EXPECT_EQ(wayTurnsOnHolder(row, false), expected.mediaKey != 0);
        EXPECT_FALSE(wayTurnsOnHolder(row, true));
    }
}

struct LineCase {
    const char* what;
    const char* held;  // by row, J P K U L I: 'x' for a chord some program holds
    bool chordsOnly;
    const char* line;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.what; }

class PressWaysLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(PressWaysLine, SaysWhichWayTheButtonsGo) {
    const LineCase& c = GetParam();
    ChordsHeld held{};
    for (std::size_t i = 0; i < held.size(); ++i) held[i] = c.held[i] == 'x';
    EXPECT_EQ(pressWaysLine(held, c.chordsOnly), gbkFromUtf8(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Holders, PressWaysLine,
    ::testing::Values(
        LineCase{"no chord held", "......", false, "未检测到播放器快捷键，按钮发送媒体键（喜欢歌曲除外）"},
        LineCase{"only like's chord held: it changes nothing", "....x.", false,
                 "未检测到播放器快捷键，按钮发送媒体键（喜欢歌曲除外）"},
        LineCase{"every chord held", "xxxxxx", false, "已检测到播放器快捷键，按钮发送上表快捷键"},
        LineCase{"every chord with a media key held", "xxxx.x", false, "已检测到播放器快捷键，按钮发送上表快捷键"},
        LineCase{"one held: the buttons that play chords, like among them", "..x...", false,
                 "发送快捷键：下一首、喜欢歌曲，其余发送媒体键"},
        LineCase{"two held: three each way, the media keys named", "x.x...", false,
                 "发送媒体键：播放/暂停、音量加、音量减，其余发送快捷键"},
        LineCase{"all but one held: the one that sends its media key", "xxxx..", false,
                 "发送媒体键：音量减，其余发送快捷键"},
        LineCase{"chords only, none held", "......", true, "按钮只发送上表快捷键（托盘菜单中可改）"},
        LineCase{"chords only, some held", "x.x...", true, "按钮只发送上表快捷键（托盘菜单中可改）"}));

}  // namespace
