// The tray icon and the control skin on a window of this test's own.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win32/control_skin.h"
#include "win32/host_address.h"
#include "win32/program_icons.h"
#include "win32/scoped.h"
#include "win32/tray_icon.h"
#include "win32/window_class.h"
#include "core/program_icon.h"

namespace {

struct NotifyCall {
    unsigned long message;
    NOTIFYICONDATAW data;
};
std::vector<NotifyCall> notifyCalls;

BOOL recordNotify(DWORD message, NOTIFYICONDATAW* data) {
    notifyCalls.push_back({message, *data});
    return TRUE;
}

// A plain top-level window of this thread, destroyed with the fixture.
class OwnWindow : public ::testing::Test {
protected:
    HWND window = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ~OwnWindow() override { DestroyWindow(window); }
};

class TrayIconTest : public OwnWindow {
protected:
    void SetUp() override { notifyCalls.clear(); }
};

TEST_F(TrayIconTest, AddsOnceThenReplacesAndRemovesOnDestruction) {
    {
        TrayIcon tray(window, recordNotify);
        tray.set({});  // nothing shown, nothing to remove
        EXPECT_TRUE(notifyCalls.empty());
        tray.set(programIcon(16));
        tray.set(programIcon(16));
        EXPECT_TRUE(tray.isShown());
    }
    ASSERT_EQ(notifyCalls.size(), 3u);
    EXPECT_EQ(notifyCalls[0].message, static_cast<unsigned long>(NIM_ADD));
    EXPECT_EQ(notifyCalls[1].message, static_cast<unsigned long>(NIM_MODIFY));
    EXPECT_EQ(notifyCalls[2].message, static_cast<unsigned long>(NIM_DELETE));
    for (const NotifyCall& call : notifyCalls) {
        EXPECT_EQ(call.data.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));  // the first form
        EXPECT_EQ(call.data.hWnd, window);
        EXPECT_EQ(call.data.uID, 100u);
        EXPECT_EQ(call.data.szTip[0], L'\0');
    }
    EXPECT_EQ(notifyCalls[0].data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(notifyCalls[0].data.uCallbackMessage, 0x8064u);
    EXPECT_TRUE(notifyCalls[0].data.hIcon);
}

TEST_F(TrayIconTest, NoIconRemovesTheOneShown) {
    TrayIcon tray(window, recordNotify);
    tray.set(programIcon(16));
    tray.set(programIcon(0));  // a side no icon is made at
    EXPECT_FALSE(tray.isShown());
    ASSERT_EQ(notifyCalls.size(), 2u);
    EXPECT_EQ(notifyCalls[1].message, static_cast<unsigned long>(NIM_DELETE));
}

TEST_F(TrayIconTest, ANewTipKeepsTheIconShownAndWaitsForOneThatIsNot) {
    TrayIcon tray(window, recordNotify);
    tray.setTip("before any icon");
    EXPECT_TRUE(notifyCalls.empty()) << "no icon shown, nothing to tip";
    tray.show();
    tray.setTip("second");
    ASSERT_EQ(notifyCalls.size(), 2u);
    EXPECT_EQ(notifyCalls[0].message, static_cast<unsigned long>(NIM_ADD));
    EXPECT_EQ(std::wstring(notifyCalls[0].data.szTip), L"before any icon") << "the icon shows with the tip set before";
    EXPECT_EQ(notifyCalls[1].message, static_cast<unsigned long>(NIM_MODIFY));
    EXPECT_EQ(std::wstring(notifyCalls[1].data.szTip), L"second");
    EXPECT_EQ(notifyCalls[1].data.hIcon, notifyCalls[0].data.hIcon);
    EXPECT_EQ(notifyCalls[1].data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
}

TEST_F(TrayIconTest, AWarningBalloonComesFromTheIconShownWithItsTitleAndText) {
    TrayIcon tray(window, recordNotify);
    EXPECT_FALSE(tray.showBalloon("title", "text")) << "no icon, no balloon";
    EXPECT_TRUE(notifyCalls.empty());
    tray.set(programIcon(16));
    EXPECT_TRUE(tray.showBalloon("\xB5\xE7\xC4\xD4", std::string(300, 'x')));  // GBK 电脑; a text longer than the field
    ASSERT_EQ(notifyCalls.size(), 2u);
    const NOTIFYICONDATAW& balloon = notifyCalls[1].data;
    EXPECT_EQ(notifyCalls[1].message, static_cast<unsigned long>(NIM_MODIFY));
    EXPECT_EQ(balloon.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V2_SIZE));  // balloons came with the second form
    EXPECT_EQ(balloon.uID, 100u);
    EXPECT_EQ(balloon.uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_EQ(balloon.dwInfoFlags, static_cast<DWORD>(NIIF_WARNING));
    EXPECT_EQ(std::wstring(balloon.szInfoTitle), L"电脑");
    EXPECT_EQ(std::wstring(balloon.szInfo), std::wstring(255, L'x'));
}

int refusedAdds = 0;  // how many more NIM_ADDs the shell refuses

BOOL refusingNotify(DWORD message, NOTIFYICONDATAW* data) {
    notifyCalls.push_back({message, *data});
    if (message != NIM_ADD || refusedAdds == 0) return TRUE;
    --refusedAdds;
    return FALSE;
}

std::vector<unsigned long> notifyMessages() {
    std::vector<unsigned long> messages;
    for (const NotifyCall& call : notifyCalls) messages.push_back(call.message);
    return messages;
}

// Runs the window's messages, the tray's retry timer to the tray, until the
// condition holds or ten seconds pass.
bool runTrayUntil(TrayIcon& tray, const std::function<bool()>& condition) {
    const DWORD deadline = GetTickCount() + 10000;
    while (!condition()) {
        if (GetTickCount() > deadline) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_TIMER && message.wParam == TrayRetryTimer) tray.onRetryTimer();
            else DispatchMessageW(&message);
        }
        Sleep(10);
    }
    return true;
}

