// The full edition's window seen from outside: its layout, the password box
// and its hint, the song-title picker and a press that waits on the picked
// window, the shutdown command's outcomes; and the title reads the page uses.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/control_ids.h"
#include "win32/full/window_titles.h"
#include "win32/main_window_messages.h"
#include "win32/tray_icon.h"
#include "expected_layout.h"
#include "program_under_test.h"

namespace {

using full::gbkCharacter;
using full::listTopLevelWindows;
using full::readWindowTitle;

std::wstring programPath() { return environmentPath("RELAY_FULL_EXE"); }

std::wstring listItem(HWND list, int index) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, index, 0);
    if (length < 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Visible, titled top-level windows of this test, on a thread of their own
// that keeps answering messages.
class TitledWindows {
public:
    explicit TitledWindows(std::vector<std::wstring> titles, DWORD extendedStyle = 0) {
        thread_ = std::thread([this, titles, extendedStyle] {
            for (const auto& title : titles)
                windows_.push_back(CreateWindowExW(extendedStyle, L"STATIC", title.c_str(), WS_OVERLAPPED | WS_VISIBLE, 10, 10,
                                                   120, 40, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
            threadId_ = GetCurrentThreadId();
            ready_ = true;
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            for (HWND window : windows_) DestroyWindow(window);
        });
        while (!ready_) Sleep(5);
    }
    ~TitledWindows() {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND operator[](std::size_t i) const { return windows_[i]; }

private:
    std::thread thread_;
    std::vector<HWND> windows_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<bool> ready_{false};
};

std::int32_t handleOf(HWND window) { return static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(window)); }

class FullWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(programPath().empty()) << "RELAY_FULL_EXE names the program"; }
};

TEST_F(FullWindowTest, ShowsTheSharedControlsAndItsExtras) {
    ProgramUnderTest program(programPath());
    HWND window = program.mainWindow();
    ASSERT_TRUE(window);
    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, fullOuterSize.cx);
    EXPECT_EQ(outer.bottom - outer.top, fullOuterSize.cy);

    for (const ExpectedControl& expected : fullControls) expectControlAsListed(program, expected);
    HWND password = program.control(identifier(ControlId::编辑框1));
    EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), L'*');
    EXPECT_EQ(SendMessageW(password, EM_GETLIMITTEXT, 0, 0), 4);
    EXPECT_TRUE(GetWindowLongW(program.control(identifier(ControlId::编辑框2)), GWL_STYLE) & ES_READONLY);
}

TEST_F(FullWindowTest, PasswordBoxTakesFourCharactersAndShowsTheHintAtThePointer) {
    ProgramUnderTest program(programPath());
    ASSERT_TRUE(program.mainWindow());
    HWND password = program.control(identifier(ControlId::编辑框1));
    SendMessageW(password, EM_SETSEL, 0, -1);
    for (wchar_t typed : std::wstring(L"12345")) SendMessageW(password, WM_CHAR, typed, 0);
    EXPECT_EQ(textOf(password), L"1234");  // the fifth is refused

    auto visibleTips = [&] {
        std::vector<HWND> shown;
        for (HWND tip : topLevelWindows(L"tooltips_class32", program.processId()))
            if (IsWindowVisible(tip)) shown.push_back(tip);
        return shown;
    };
    // A release outside the box (the box holds the mouse while it is down) is not over it.
    PostMessageW(password, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-50), 5));
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(visibleTips().empty());

    SetCursorPos(700, 420);
    PostMessageW(password, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    HWND balloon = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const auto shown = visibleTips();
        balloon = shown.empty() ? nullptr : shown.front();
        return balloon != nullptr;
    }));
    EXPECT_TRUE(GetWindowLongW(balloon, GWL_STYLE) & TTS_BALLOON);
    // The hint names the default password, whatever the box holds now.
    EXPECT_EQ(textOf(balloon), L"默认关机密码:7395");
    RECT where;
    GetWindowRect(balloon, &where);
    EXPECT_LE(std::abs(where.left - 700) + std::abs(where.top - 420), 400) << "shown near the pointer";
    EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(balloon); }, 6000)) << "hides itself after its display time";
}

