#include "win32/full/full_edition.h"

#include <windows.h>

#include <limits>

#include "core/text_conversions.h"
#include "full/song_title.h"
#include "win32/full/window_titles.h"

namespace full {

namespace {

// Answers what is due now and sets the one timer of the waiting answers for
// when they are next due (every few milliseconds while a press waits for the
// song title to change): after every event of the edition, and when the
// timer runs out.
void answerWhatIsDue(Edition& edition) {
    const std::optional<std::uint64_t> due =
        answerWaiting(edition.frame.connections(), edition, edition.requests, edition.nowMs());
    if (due == edition.timerDueMs) return;
    edition.timerDueMs = due;
    if (!due) {
        edition.frame.stopTimer();
        return;
    }
    const std::uint64_t now = edition.nowMs();
    if (edition.frame.setTimer(static_cast<unsigned>(*due > now ? *due - now : 0))) return;
    // No timer to wait with: answer everything now.
    edition.timerDueMs.reset();
    answerWaiting(edition.frame.connections(), edition, edition.requests, std::numeric_limits<std::uint64_t>::max());
}

// The shutdown command has ended: the phones that wait hear how. With success
// the PC is shutting down and the program ends; otherwise the PC stays on, and
// the tray says so to whoever sits at the PC.
void onShutdownCommandEnded(Edition& edition, DWORD exitCode) {
    shutdownCommandEnded(edition.frame.connections(), edition, edition.requests, exitCode);
    answerWhatIsDue(edition);
    if (exitCode == 0) {
        edition.frame.requestExit(0);
        return;
    }
    edition.frame.showTrayBalloon("电脑未能关机",
                                  concatText({"关机命令失败（错误代码 ", intToText(static_cast<std::int32_t>(exitCode)),
                                              "），电脑没有关机。"}));
}

}  // namespace

}  // namespace full

Edition::Edition(EditionFrame frame)
    : frame(frame),
      passwordHint(frame.windowHandle()),
      pickerHint(frame.windowHandle()),
      shutdown([this](DWORD exitCode) { full::onShutdownCommandEnded(*this, exitCode); }) {}

// A press whose keys went later starts its wait then: what is due is timed anew.
void Edition::playPress(const PlayerCommand& row, AroundKeys around) {
    if (around.after)
        around.after = [this, after = std::move(around.after)] {
            after();
            full::answerWhatIsDue(*this);
        };
    frame.player().playPress(row, std::move(around));
}

std::optional<Text> Edition::songTitleHtml() {
    const std::optional<std::u16string> title = full::readWindowTitle(songWindow);
    if (!title) return std::nullopt;
    return titleForPage(*title, full::gbkCharacter);
}

std::uint64_t Edition::nowMs() { return GetTickCount64(); }

bool Edition::startShutdown() { return shutdown.start(); }

namespace full {

EditionPtr makeFullEdition(EditionFrame frame) {
    return EditionPtr(new Edition(frame), [](Edition* edition) { delete edition; });
}

void answerBrowser(Edition& edition) {
    const EditionFrame& frame = edition.frame;
    fullRequestHandler(frame.connections(), edition, frame.intake(), edition.requests);
    answerWhatIsDue(edition);
}

void forgetLeavingBrowser(Edition& edition) {
    forgetFullClient(edition.requests, edition.frame.connections().getCurrentClient());
}

void answerWaiting(Edition& edition) {
    edition.timerDueMs.reset();  // it has run out
    answerWhatIsDue(edition);
}

void showPasswordHint(Edition& edition) {
    POINT pointer{};
    GetCursorPos(&pointer);
    // Always the default password, whatever the box holds now.
    edition.passwordHint.show(pointer.x, pointer.y, concatText({"默认关机密码:", DefaultShutdownPassword}),
                              edition.frame.dpi());
}

void takeTypedPassword(Edition& edition) {
    edition.requests.password = edition.frame.controlText(ControlId::编辑框1);
}

void listSongWindows(Edition& edition) {
    HWND list = edition.frame.control(ControlId::列表框1);
    if (IsWindowVisible(list)) {  // a second click closes it
        closeSongWindowList(edition);
        return;
    }
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const auto ourWindow = static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(edition.frame.windowHandle()));
    for (std::int32_t handle : listTopLevelWindows()) {
        if (handle == ourWindow) continue;
        const std::optional<std::u16string> title = readWindowTitle(handle);
        if (!title || title->empty()) continue;
        const std::wstring text(title->begin(), title->end());
        const LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (index < 0) continue;
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(handle));
    }
    if (SendMessageW(list, LB_GETCOUNT, 0, 0) <= 0) {
        // Nothing to pick: said at the button, rather than nothing happening.
        RECT button{};
        GetWindowRect(edition.frame.control(ControlId::按钮4), &button);
        edition.pickerHint.show((button.left + button.right) / 2, button.bottom, "没有找到有标题的窗口：请先打开播放器",
                                edition.frame.dpi());
        return;
    }
    // Over the controls it covers, and with the keys: Esc closes it, Enter picks.
    SetWindowPos(list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    edition.frame.setControlVisible(ControlId::列表框1, true);
    SetFocus(list);
}

void closeSongWindowList(Edition& edition) {
    HWND list = edition.frame.control(ControlId::列表框1);
    const bool hadFocus = GetFocus() == list;
    edition.frame.setControlVisible(ControlId::列表框1, false);
    // The keys go back to the button that opened it, unless the window is on its way to the tray.
    if (hadFocus && !IsIconic(edition.frame.windowHandle())) SetFocus(edition.frame.control(ControlId::按钮4));
}

void takePickedSongWindow(Edition& edition) {
    HWND list = edition.frame.control(ControlId::列表框1);
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    const std::int32_t handle = selected >= 0 && selected < count
                                    ? static_cast<std::int32_t>(SendMessageW(list, LB_GETITEMDATA, selected, 0))
                                    : -1;
    edition.songWindow = handle;
    edition.frame.setControlText(ControlId::编辑框2, intToText(handle));  // the box shows the pick
    closeSongWindowList(edition);
}

}  // namespace full