TEST_F(TrayIconTest, AnAddTheShellRefusesIsTriedAgainUntilItSucceedsWithTheLatestIconAndTip) {
    refusedAdds = 2;  // the shell is not up yet
    TrayIcon tray(window, refusingNotify);
    tray.set(programIcon(16), "first");
    EXPECT_TRUE(tray.isShown());
    EXPECT_FALSE(tray.isAdded());
    tray.set(programIcon(16), "second");  // no modify of an icon the shell lacks: another add
    ASSERT_TRUE(runTrayUntil(tray, [&] { return tray.isAdded(); })) << "never tried again";
    const auto add = static_cast<unsigned long>(NIM_ADD);
    EXPECT_EQ(notifyMessages(), (std::vector<unsigned long>{add, add, add}));
    EXPECT_EQ(std::wstring(notifyCalls.back().data.szTip), L"second");
    EXPECT_TRUE(notifyCalls.back().data.hIcon);

    // Added: the timer stops, and the next change is a modify.
    notifyCalls.clear();
    const DWORD quietUntil = GetTickCount() + TrayRetryMs + 500;
    runTrayUntil(tray, [&] { return GetTickCount() > quietUntil; });
    EXPECT_TRUE(notifyCalls.empty()) << "tried again after the shell took it";
    tray.set(programIcon(16), "third");
    EXPECT_EQ(notifyMessages(), std::vector<unsigned long>{static_cast<unsigned long>(NIM_MODIFY)});

    // Explorer started again: its new taskbar gets the icon, with the tip as it stands.
    notifyCalls.clear();
    tray.onTaskbarCreated();
    EXPECT_EQ(notifyMessages(), std::vector<unsigned long>{add});
    EXPECT_EQ(std::wstring(notifyCalls.back().data.szTip), L"third");
    EXPECT_TRUE(tray.isAdded());

    // Removed: a new taskbar gets nothing.
    tray.set({});
    notifyCalls.clear();
    tray.onTaskbarCreated();
    EXPECT_TRUE(notifyCalls.empty());
}

TEST_F(TrayIconTest, TheTipIsCutBetweenTwoCharacters) {
    TrayIcon tray(window, recordNotify);
    // 61 bytes of ASCII, then 简 (BC F2): the 62-byte field would keep half of it.
    tray.set(programIcon(16), std::string(61, 'a') + "\xBC\xF2");
    ASSERT_EQ(notifyCalls.size(), 1u);
    EXPECT_EQ(std::wstring(notifyCalls[0].data.szTip), std::wstring(61, L'a'));
}