// The answer to one request on port 80, read until the program closes the
// connection (10 s at the most).
std::string exchange(const std::string& request) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    std::string answer;
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const DWORD timeoutMs = 10000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(client, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
        char buffer[4096];
        for (int got; (got = recv(client, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
    }
    closesocket(client);
    WSACleanup();
    return answer;
}

// The page's form posted with this body, as the page posts it.
std::string formPost(const std::string& body) {
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The page's shutdown with the default password.
std::string shutdownRequest() { return formPost("run_s=%B9%D8%BB%FA&psw_s=7395"); }

TEST_F(FullWindowTest, PickerListsOtherProgramsTitledWindowsAndADoubleClickTakesOneThatPressesWaitOn) {
    TitledWindows titled({L"第一首 - Song A", L"Same title", L"Same title"});
    TitledWindows palette({L"Floating palette"}, WS_EX_TOOLWINDOW);
    ProgramUnderTest program(programPath());
    ASSERT_TRUE(program.mainWindow());
    HWND list = program.control(identifier(ControlId::列表框1));
    HWND handleBox = program.control(identifier(ControlId::编辑框2));
    // The password hint's balloon is up, titled with its text, while the list is filled.
    PostMessageW(program.control(identifier(ControlId::编辑框1)), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(waitFor([&] {
        for (HWND tip : topLevelWindows(L"tooltips_class32", program.processId()))
            if (IsWindowVisible(tip) && textOf(tip) == L"默认关机密码:7395") return true;
        return false;
    }));

    PostMessageW(program.control(identifier(ControlId::按钮4)), BM_CLICK, 0, 0);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(list) != FALSE; }));
    std::vector<std::pair<std::wstring, std::int32_t>> items;
    for (int i = 0, count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); i < count; ++i)
        items.emplace_back(listItem(list, i), static_cast<std::int32_t>(SendMessageW(list, LB_GETITEMDATA, i, 0)));
    auto find = [&](HWND window) {
        return std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.second == handleOf(window); });
    };
    ASSERT_NE(find(titled[0]), items.end());
    EXPECT_EQ(find(titled[0])->first, L"第一首 - Song A");
    ASSERT_NE(find(titled[1]), items.end());  // two windows of one title: two items, own handles
    ASSERT_NE(find(titled[2]), items.end());
    // Nothing a user would not pick: not the program's own window, no tool window.
    EXPECT_EQ(find(program.mainWindow()), items.end());
    EXPECT_EQ(find(palette[0]), items.end());
    for (const auto& item : items) {
        EXPECT_FALSE(item.first.empty());
        EXPECT_NE(item.first, L"默认关机密码:7395");
        const HWND listed = reinterpret_cast<HWND>(static_cast<INT_PTR>(item.second));
        EXPECT_FALSE(GetWindowLongW(listed, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) << item.first;
    }

    const int picked = static_cast<int>(find(titled[0]) - items.begin());
    SendMessageW(list, LB_SETCURSEL, picked, 0);
    PostMessageW(program.mainWindow(), WM_COMMAND, MAKEWPARAM(identifier(ControlId::列表框1), LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list));
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(list); }));
    EXPECT_EQ(textOf(handleBox), std::to_wstring(handleOf(titled[0])));

    // 下一首 waits for the picked window's title to change; this one keeps its
    // title, so the answer comes at the press's bound, 1,000 ms after the chord.
    const ULONGLONG pressed = GetTickCount64();
    const std::string answer = exchange(formPost("run_s=%CF%C2%D2%BB%CA%D7&psw_s="));
    const ULONGLONG waitedMs = GetTickCount64() - pressed;
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.0 303 See Other") << "the press is never answered";
    EXPECT_GE(waitedMs, 900u) << "answered without waiting for the picked window's title";
    EXPECT_LT(waitedMs, 3000u) << "answered long past its bound";

    // With nothing selected a double-click writes -1.
    PostMessageW(program.control(identifier(ControlId::按钮4)), BM_CLICK, 0, 0);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(list) != FALSE; }));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    PostMessageW(program.mainWindow(), WM_COMMAND, MAKEWPARAM(identifier(ControlId::列表框1), LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list));
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(list); }));
    EXPECT_EQ(textOf(handleBox), L"-1");
}

