/*
 * Describes the full edition's window: the layout shared with the other edition, the full
 * edition's handlers for the server and the timer, and its four extra controls. fullLayout builds
 * it once and hands out the same object each time. Each control handler reaches a function of
 * full_edition through onEditionControl.
 */
#include "win32/full/full_layout.h"

#include "win32/full/full_edition.h"
#include "win32/main_window.h"
#include "win32/shared_controls.h"

namespace full {

namespace {

WindowLayout buildFullLayout() {
    using K = ControlKind;
    WindowLayout layout = sharedLayout(L"hotkey_relay", 316, {
        .groupHeight = 206,
        .rowY = {29, 62, 96},
        .testButton = {22, 130},   // 按钮1
        .exitButton = {109, 130},  // 按钮2
        .exitCaption = "退出",
        .hint = {35, 214},            // 透明标签7
        .pressWays = {5, 235},        // 透明标签10
        .addressCaption = {57, 260},  // 透明标签8
        .addressLink = {148, 260},    // 超级链接框1
        .author = {253, 260},         // 透明标签9
        .addressCaptionText = "控制页面地址：",
    });
    layout.editionName = "完整版";
    layout.otherProgramName = L"hotkey_relay_lite";
    layout.otherEditionName = "简易版";
    layout.makeEdition = makeFullEdition;
    layout.onDataArrival = answerBrowser;
    layout.onClientLeave = forgetLeavingBrowser;
    layout.onTimer = answerWaiting;
    auto& controls = layout.controls;

    // A caption for the password box beside it.
    ControlSpec passwordCaption{ControlId::按钮3, K::PushButton, true, 195, 130, 60, 23, "关机密码"};
    // Disabled, the button takes no clicks and stands only as a caption.
    passwordCaption.disabled = true;
    controls.push_back(passwordCaption);

    ControlSpec password{ControlId::编辑框1, K::PasswordEdit, true, 276, 129, 70, 23, DefaultShutdownPassword};
    password.font = FontKind::D;
    // At most 4 characters, which takeTypedPassword copies into the request state whenever the
    // text changes.
    password.textLimit = 4;
    password.onLeftButtonUp = onEditionControl<showPasswordHint>;
    password.onTextChanged = onEditionControl<takeTypedPassword>;
    controls.push_back(password);

    ControlSpec pick{ControlId::按钮4, K::PushButton, true, 78, 173, 60, 23, "获取歌名"};
    pick.onClick = onEditionControl<listSongWindows>;
    controls.push_back(pick);

    // Only a pick in the list writes the chosen window's handle here.
    ControlSpec handle{ControlId::编辑框2, K::ReadOnlyEdit, true, 184, 173, 100, 23, ""};
    handle.font = FontKind::D;
    // Disabled as well as read-only, so nothing typed can change the picked handle.
    handle.disabled = true;
    controls.push_back(handle);

    // Last, so that when shown it covers the table, 按钮3 and 编辑框1.
    ControlSpec titles{ControlId::列表框1, K::ListBox, true, 4, 17, 350, 150, ""};
    // Hidden until 按钮4 lists the song windows. A double-click takes the pick, and onDismiss closes
    // the list.
    titles.hidden = true;
    titles.onItemDoubleClick = onEditionControl<takePickedSongWindow>;
    titles.onDismiss = onEditionControl<closeSongWindowList>;
    controls.push_back(titles);
    return layout;
}

}  // namespace

const WindowLayout& fullLayout() {
    // A function-local static: it is built on the first call, initialised only once even if
    // threads race to it, and lives until the program ends.
    static const WindowLayout layout = buildFullLayout();
    return layout;
}

}  // namespace full