// The program's icon at each side the window and the notification area ask
// for: that many pixels, the painter's colours, opaque.
TEST(ProgramIcon, IsPaintedAtTheSideAsked) {
    for (int side : ProgramIconSides) {
        SCOPED_TRACE(side);
        const ScopedIcon icon = programIcon(side);
        ASSERT_TRUE(icon);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon.get(), &info));
        const ScopedBitmap colour(info.hbmColor), mask(info.hbmMask);
        BITMAP bitmap{};
        GetObjectW(colour.get(), sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, side);
        EXPECT_EQ(bitmap.bmHeight, side);
        // Drawn on black, the icon shows the painter's pixels (its alpha is opaque).
        const ScopedMemoryDc dc(CreateCompatibleDC(nullptr));
        BITMAPINFO canvasInfo{};
        canvasInfo.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        const ScopedBitmap canvas(CreateDIBSection(dc.get(), &canvasInfo, DIB_RGB_COLORS, &bits, nullptr, 0));
        const HGDIOBJ previous = SelectObject(dc.get(), canvas.get());
        std::memset(bits, 0, static_cast<std::size_t>(side) * side * 4);
        DrawIconEx(dc.get(), 0, 0, icon.get(), side, side, 0, nullptr, DI_NORMAL);
        GdiFlush();
        SelectObject(dc.get(), previous);
        const std::vector<std::uint8_t> painted = paintProgramIcon(side);
        const auto* drawn = static_cast<const std::uint8_t*>(bits);
        for (std::size_t at : {std::size_t(0), painted.size() / 2, painted.size() - 4})
            for (std::size_t channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(drawn[at + channel], painted[at + channel], 1) << at;
    }
}

LONG_PTR procedureOf(HWND window) { return GetWindowLongPtrW(window, GWLP_WNDPROC); }

HWND child(HWND parent, const wchar_t* className, DWORD style) {
    return CreateWindowExW(0, className, L"x", WS_CHILD | WS_VISIBLE | style, 0, 0, 60, 23, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

TEST_F(OwnWindow, SkinCoversTheListedKindsNowAndLaterAndGivesTheirProceduresBack) {
    HWND push = child(window, L"BUTTON", BS_PUSHBUTTON);
    HWND group = child(window, L"BUTTON", BS_GROUPBOX);
    HWND pushLikeCheck = child(window, L"BUTTON", BS_AUTOCHECKBOX | BS_PUSHLIKE);
    HWND edit = child(window, L"EDIT", 0);
    HWND label = child(window, L"STATIC", 0);
    HWND list = child(window, L"LISTBOX", 0);
    const LONG_PTR pushBefore = procedureOf(push), groupBefore = procedureOf(group), editBefore = procedureOf(edit);
    const LONG_PTR labelBefore = procedureOf(label), listBefore = procedureOf(list);
    const LONG_PTR pushLikeBefore = procedureOf(pushLikeCheck);

    std::unique_ptr<ControlSkin> skin;
    enableControlSkin(skin, 3);
    EXPECT_NE(procedureOf(push), pushBefore);
    EXPECT_NE(procedureOf(group), groupBefore);
    EXPECT_NE(procedureOf(edit), editBefore);
    EXPECT_EQ(procedureOf(label), labelBefore);  // labels and list boxes keep their own look
    EXPECT_EQ(procedureOf(list), listBefore);
    EXPECT_EQ(procedureOf(pushLikeCheck), pushLikeBefore);

    HWND later = child(window, L"BUTTON", BS_AUTORADIOBUTTON);  // skinned as it is created
    const LONG_PTR skinnedProcedure = procedureOf(push);
    EXPECT_EQ(procedureOf(later), skinnedProcedure);

    enableControlSkin(skin, 0);
    EXPECT_EQ(procedureOf(push), pushBefore);
    EXPECT_EQ(procedureOf(group), groupBefore);
    EXPECT_EQ(procedureOf(edit), editBefore);
    EXPECT_NE(procedureOf(later), skinnedProcedure);
    HWND afterOff = child(window, L"BUTTON", BS_PUSHBUTTON);
    EXPECT_EQ(procedureOf(afterOff), pushBefore);  // the creation hook is gone too
}

TEST(HostIPv4Address, ResolvesDottedNamesAndGivesEmptyForOverlongOnes) {
    EXPECT_EQ(hostIPv4Address("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(hostIPv4Address(std::string(5000, 'x')), "");
}

}  // namespace

// A class is registered once and used by every window of its kind after;
// one the system refuses gives no name, and GetLastError says why.
TEST(WindowClass, ASecondRegistrationGivesTheSameClassAndARefusedOneNone) {
    const wchar_t* name = L"HotkeyRelayTestClass";
    EXPECT_EQ(registerWindowClass(name, DefWindowProcW, ClassLook::Plain), name);
    EXPECT_EQ(registerWindowClass(name, DefWindowProcW, ClassLook::Dialog), name);
    EXPECT_TRUE(ScopedWindow(CreateWindowExW(0, name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                             GetModuleHandleW(nullptr), nullptr)));

    SetLastError(0);
    EXPECT_EQ(registerWindowClass(L"HotkeyRelayRefusedClass", DefWindowProcW, ClassLook::Plain, -1), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