// The list covers the table, 测试 and the password box while it is open: it
// closes without a pick on Esc, a second click of 获取歌名 or the window
// minimised, and whatever it covered clicks as it shows again; Enter picks.
TEST_F(FullWindowTest, PickerListClosesWithoutAPickOnEscASecondClickAndMinimisingAndEnterPicks) {
    TitledWindows titled({L"Song - Artist"});
    ProgramUnderTest program(programPath());
    ASSERT_TRUE(program.mainWindow());
    HWND window = program.mainWindow();
    HWND list = program.control(identifier(ControlId::列表框1));
    HWND pick = program.control(identifier(ControlId::按钮4));
    HWND test = program.control(identifier(ControlId::按钮1));
    HWND handleBox = program.control(identifier(ControlId::编辑框2));
    const auto open = [&] {
        PostMessageW(pick, BM_CLICK, 0, 0);
        return waitFor([&] { return IsWindowVisible(list) != FALSE; });
    };
    const auto closed = [&] { return waitFor([&] { return !IsWindowVisible(list); }); };
    // What a click at the centre of 测试 lands on.
    const auto underTestsCentre = [&] {
        RECT rect;
        GetWindowRect(test, &rect);
        return WindowFromPoint(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    };

    ASSERT_TRUE(open());
    EXPECT_EQ(underTestsCentre(), list) << "the list lies over what it covers";
    PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(closed()) << "Esc";
    EXPECT_EQ(underTestsCentre(), test);

    ASSERT_TRUE(open());
    PostMessageW(pick, BM_CLICK, 0, 0);
    ASSERT_TRUE(closed()) << "a second click of 获取歌名";

    ASSERT_TRUE(open());
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window); }));
    EXPECT_FALSE(IsWindowVisible(list)) << "minimised";
    PostMessageW(window, TrayCallbackMessage, TrayIconIdentifier, WM_LBUTTONUP);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(window) && !IsIconic(window); }));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_TRUE(waitFor([&] { return underTestsCentre() == test; })) << "测试 clicks as it shows after the restore";
    EXPECT_EQ(textOf(handleBox), L"") << "nothing was picked";

    ASSERT_TRUE(open());
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    int song = -1;
    for (int i = 0; i < count; ++i)
        if (SendMessageW(list, LB_GETITEMDATA, i, 0) == handleOf(titled[0])) song = i;
    ASSERT_GE(song, 0);
    SendMessageW(list, LB_SETCURSEL, song, 0);
    PostMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(closed()) << "Enter";
    EXPECT_EQ(textOf(handleBox), std::to_wstring(handleOf(titled[0])));
}

TEST_F(FullWindowTest, PickerWithNoTitledWindowSaysSoAtTheButton) {
    ProgramUnderTest program(programPath());
    ASSERT_TRUE(program.mainWindow());
    HWND list = program.control(identifier(ControlId::列表框1));
    PostMessageW(program.control(identifier(ControlId::按钮4)), BM_CLICK, 0, 0);
    EXPECT_TRUE(waitFor([&] {
        for (HWND tip : topLevelWindows(L"tooltips_class32", program.processId()))
            if (IsWindowVisible(tip) && textOf(tip).find(L"没有找到有标题的窗口") != std::wstring::npos) return true;
        return false;
    })) << "no balloon; the list holds " << SendMessageW(list, LB_GETCOUNT, 0, 0) << " windows";
    EXPECT_FALSE(IsWindowVisible(list));
}

