#include "win32/full/full_edition.h"

#include <windows.h>

#include "core/text_conversions.h"
#include "core/tray_icon_image.h"
#include "full/song_title.h"
#include "win32/chord.h"
#include "win32/full/window_titles.h"
#include "win32/main_window.h"
#include "win32/request_blocks.h"
#include "win32/host_address.h"
#include "win32/address_display.h"
#include "win32/site_icon_images.h"

namespace {

FullEdition& fullEdition(MainWindow& window) { return editionState<FullEdition>(window); }

Text songTitleHtml(const FullEdition& edition) {
    const std::optional<std::u16string> title = readWindowTitle(edition.songWindow);
    return title ? titleForPage(*title, gbkCharacter) : Text();
}

// Each waiting press has a window timer of its own; the numbers go round.
unsigned nextFreeTimer(FullEdition& edition) {
    do {
        edition.lastTimer = edition.lastTimer % 0xFFFF + 1;
    } while (edition.answersAfterPause.count(edition.lastTimer));
    return edition.lastTimer;
}

void startPauseBeforeAnswer(MainWindow& window, const Text& client) {
    FullEdition& edition = fullEdition(window);
    const unsigned timer = nextFreeTimer(edition);
    if (!SetTimer(window.handle, timer, PauseAfterChordMs, nullptr)) {
        answerPressAfterPause(window.server->operations(), client);  // no timer to wait with: answer now
        return;
    }
    edition.answersAfterPause.emplace(timer, client);
}

FullEditionOperations editionOperations(MainWindow& window) {
    FullEditionOperations operations;
    operations.synthesizeChord = synthesizeChord;
    operations.songTitleHtml = [&window] { return songTitleHtml(fullEdition(window)); };
    operations.answerAfterPause = [&window](const Text& client) { startPauseBeforeAnswer(window, client); };
    operations.nowMs = [] { return static_cast<std::uint64_t>(GetTickCount64()); };
    operations.startShutdown = [&window] { return fullEdition(window).shutdown.start(); };
    return operations;
}

// The shutdown command has ended. With success the PC is shutting down and the
// program ends; otherwise the PC stays on, and the tray says so, since the
// phone was told the shutdown had started.
void shutdownCommandEnded(MainWindow& window, DWORD exitCode) {
    if (exitCode == 0) {
        requestExit(window, 0);
        return;
    }
    if (!window.tray->isShown())
        window.tray->set(trayIconImage(), window.addresses ? window.addresses->trayTip() : Text());
    window.tray->showBalloon("电脑未能关机",
                             concatText({"关机命令失败（错误代码 ", intToText(static_cast<std::int32_t>(exitCode)),
                                         "），电脑没有关机。"}));
}

}  // namespace

FullEdition::FullEdition(MainWindow& window)
    : requests(systemMemoryBlocks(), programSiteIconImages()),
      operations(editionOperations(window)),
      passwordHint(window.handle),
      shutdown([&window](DWORD exitCode) { shutdownCommandEnded(window, exitCode); }) {
    requests.pc = thisPcNames();
}

std::unique_ptr<EditionState> makeFullEdition(MainWindow& window) { return std::make_unique<FullEdition>(window); }

void answerBrowser(MainWindow& window) {
    FullEdition& edition = fullEdition(window);
    fullRequestHandler(window.server->operations(), edition.operations, edition.requests);
}

void forgetLeavingBrowser(MainWindow& window) {
    FullEdition& edition = fullEdition(window);
    const Text client = window.server->getCurrentClient();
    forgetFullClient(edition.requests, client);
    // A press whose browser has gone (it cancelled the navigation for a newer
    // tap) has no one to answer; its address must not reach a later connection.
    for (auto waiting = edition.answersAfterPause.begin(); waiting != edition.answersAfterPause.end();) {
        if (waiting->second != client) {
            ++waiting;
            continue;
        }
        KillTimer(window.handle, waiting->first);
        waiting = edition.answersAfterPause.erase(waiting);
    }
}

void endPauseAfterPress(MainWindow& window, unsigned timer) {
    KillTimer(window.handle, timer);
    FullEdition& edition = fullEdition(window);
    auto waiting = edition.answersAfterPause.find(timer);
    if (waiting == edition.answersAfterPause.end()) return;
    const Text client = std::move(waiting->second);
    edition.answersAfterPause.erase(waiting);
    answerPressAfterPause(window.server->operations(), client);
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
