#include "win32/full/full_edition.h"

#include <windows.h>

#include <limits>

#include "core/text_conversions.h"
#include "full/song_title.h"
#include "win32/address_display.h"
#include "win32/chord.h"
#include "win32/full/window_titles.h"
#include "win32/host_address.h"
#include "win32/main_window.h"
#include "win32/request_blocks.h"
#include "win32/site_icon_images.h"
#include "win32/window_handlers.h"

namespace full {

namespace {

FullEdition& fullEdition(MainWindow& window) { return editionState<FullEdition>(window); }

std::uint64_t nowMs() { return GetTickCount64(); }

std::optional<Text> pickedSongTitleHtml(const FullEdition& edition) {
    const std::optional<std::u16string> title = readWindowTitle(edition.songWindow);
    if (!title) return std::nullopt;
    return titleForPage(*title, gbkCharacter);
}

// Every waiting answer due by nowMs goes: the presses that saw the title
// change or reached their bound, and the shutdowns that waited their longest.
void answerDue(MainWindow& window, std::uint64_t now) {
    FullEdition& edition = fullEdition(window);
    answerPressesDue(window.server->operations(), edition.operations, edition.requests, now);
    answerShutdownsOverdue(window.server->operations(), edition.operations, edition.requests, now);
}

// The one timer of the waiting answers runs while any waits, and runs out
// when they are next to be looked at: every few milliseconds while a press
// waits for the song title to change.
void timeWaitingAnswers(MainWindow& window) {
    FullEdition& edition = fullEdition(window);
    const std::optional<std::uint64_t> due = nextAnswerDueMs(edition.requests);
    if (due == edition.timerDueMs) return;
    edition.timerDueMs = due;
    if (!due) {
        stopEditionTimer(window);
        return;
    }
    const std::uint64_t now = nowMs();
    if (setEditionTimer(window, static_cast<unsigned>(*due > now ? *due - now : 0))) return;
    edition.timerDueMs.reset();  // no timer to wait with: answer now
    answerDue(window, std::numeric_limits<std::uint64_t>::max());
}

FullEditionOperations editionOperations(MainWindow& window) {
    FullEditionOperations operations;
    operations.synthesizeChord = synthesizeChord;
    operations.songTitleHtml = [&window] { return pickedSongTitleHtml(fullEdition(window)); };
    operations.nowMs = nowMs;
    operations.startShutdown = [&window] { return fullEdition(window).shutdown.start(); };
    return operations;
}

// The shutdown command has ended: the phones that wait hear how. With success
// the PC is shutting down and the program ends; otherwise the PC stays on, and
// the tray says so to whoever sits at the PC.
void onShutdownCommandEnded(MainWindow& window, DWORD exitCode) {
    FullEdition& edition = fullEdition(window);
    shutdownCommandEnded(window.server->operations(), edition.operations, edition.requests, exitCode);
    timeWaitingAnswers(window);
    if (exitCode == 0) {
        requestExit(window, 0);
        return;
    }
    if (!window.tray->isShown()) showTrayIcon(window);
    window.tray->showBalloon("电脑未能关机",
                             concatText({"关机命令失败（错误代码 ", intToText(static_cast<std::int32_t>(exitCode)),
                                         "），电脑没有关机。"}));
}

}  // namespace

FullEdition::FullEdition(MainWindow& window)
    : requests(systemMemoryBlocks(), programSiteIconImages()),
      operations(editionOperations(window)),
      passwordHint(window.handle),
      shutdown([&window](DWORD exitCode) { onShutdownCommandEnded(window, exitCode); }) {}

std::unique_ptr<EditionState> makeFullEdition(MainWindow& window) { return std::make_unique<FullEdition>(window); }

void answerBrowser(MainWindow& window) {
    FullEdition& edition = fullEdition(window);
    fullRequestHandler(window.server->operations(), edition.operations, edition.requests);
    timeWaitingAnswers(window);
}

void takePcNames(MainWindow& window, const PcNames& names) { fullEdition(window).requests.pc = names; }

void forgetLeavingBrowser(MainWindow& window) {
    forgetFullClient(fullEdition(window).requests, window.server->getCurrentClient());
}

void answerWaitingPresses(MainWindow& window) {
    FullEdition& edition = fullEdition(window);
    edition.timerDueMs.reset();  // it has run out
    answerDue(window, nowMs());
    timeWaitingAnswers(window);
}

void showPasswordHint(MainWindow& window) {
    POINT pointer{};
    GetCursorPos(&pointer);
    // Always the default password, whatever the box holds now.
    fullEdition(window).passwordHint.show(pointer.x, pointer.y, concatText({"默认关机密码:", DefaultShutdownPassword}),
                                          window.dpi);
}

void takeTypedPassword(MainWindow& window) {
    fullEdition(window).requests.password = controlText(window, ControlId::编辑框1);
}

void listSongWindows(MainWindow& window) {
    HWND list = window.control(ControlId::列表框1);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (std::int32_t handle : listTopLevelWindows()) {
        if (handle == static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(window.handle))) continue;  // not ourselves
        const std::optional<std::u16string> title = readWindowTitle(handle);
        if (!title || title->empty()) continue;
        const std::wstring text(title->begin(), title->end());
        const LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (index < 0) continue;
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(handle));
    }
    if (SendMessageW(list, LB_GETCOUNT, 0, 0) > 0) setControlVisible(window, ControlId::列表框1, true);
}

void takePickedSongWindow(MainWindow& window) {
    HWND list = window.control(ControlId::列表框1);
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    const std::int32_t handle = selected >= 0 && selected < count
                                    ? static_cast<std::int32_t>(SendMessageW(list, LB_GETITEMDATA, selected, 0))
                                    : -1;
    fullEdition(window).songWindow = handle;
    setControlText(window, ControlId::编辑框2, intToText(handle));  // the box shows the pick
    setControlVisible(window, ControlId::列表框1, false);
}

}  // namespace full