// Picks the window in the program's picker list, as a double-click does.
bool pickSongWindow(const ProgramUnderTest& program, HWND window) {
    HWND list = program.control(identifier(ControlId::列表框1));
    PostMessageW(program.control(identifier(ControlId::按钮4)), BM_CLICK, 0, 0);
    if (!waitFor([&] { return IsWindowVisible(list) != FALSE; })) return false;
    for (int i = 0, count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); i < count; ++i)
        if (SendMessageW(list, LB_GETITEMDATA, i, 0) == handleOf(window)) SendMessageW(list, LB_SETCURSEL, i, 0);
    PostMessageW(program.mainWindow(), WM_COMMAND, MAKEWPARAM(identifier(ControlId::列表框1), LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list));
    return waitFor([&] { return textOf(program.control(identifier(ControlId::编辑框2))) == std::to_wstring(handleOf(window)); });
}

// Presses whose answers wait for the song are answered at their bound even
// while socket events keep coming (a browser's page requests, a flood): the
// system makes WM_TIMER only when the queue holds nothing else.
TEST_F(FullWindowTest, WaitingPressesAreAnsweredAtTheirBoundWhileConnectionsKeepComing) {
    TitledWindows titled({L"Song - Artist"});  // its title never changes: every press waits its whole bound
    ProgramUnderTest program(programPath());
    ASSERT_TRUE(program.mainWindow());
    ASSERT_TRUE(pickSongWindow(program, titled[0]));

    // Page requests back to back on a few connections at once for five seconds.
    std::atomic<int> churning{0}, pages{0};
    std::vector<std::thread> churn;
    for (int i = 0; i < 6; ++i)
        churn.emplace_back([&] {
            ++churning;
            const ULONGLONG end = GetTickCount64() + 5000;
            while (GetTickCount64() < end)
                if (exchange("GET / HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 200", 0) == 0) ++pages;
            --churning;
        });
    Sleep(300);
    constexpr int Presses = 30;
    std::vector<ULONGLONG> waitedMs(Presses);
    std::vector<std::string> answers(Presses);
    std::vector<std::thread> pressing;
    for (int i = 0; i < Presses; ++i)
        pressing.emplace_back([&, i] {
            const ULONGLONG sent = GetTickCount64();
            answers[i] = exchange(formPost("run_s=%CF%C2%D2%BB%CA%D7&psw_s="));
            waitedMs[i] = GetTickCount64() - sent;
        });
    for (std::thread& press : pressing) press.join();
    const bool stillChurning = churning > 0;
    for (std::thread& thread : churn) thread.join();
    EXPECT_TRUE(stillChurning) << "the page requests ended before the presses were answered";
    EXPECT_GT(pages.load(), 10);
    for (int i = 0; i < Presses; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i].substr(0, answers[i].find("\r\n")), "HTTP/1.0 303 See Other");
        EXPECT_GE(waitedMs[i], 900u);
        EXPECT_LT(waitedMs[i], 2500u) << "held back by the stream of socket events";
    }
}

// The words of the program's message box that holds these, or empty.
std::wstring shownBoxMessage(DWORD processId, const wchar_t* containing) {
    for (HWND box : topLevelWindows(L"#32770", processId)) {
        if (!IsWindowVisible(box)) continue;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (textOf(child).find(containing) != std::wstring::npos) return textOf(child);
    }
    return {};
}

TEST_F(FullWindowTest, WhenTheSimpleEditionHoldsThePortTheNoticeNamesItAndHowToSwitchAndGoesOnceItEnds) {
    const std::wstring lite = environmentPath("RELAY_LITE_EXE");
    ASSERT_FALSE(lite.empty()) << "RELAY_LITE_EXE names the other edition";
    ProgramUnderTest other(lite);
    ASSERT_TRUE(other.mainWindow());
    ProgramUnderTest program(programPath());
    ASSERT_TRUE(program.mainWindow());

    std::wstring message;
    ASSERT_TRUE(waitFor([&] { return !(message = shownBoxMessage(program.processId(), L"端口 80")).empty(); }));
    EXPECT_NE(message.find(L"正被本软件的简易版占用"), std::wstring::npos) << message;
    EXPECT_NE(message.find(L"要改用完整版"), std::wstring::npos) << "not named as this edition: " << message;
    EXPECT_NE(message.find(L"退出"), std::wstring::npos) << "no word on how to switch: " << message;
    EXPECT_EQ(message.find(L"其他程序"), std::wstring::npos) << message;
    HWND link = program.control(identifier(ControlId::超级链接框1));
    EXPECT_EQ(textOf(link), L"端口80被占用");

    PostMessageW(other.control(identifier(ControlId::按钮2)), BM_CLICK, 0, 0);  // the simple edition's 关闭
    DWORD exitCode = 1;
    ASSERT_TRUE(other.waitForExit(&exitCode));
    EXPECT_TRUE(waitFor([&] { return shownBoxMessage(program.processId(), L"端口 80").empty(); }, 10000))
        << "the notice stays after the port came free";
    EXPECT_TRUE(waitFor([&] { return textOf(link) != L"端口80被占用"; }));
    EXPECT_TRUE(IsWindowEnabled(program.control(identifier(ControlId::按钮1))));
}

