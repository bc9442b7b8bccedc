/*
 * Builds the layout both editions start from: a 375-wide window, the frame's event handlers, the
 * tray and system menus, port 80 and the shared controls in creation order. What differs between
 * editions comes in through SharedControlPlaces. The shortcut table has two controls per player
 * command, ordered by each command's table place and placed at its column's x and its row's y.
 */
#include "win32/shared_controls.h"

#include <algorithm>
#include <tuple>

#include "core/player_commands.h"
#include "win32/tray_handler.h"
#include "win32/window_handlers.h"

namespace {

// Each column's label is 75 wide, so the label at 19 ends at 94 and leaves a 3-pixel gap before
// the button at 97. The second column repeats this 176 pixels further right.
constexpr int labelX[ShortcutTableColumns] = {19, 195};
constexpr int buttonX[ShortcutTableColumns] = {97, 273};

// The six chord labels and six disabled caption buttons of the shortcut table,
// each at its row's place, made row by row, left to right.
std::vector<ControlSpec> shortcutTableControls(const int (&rowY)[ShortcutTableRows]) {
    std::vector<const PlayerCommand*> byPlace;
    for (const PlayerCommand& command : PlayerCommands) byPlace.push_back(&command);
    // Compares row first, then column, so (row 0, column 1) comes before (row 1, column 0). The
    // table is made in reading order whatever order PlayerCommands lists it in.
    const auto readingOrder = [](const PlayerCommand* command) {
        return std::tie(command->windowPlace.row, command->windowPlace.column);
    };
    std::sort(byPlace.begin(), byPlace.end(),
              [&](const PlayerCommand* a, const PlayerCommand* b) { return readingOrder(a) < readingOrder(b); });
    std::vector<ControlSpec> controls;
    for (const PlayerCommand* command : byPlace) {
        const ShortcutTablePlace& place = command->windowPlace;
        // place.row must be below ShortcutTableRows and place.column below ShortcutTableColumns,
        // since both index fixed arrays with no check.
        const int y = rowY[place.row];
        ControlSpec label{place.chordLabel, ControlKind::Label, true, labelX[place.column], y, 75, 23,
                          command->chordText};
        label.font = FontKind::C;
        controls.push_back(label);
        // Captions only: the user copies these chords into the player.
        ControlSpec button{place.captionButton, ControlKind::PushButton, true, buttonX[place.column], y, 65, 23,
                           command->label};
        button.font = FontKind::B;
        // Disabled and given no onClick, so pressing it runs nothing.
        button.disabled = true;
        controls.push_back(button);
    }
    return controls;
}

}  // namespace

WindowLayout sharedLayout(const wchar_t* programName, int outerHeight, const SharedControlPlaces& places) {
    using K = ControlKind;
    WindowLayout layout{programName, 375, outerHeight, {}};
    layout.onCreated = startUpHandler;
    layout.onPositionChanged = minimiseHandler;
    layout.onTrayEvent = trayHandler;
    layout.onListenFailed = reportUnreachable;
    layout.onListeningChanged = showWhetherServed;
    layout.onShownOrActivated = lookAgainWhenShown;
    layout.onAnotherCopyStarted = bringForward;
    // A tray item's identifier is its place in this list, from 1, so reordering changes which
    // handler a choice runs. The first item is grayed unless pageIsServed agrees, the show-window
    // item is the default, and the chords-only item is checked while chordsOnly holds.
    layout.trayMenu = {
        {"打开控制页面", testHandler, false, pageIsServed},
        {"扫码打开", showQrCode},
        {"显示窗口", showFromTray, true},
        {"只发送快捷键", switchChordsOnly, false, nullptr, chordsOnly},
        {"退出", exitHandler},
    };
    layout.systemMenu = {{"扫码打开", showQrCode}, {"只发送快捷键", switchChordsOnly, chordsOnly}};
    layout.port = 80;

    std::vector<ControlSpec>& controls = layout.controls;

    // Spans x 5 to 365 of the 375-wide window; its height is the edition's.
    ControlSpec group{ControlId::分组框1, K::GroupBox, false, 5, 2, 360, places.groupHeight, "快捷键设置"};
    group.font = FontKind::A;
    group.align = Align::Centre;
    controls.push_back(group);

    for (const ControlSpec& row : shortcutTableControls(places.rowY)) controls.push_back(row);

    ControlSpec test{ControlId::按钮1, K::PushButton, true, places.testButton.x, places.testButton.y, 60, 23, "测试"};
    test.font = FontKind::B;
    test.onClick = testHandler;
    controls.push_back(test);

    ControlSpec exit{ControlId::按钮2, K::PushButton, true, places.exitButton.x, places.exitButton.y, 60, 23,
                     places.exitCaption};
    // No font is set, so it keeps the spec's default; its caption is the edition's.
    exit.onClick = exitHandler;
    controls.push_back(exit);

    ControlSpec hint{ControlId::透明标签7, K::Label, false, places.hint.x, places.hint.y, 300, 23,
                     "请将播放器全局快捷键对照上表设置"};
    hint.font = FontKind::A;
    hint.align = Align::Centre;
    hint.textColour = Red;
    controls.push_back(hint);

    // Its text comes from what presses send (PlayerKeys).
    ControlSpec pressWays{ControlId::透明标签10, K::Label, false, places.pressWays.x, places.pressWays.y, 360, 23, ""};
    pressWays.font = FontKind::B;
    pressWays.align = Align::Centre;
    controls.push_back(pressWays);

    ControlSpec addressCaption{ControlId::透明标签8, K::Label, false, places.addressCaption.x, places.addressCaption.y,
                               95, 23, places.addressCaptionText};
    addressCaption.font = FontKind::B;
    addressCaption.align = Align::Right;
    addressCaption.textColour = Red;
    controls.push_back(addressCaption);

    controls.push_back({ControlId::超级链接框1, K::HyperLink, false, places.addressLink.x, places.addressLink.y, 96, 23, ""});

    ControlSpec author{ControlId::透明标签9, K::Label, false, places.author.x, places.author.y, 80, 20, "By:Ostrevan"};
    author.textColour = Red;
    controls.push_back(author);
    return layout;
}
