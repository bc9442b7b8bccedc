#include "win32/player_keys.h"

#include "win32/chord.h"
#include "win32/failure_trace.h"
#include "win32/gbk_wide.h"
#include "win32/main_window_messages.h"

PlayerKeys::PlayerKeys(HWND window, HWND line, std::function<bool()> requestsWaiting)
    : window_(window), line_(line), requestsWaiting_(std::move(requestsWaiting)) {
    lookAtEveryRow();
}

PlayerKeys::~PlayerKeys() { stopFollowing(); }

void PlayerKeys::playPress(const PlayerCommand& row, AroundKeys around) {
    waiting_.push_back({&row, std::move(around), GetTickCount64()});
    playWaiting();
}

void PlayerKeys::playWaiting() {
    if (sending_) return;  // called again from around a press's keys: its loop goes on
    sending_ = true;
    while (!waiting_.empty()) {
        const bool waitedLongest = GetTickCount64() - waiting_.front().sinceMs >= MostKeysWaitMs;
        if (!waitedLongest && requestsWaiting_ && requestsWaiting_()) break;  // the next network event plays it
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        if (next.around.before) next.around.before();
        send(*next.row);
        if (next.around.after) next.around.after();
    }
    sending_ = false;
}

void PlayerKeys::send(const PlayerCommand& row) {
    std::size_t place = 0;
    while (place < PlayerCommands.size() && &PlayerCommands[place] != &row) ++place;
    const bool inTable = place < PlayerCommands.size();  // as every press's row is
    if (inTable) look(place);
    switch (inTable ? pressWay(row, held_[place], chordsOnly_) : PressWay::Chord) {
        case PressWay::Chord:
            synthesizeChord(row.keys[0], row.keys[1], row.keys[2]);
            break;
        case PressWay::MediaKey:
            tapMediaKey(row.mediaKey.key, row.mediaKey.taps);
            break;
    }
    showLine();
}

void PlayerKeys::follow() {
    lookAtEveryRow();
    // Told while the window is about to show, too: the timer stops itself
    // once it finds the window hidden.
    if (following_) return;
    following_ = SetTimer(window_, PressWaysTimer, PressWaysLookMs, nullptr) != 0;
    if (!following_) traceFailedCall(L"SetTimer", L"the look at the chords' holders", GetLastError());
}

void PlayerKeys::onLookTimer() {
    // Hidden in the tray, nobody reads the line: the next press looks anyway.
    if (!IsWindowVisible(window_)) {
        stopFollowing();
        return;
    }
    lookAtEveryRow();
}

void PlayerKeys::setChordsOnly(bool on) {
    chordsOnly_ = on;
    // Asking again: what is held now, not what was held before the choice.
    lookAtEveryRow();
}

void PlayerKeys::lookAtEveryRow() {
    for (std::size_t row = 0; row < PlayerCommands.size(); ++row) look(row);
    showLine();
}

void PlayerKeys::look(std::size_t row) {
    const PlayerCommand& command = PlayerCommands[row];
    if (wayTurnsOnHolder(command, chordsOnly_)) held_[row] = chordHeldByAProgram(window_, command.keys);
}

void PlayerKeys::showLine() {
    Text line = pressWaysLine(held_, chordsOnly_);
    if (!line_ || line == shown_) return;
    shown_ = std::move(line);
    SetWindowTextW(line_, wideFromGbk(shown_).c_str());
    // The label draws its text straight onto the window: what lay under the
    // old text is drawn again first.
    RECT area;
    GetWindowRect(line_, &area);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&area), 2);
    RedrawWindow(window_, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void PlayerKeys::stopFollowing() {
    if (following_) KillTimer(window_, PressWaysTimer);
    following_ = false;
}