// The system's shutdown command, replaced for one test by the recording
// stand-in ending with a chosen code; Wine's own command is put back after.
// Only under Wine: the system directory is the test prefix's.
class ShutdownStandIn {
public:
    explicit ShutdownStandIn(int exitCode) {
        wchar_t directory[MAX_PATH] = {};
        GetSystemDirectoryW(directory, MAX_PATH);
        command_ = std::wstring(directory) + L"\\shutdown.exe";
        saved_ = command_ + L".kept-by-test";
        const std::wstring standIn = environmentPath("FAKE_SHUTDOWN_EXE");
        installed_ = !standIn.empty() && MoveFileExW(command_.c_str(), saved_.c_str(), MOVEFILE_REPLACE_EXISTING) &&
                     CopyFileW(standIn.c_str(), command_.c_str(), FALSE);
        // Wine runs its builtin command even with another file in its place,
        // unless the prefix's registry says to load the file ("native").
        overrode_ = RegSetKeyValueW(HKEY_CURRENT_USER, OverridesKey, L"shutdown.exe", REG_SZ, L"native",
                                    sizeof L"native") == ERROR_SUCCESS;
        SetEnvironmentVariableW(L"SHUTDOWN_EXIT_CODE", std::to_wstring(exitCode).c_str());
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        log_ = std::wstring(folder) + L"shutdown-stand-in.log";
        DeleteFileW(log_.c_str());
        SetEnvironmentVariableW(L"SHUTDOWN_LOG", log_.c_str());
    }
    ~ShutdownStandIn() {
        SetEnvironmentVariableW(L"SHUTDOWN_EXIT_CODE", nullptr);
        SetEnvironmentVariableW(L"SHUTDOWN_LOG", nullptr);
        DeleteFileW(log_.c_str());
        if (overrode_) RegDeleteKeyValueW(HKEY_CURRENT_USER, OverridesKey, L"shutdown.exe");
        MoveFileExW(saved_.c_str(), command_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    ShutdownStandIn(const ShutdownStandIn&) = delete;
    ShutdownStandIn& operator=(const ShutdownStandIn&) = delete;

    bool installed() const { return installed_ && overrode_; }
    // Whether the program started the stand-in, not Wine's own command.
    bool ran() const { return GetFileAttributesW(log_.c_str()) != INVALID_FILE_ATTRIBUTES; }
    // From here on, ran() tells of a later start only.
    void forgetRuns() const { DeleteFileW(log_.c_str()); }
    static bool underWine() {
        return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    }

private:
    static constexpr wchar_t OverridesKey[] = L"Software\\Wine\\DllOverrides";
    std::wstring command_, saved_, log_;
    bool installed_ = false, overrode_ = false;
};

TEST_F(FullWindowTest, AShutdownCommandThatFailsLeavesTheProgramWithItsTrayIconAndOneThatSucceedsEndsIt) {
    if (!ShutdownStandIn::underWine()) GTEST_SKIP() << "replaces the system's shutdown command: only in a Wine prefix";
    {
        ShutdownStandIn standIn(1);
        ASSERT_TRUE(standIn.installed()) << "FAKE_SHUTDOWN_EXE names the stand-in";
        ProgramUnderTest program(programPath());
        ASSERT_TRUE(program.mainWindow());
        ASSERT_EQ(trayIconPixels(), 0);  // the window is open, not in the tray
        const std::string answer = exchange(shutdownRequest());
        ASSERT_TRUE(standIn.ran());
        EXPECT_NE(answer.find("\xB9\xD8\xBB\xFA\xCA\xA7\xB0\xDC"), std::string::npos)  // 关机失败
            << answer.substr(0, 300);
        // The PC stays on and so does the program; the icon comes up for the
        // balloon that says so, with the window still open.
        EXPECT_TRUE(waitFor([] { return trayIconPixels() > 0; }))
            << "no tray icon, so the balloon saying the PC is still on is never seen";
        EXPECT_TRUE(program.isRunning());
        EXPECT_TRUE(IsWindowVisible(program.mainWindow()));
        // The PC is still on, so the phone may try again: the command starts anew and its end is told too.
        standIn.forgetRuns();
        const std::string again = exchange(shutdownRequest());
        EXPECT_TRUE(standIn.ran()) << "a second try never starts the command";
        EXPECT_NE(again.find("\xB9\xD8\xBB\xFA\xCA\xA7\xB0\xDC"), std::string::npos) << again.substr(0, 300);
        PostMessageW(program.mainWindow(), WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(program.waitForExit(&exitCode));
    }
    {
        ShutdownStandIn standIn(0);
        ASSERT_TRUE(standIn.installed());
        ProgramUnderTest program(programPath());
        ASSERT_TRUE(program.mainWindow());
        const std::string answer = exchange(shutdownRequest());
        ASSERT_TRUE(standIn.ran());
        EXPECT_NE(answer.find("\xB9\xD8\xBB\xFA\xD6\xB4\xD0\xD0\xB3\xC9\xB9\xA6"), std::string::npos)  // 关机执行成功
            << answer.substr(0, 300);
        DWORD exitCode = 1;
        EXPECT_TRUE(program.waitForExit(&exitCode)) << "the PC is shutting down: the program ends";
        EXPECT_EQ(exitCode, 0u);
    }
}

TEST(WindowTitles, ListsEveryVisibleWindowBeyondSixtyFour) {
    std::vector<std::wstring> titles;
    for (int i = 0; i < 80; ++i) titles.push_back(L"window " + std::to_wstring(i));
    TitledWindows many(titles);
    const std::vector<std::int32_t> listed = listTopLevelWindows();
    for (int i = 0; i < 80; ++i)
        EXPECT_NE(std::find(listed.begin(), listed.end(), handleOf(many[static_cast<std::size_t>(i)])), listed.end()) << i;
}

// A window of another program that has stopped answering is read at once too;
// the end-to-end tests show that with a real second program.
TEST(WindowTitles, ReadsTitlesAnEmptyOneIncludedAndGivesNothingForGoneWindows) {
    TitledWindows titled({L"七里香 \u266B <b>", L"", std::wstring(3000, L'长')});
    EXPECT_EQ(readWindowTitle(handleOf(titled[0])), std::u16string(u"七里香 \u266B <b>"));
    EXPECT_EQ(readWindowTitle(handleOf(titled[1])), std::u16string()) << "there, but untitled";
    EXPECT_EQ(readWindowTitle(handleOf(titled[2])), std::u16string(3000, u'长'));
    EXPECT_FALSE(readWindowTitle(0));
    EXPECT_FALSE(readWindowTitle(-1));
}

TEST(GbkCharacter, EncodesWhatGbkHoldsAndNothingElse) {
    EXPECT_EQ(gbkCharacter(U'七'), "\xC6\xDF");
    EXPECT_EQ(gbkCharacter(U'\u266B'), "");
    EXPECT_EQ(gbkCharacter(U'\U0001F600'), "");
    EXPECT_EQ(gbkCharacter(U'\u00E9'), "\xA8\xA6");  // é is in GBK
}

}  // namespace
