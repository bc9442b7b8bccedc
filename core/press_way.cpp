/*
 * Decides for each row of PlayerCommands whether a press goes as its chord or its media key, and
 * builds the window's GBK line that sums up those choices. pressWaysLine and labelsGoing walk
 * every row together with its ChordsHeld entry, in table order, and ask pressWay for each one.
 */
#include "core/press_way.h"

#include <vector>

#include "core/text_conversions.h"

namespace {

bool hasMediaKey(const PlayerCommand& row) { return row.mediaKey.key != 0; }

// The buttons of the rows that go that way, in table order.
Text labelsGoing(PressWay way, const ChordsHeld& held, bool chordsOnly) {
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i < PlayerCommands.size(); ++i) {
        if (pressWay(PlayerCommands[i], held[i], chordsOnly) != way) continue;
        // The separator goes only between labels, never before the first one.
        if (!parts.empty()) parts.push_back("、");
        parts.push_back(PlayerCommands[i].label);
    }
    return joinTexts(parts);
}

}  // namespace

PressWay pressWay(const PlayerCommand& row, bool chordHeld, bool chordsOnly) {
    // A row goes by media key only when it has one, chords only is off and no program holds its
    // chord; a row whose key is 0 always goes by chord.
    return wayTurnsOnHolder(row, chordsOnly) && !chordHeld ? PressWay::MediaKey : PressWay::Chord;
}

bool wayTurnsOnHolder(const PlayerCommand& row, bool chordsOnly) { return hasMediaKey(row) && !chordsOnly; }

Text pressWaysLine(const ChordsHeld& held, bool chordsOnly) {
    if (chordsOnly) return "按钮只发送上表快捷键（托盘菜单中可改）";
    std::size_t withMediaKey = 0, byMediaKey = 0;
    for (std::size_t i = 0; i < PlayerCommands.size(); ++i) {
        withMediaKey += hasMediaKey(PlayerCommands[i]);
        byMediaKey += pressWay(PlayerCommands[i], held[i], chordsOnly) == PressWay::MediaKey;
    }
    const std::size_t byChord = PlayerCommands.size() - byMediaKey;
    const Text byChordLabels = labelsGoing(PressWay::Chord, held, chordsOnly);
    if (byMediaKey == 0) return "已检测到播放器快捷键，按钮发送上表快捷键";
    // The rows without a media key play their chords all the same.
    if (byMediaKey == withMediaKey) return concatText({"未检测到播放器快捷键，按钮发送媒体键（", byChordLabels, "除外）"});
    // A tie names the media-key rows. With six rows and two going by media key, those two are
    // named; with four going by media key, the two chord rows are named instead.
    if (byMediaKey <= byChord)
        return concatText({"发送媒体键：", labelsGoing(PressWay::MediaKey, held, chordsOnly), "，其余发送快捷键"});
    return concatText({"发送快捷键：", byChordLabels, "，其余发送媒体键"});
}
