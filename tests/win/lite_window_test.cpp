// The simple edition's window seen from outside, as a user and the shell see
// it: layout, caption, the test and exit buttons, the tray road, and the
// warning when port 80 is taken. Runs with a non-Chinese system code page.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/control_ids.h"
#include "core/address_choice.h"
#include "win32/network_adapters.h"
#include "win32/tray_icon.h"
#include "expected_layout.h"
#include "program_under_test.h"
#include "window_probe_client.h"

namespace {


std::wstring programPath() { return environmentPath("RELAY_LITE_EXE"); }

std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The host's name, the address that opens the page (the best of the
// adapters': the choice itself is tested in network namespaces), and the
// address line: that address, or on a PC with no network (a test run in a
// namespace of its own) the line that says so.
struct HostIdentity {
    std::wstring name, address, line;
    bool network = false;
    // What the QR code's window shows under the code, and the line below it.
    std::wstring qrAddress() const { return network ? L"http://" + address + L"/" : line; }
    std::wstring qrHint() const {
        return network ? L"用手机相机扫描二维码，打开遥控页面" : L"连接 Wi-Fi 或插上网线后，这里显示二维码";
    }
    HostIdentity() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        char host[256] = {};
        gethostname(host, sizeof host);
        name = widen(host);
        const std::vector<Text> addresses = reachableAddresses();
        address = widen(addresses.front());
        network = offersAnyNetwork(addresses);
        line = network ? address : L"未连接网络";
        WSACleanup();
    }
};

void minimise(HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0); }

void clickTray(HWND window, UINT mouseMessage) { PostMessageW(window, TrayCallbackMessage, TrayIconIdentifier, mouseMessage); }

bool isCentred(HWND window) {
    RECT outer;
    GetWindowRect(window, &outer);
    return outer.left == (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2 &&
           outer.top == (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2;
}

class LiteWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(programPath().empty()) << "RELAY_LITE_EXE names the program";
        ASSERT_NE(GetACP(), 936u) << "the window must be checked on a PC whose code page is not GBK";
    }
};

TEST_F(LiteWindowTest, ShowsTheLayoutCaptionAndAddressCentred) {
    ProgramUnderTest program(programPath());
    HWND window = program.mainWindow();
    ASSERT_TRUE(window);
    const HostIdentity host;

    EXPECT_EQ(textOf(window), L"Tavrelo—主机：" + host.name);
    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, liteOuterSize.cx);
    EXPECT_EQ(outer.bottom - outer.top, liteOuterSize.cy);
    EXPECT_TRUE(isCentred(window));
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);

    for (const ExpectedControl& expected : liteControls) expectControlAsListed(program, expected);
    EXPECT_EQ(textOf(program.control(identifier(ControlId::超级链接框1))), host.line);
    EXPECT_FALSE(host.address.empty());
    // Nothing below the address line, and none of the full edition's extras.
    for (ControlId extra : {ControlId::按钮3, ControlId::按钮4, ControlId::编辑框1, ControlId::编辑框2, ControlId::列表框1})
        EXPECT_FALSE(program.control(identifier(extra)));
}

TEST_F(LiteWindowTest, MinimiseHidesIntoOneTrayIconAndAClickRestoresCentred) {
    ASSERT_EQ(trayIconPixels(), 0);
    ProgramUnderTest program(programPath());
    HWND window = program.mainWindow();
    ASSERT_TRUE(window);

    // Dragging never hides the window, and no icon shows before a minimise.
    SetWindowPos(window, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(trayIconPixels(), 0);

    int oneIcon = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        minimise(window);
        ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window) && IsIconic(window); }));
        ASSERT_TRUE(waitFor([&] { return trayIconPixels() > 0; }));
        waitFor([] { return false; }, 300);
        if (round == 0) oneIcon = trayIconPixels();
        EXPECT_EQ(trayIconPixels(), oneIcon) << "a second minimise must replace the icon, not add one";

        // A double-click does nothing; the left button's release restores.
        clickTray(window, WM_LBUTTONDBLCLK);
        waitFor([] { return false; }, 300);
        EXPECT_FALSE(IsWindowVisible(window));

        clickTray(window, WM_LBUTTONUP);
        ASSERT_TRUE(waitFor([&] { return IsWindowVisible(window) && !IsIconic(window); }));
        EXPECT_TRUE(waitFor([&] { return isCentred(window); }));
        EXPECT_EQ(trayIconPixels(), oneIcon);  // the icon stays after a restore
        SetWindowPos(window, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    // The exit button ends the program with code 0 and takes the icon with it.
    PostMessageW(program.control(identifier(ControlId::按钮2)), BM_CLICK, 0, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.waitForExit(&exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(waitFor([&] { return trayIconPixels() == 0; }));
}

TEST_F(LiteWindowTest, CloseBoxEndsTheProgramAndRemovesTheTrayIcon) {
    ASSERT_EQ(trayIconPixels(), 0);
    ProgramUnderTest program(programPath());
    HWND window = program.mainWindow();
    ASSERT_TRUE(window);
    minimise(window);
    ASSERT_TRUE(waitFor([&] { return trayIconPixels() > 0; }));
    clickTray(window, WM_LBUTTONUP);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(window) != FALSE; }));

    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.waitForExit(&exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(waitFor([&] { return trayIconPixels() == 0; }));
}

// Sets the default value of a key under HKEY_CLASSES_ROOT for the length of a
// test, creating the key if need be, and puts back what was there.
class ClassesRootDefault {
public:
    ClassesRootDefault(const std::wstring& key, const std::wstring& value) : key_(key) {
        DWORD disposition = 0;
        RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        &handle_, &disposition);
        created_ = disposition == REG_CREATED_NEW_KEY;
        wchar_t previous[1024] = {};
        DWORD size = sizeof previous;
        hadPrevious_ = RegQueryValueExW(handle_, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(previous), &size) ==
                       ERROR_SUCCESS;
        previous_ = previous;
        set(value);
    }
    ~ClassesRootDefault() {
        if (hadPrevious_) set(previous_);
        RegCloseKey(handle_);
        if (created_) RegDeleteKeyW(HKEY_CLASSES_ROOT, key_.c_str());
    }

private:
    void set(const std::wstring& value) {
        RegSetValueExW(handle_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    std::wstring key_, previous_;
    HKEY handle_ = nullptr;
    bool created_ = false, hadPrevious_ = false;
};

// Stands in for the PC's browser: a shell command that writes the address it
// was given to a file, exactly as the program asked.
class RecordingBrowser {
public:
    RecordingBrowser(const wchar_t* commandKey, const std::wstring& log, const std::wstring& commandBeforeLog,
                     const std::wstring& commandAfterLog)
        : log_((DeleteFileW(log.c_str()), log)),
          command_(commandKey, commandBeforeLog + L"\"" + log + L"\"" + commandAfterLog) {}
    std::string opened() const {
        std::ifstream file(log_.c_str());
        std::string line;
        std::getline(file, line);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        return line;
    }

private:
    std::wstring log_;
    ClassesRootDefault command_;
};

constexpr wchar_t Cmd[] = L"C:\\windows\\system32\\cmd.exe /c ";

TEST_F(LiteWindowTest, TestButtonOpensTheBareHttpAddressInTheBrowser) {
    const std::wstring log = environmentPath("BROWSER_LOG");
    ASSERT_FALSE(log.empty());
    RecordingBrowser browser(L"http\\shell\\open\\command", log, std::wstring(Cmd) + L"echo %1>>", L"");

    ProgramUnderTest program(programPath());
    ASSERT_TRUE(program.mainWindow());
    PostMessageW(program.control(identifier(ControlId::按钮1)), BM_CLICK, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !browser.opened().empty(); }, 20000));
    const HostIdentity host;
    EXPECT_EQ(widen(browser.opened()), L"http://" + host.address);  // no port, no trailing slash
    EXPECT_TRUE(program.isRunning());
}

// The tray menu's popup windows of the program that are showing.
std::vector<HWND> shownMenus(const ProgramUnderTest& program) {
    std::vector<HWND> shown;
    for (HWND menu : topLevelWindows(L"#32768", program.processId()))
        if (IsWindowVisible(menu)) shown.push_back(menu);
    return shown;
}

void clickAt(POINT point) {
    SetCursorPos(point.x, point.y);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
}

constexpr int TrayMenuItems = 5;  // 打开控制页面, 扫码打开, 显示窗口, 只发送快捷键, 退出

// Opens the tray menu as the shell's callback for a mouse message does, with
// the pointer where a click on the icon would leave it, and finds it once it
// is tracking the mouse (a click before that would not reach it).
HWND openTrayMenu(const ProgramUnderTest& program, UINT mouseMessage) {
    SetCursorPos(1200, 780);
    clickTray(program.mainWindow(), mouseMessage);
    HWND menu = nullptr;
    waitFor([&] {
        const auto shown = shownMenus(program);
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        GetGUIThreadInfo(GetWindowThreadProcessId(program.mainWindow(), nullptr), &thread);
        menu = shown.empty() || !(thread.flags & GUI_INMENUMODE) ? nullptr : shown.front();
        return menu != nullptr;
    });
    return menu;
}

// Clicks the item at that place in the menu: its items are text lines of one height.
void chooseTrayMenuItem(HWND menu, int place) {
    RECT rect;
    GetWindowRect(menu, &rect);
    const int itemHeight = (rect.bottom - rect.top) / TrayMenuItems;
    clickAt(POINT{(rect.left + rect.right) / 2, rect.top + itemHeight * place + itemHeight / 2});
}

TEST_F(LiteWindowTest, TrayMenuOpensThePageShowsTheWindowOrEndsAndClosesOnAClickElsewhere) {
    const std::wstring log = environmentPath("BROWSER_LOG");
    ASSERT_FALSE(log.empty());
    RecordingBrowser browser(L"http\\shell\\open\\command", log, std::wstring(Cmd) + L"echo %1>>", L"");
    ProgramUnderTest program(programPath());
    HWND window = program.mainWindow();
    ASSERT_TRUE(window);
    minimise(window);
    ASSERT_TRUE(waitFor([&] { return trayIconPixels() > 0; }));

    // Above the pointer, its items read from inside the program: 显示窗口,
    // what a click on the icon does, in bold.
    WindowProbe probe(program);
    ASSERT_TRUE(probe.isIn());
    HWND menu = openTrayMenu(program, WM_RBUTTONUP);
    ASSERT_TRUE(menu) << "a right click opens the menu";
    const std::vector<MenuItemSeen> items = probe.openMenuItems();
    const std::wstring labels[TrayMenuItems] = {L"打开控制页面", L"扫码打开", L"显示窗口", L"只发送快捷键", L"退出"};
    ASSERT_EQ(items.size(), std::size(labels));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(std::wstring(items[i].text), labels[i]);
        EXPECT_EQ((items[i].state & MFS_DEFAULT) != 0, labels[i] == L"显示窗口") << i;
        EXPECT_FALSE(items[i].state & MFS_GRAYED) << i;  // the page is served
        EXPECT_FALSE(items[i].state & MFS_CHECKED) << i;  // presses go by media key where no program holds a chord
    }
    RECT rect;
    GetWindowRect(menu, &rect);
    EXPECT_LE(rect.bottom, 781);
    // The shell's rule: the menu's window is made foreground first, so that a
    // click elsewhere closes the menu on Windows too.
    EXPECT_EQ(GetForegroundWindow(), window);

    // A click elsewhere closes it and does nothing else.
    clickAt(POINT{200, 150});
    EXPECT_TRUE(waitFor([&] { return shownMenus(program).empty(); })) << "still open after a click elsewhere";
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(browser.opened().empty());

    // 打开控制页面: what the test button does.
    chooseTrayMenuItem(openTrayMenu(program, WM_RBUTTONUP), 0);
    ASSERT_TRUE(waitFor([&] { return !browser.opened().empty(); }, 20000));
    EXPECT_EQ(widen(browser.opened()), L"http://" + HostIdentity().address);
    EXPECT_TRUE(shownMenus(program).empty());
    EXPECT_FALSE(IsWindowVisible(window));

    // 扫码打开: the QR code's window, the main window staying in the tray.
    chooseTrayMenuItem(openTrayMenu(program, WM_RBUTTONUP), 1);
    ASSERT_TRUE(waitFor([&] { return program.qrWindow() && IsWindowVisible(program.qrWindow()); }));
    EXPECT_EQ(textOf(ProgramUnderTest::qrPart(program.qrWindow(), QrWindowPart::Address)), HostIdentity().qrAddress());
    EXPECT_FALSE(IsWindowVisible(window));
    PostMessageW(program.qrWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(waitFor([&] { return !program.qrWindow(); }));

    // 只发送快捷键: checked from then on, and the window's line says so;
    // chosen again, unchecked. (What presses send: press_way_tests.)
    HWND pressWays = program.control(identifier(ControlId::透明标签10));
    const std::wstring freeLine = textOf(pressWays);
    chooseTrayMenuItem(openTrayMenu(program, WM_RBUTTONUP), 3);
    EXPECT_TRUE(waitFor([&] { return textOf(pressWays) == L"按钮只发送上表快捷键（托盘菜单中可改）"; }));
    ASSERT_TRUE(openTrayMenu(program, WM_RBUTTONUP));
    EXPECT_TRUE(probe.openMenuItems().at(3).state & MFS_CHECKED);
    chooseTrayMenuItem(shownMenus(program).front(), 3);
    EXPECT_TRUE(waitFor([&] { return textOf(pressWays) == freeLine; }));
    ASSERT_TRUE(openTrayMenu(program, WM_RBUTTONUP));
    EXPECT_FALSE(probe.openMenuItems().at(3).state & MFS_CHECKED);
    clickAt(POINT{200, 150});
    ASSERT_TRUE(waitFor([&] { return shownMenus(program).empty(); }));
    waitFor([] { return false; }, 300);  // the menu's own loop ends

    // 显示窗口, from the menu key: what a click on the icon does.
    menu = openTrayMenu(program, WM_CONTEXTMENU);
    ASSERT_TRUE(menu) << "the menu key opens the menu";
    chooseTrayMenuItem(menu, 2);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(window) && !IsIconic(window); }));
    EXPECT_TRUE(waitFor([&] { return isCentred(window); }));

    // 退出: what the exit button does, the icon going with the program.
    minimise(window);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window); }));
    chooseTrayMenuItem(openTrayMenu(program, WM_RBUTTONUP), 4);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.waitForExit(&exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(waitFor([&] { return trayIconPixels() == 0; }));
}

void pressEscape() {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

TEST_F(LiteWindowTest, TheQrCodeWindowOpensFromTheSystemMenuOneAtATimeAndClosesWithEscOrItsCloseBox) {
    ProgramUnderTest program(programPath());
    ASSERT_TRUE(program.mainWindow());
    HWND qr = program.openQrWindow();
    ASSERT_TRUE(qr);
    // With no network (a run in a namespace of its own) no code: the loopback's
    // address would open the phone itself.
    EXPECT_EQ(textOf(ProgramUnderTest::qrPart(qr, QrWindowPart::Address)), HostIdentity().qrAddress());
    EXPECT_EQ(textOf(ProgramUnderTest::qrPart(qr, QrWindowPart::Hint)), HostIdentity().qrHint());
    EXPECT_EQ(IsWindowVisible(ProgramUnderTest::qrPart(qr, QrWindowPart::Code)) != FALSE, HostIdentity().network);
    EXPECT_EQ(textOf(qr), L"Tavrelo—扫码打开");
    EXPECT_FALSE(GetWindowLongW(qr, GWL_STYLE) & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

    // Chosen again: the same window comes forward, no second one.
    SetForegroundWindow(program.mainWindow());
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == program.mainWindow(); }));
    EXPECT_EQ(program.openQrWindow(), qr);
    EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == qr; }));
    EXPECT_EQ(topLevelWindows(QrWindowClass, program.processId()).size(), 1u);

    // Esc closes it; the program goes on.
    pressEscape();
    EXPECT_TRUE(waitFor([&] { return !program.qrWindow(); })) << "still open after Esc";
    EXPECT_TRUE(program.isRunning());
    EXPECT_TRUE(IsWindowVisible(program.mainWindow()));

    // So does its close box, and it opens again afterwards.
    qr = program.openQrWindow();
    ASSERT_TRUE(qr);
    PostMessageW(qr, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(waitFor([&] { return !program.qrWindow(); }));
    EXPECT_TRUE(program.isRunning());
    EXPECT_TRUE(program.openQrWindow());
}

// Pixels of the link's text drawn mostly in red and mostly in blue.
std::pair<int, int> redAndBluePixels(HWND link) {
    RECT rect;
    GetWindowRect(link, &rect);
    HDC screen = GetDC(nullptr);
    int red = 0, blue = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const COLORREF colour = GetPixel(screen, x, y);
            red += GetRValue(colour) > 200 && GetGValue(colour) < 90 && GetBValue(colour) < 90;
            blue += GetBValue(colour) > 200 && GetRValue(colour) < 90 && GetGValue(colour) < 90;
        }
    ReleaseDC(nullptr, screen);
    return {red, blue};
}

TEST_F(LiteWindowTest, AddressLinkOpensTheBareAddressThroughTheWebPageProgramAndTurnsRed) {
    const std::wstring log = environmentPath("BROWSER_LOG");
    // The shell cannot open a bare address, so the link starts the program
    // registered for .htm files with the address in place of its %1, inside
    // the quotes the registered command puts around it.
    ClassesRootDefault webPages(L".htm", L"htmlfile");
    RecordingBrowser browser(L"htmlfile\\shell\\open\\command", log, std::wstring(Cmd) + L">>", L" echo \"%1\"");
    ProgramUnderTest program(programPath());
    ASSERT_TRUE(program.mainWindow());
    HWND link = program.control(identifier(ControlId::超级链接框1));
    if (HostIdentity().line != HostIdentity().address) {
        // A PC with no network (this run's own namespace): the line says so in
        // red and is no link. (The address_tests' namespaces have networks.)
        EXPECT_TRUE(waitFor([&] { return redAndBluePixels(link).first > 0 && redAndBluePixels(link).second == 0; }));
        PostMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        PostMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
        waitFor([] { return false; }, 2000);
        EXPECT_TRUE(browser.opened().empty()) << "the no-network line opened " << browser.opened();
        return;
    }
    ASSERT_TRUE(waitFor([&] { return redAndBluePixels(link).second > 0; })) << "blue before any click";
    EXPECT_EQ(redAndBluePixels(link).first, 0);

    PostMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    ASSERT_TRUE(waitFor([&] { return !browser.opened().empty(); }, 20000));
    EXPECT_EQ(widen(browser.opened()), L"\"" + HostIdentity().address + L"\"");
    EXPECT_TRUE(waitFor([&] { return redAndBluePixels(link).first > 0 && redAndBluePixels(link).second == 0; }))
        << "red once the click opened the address";
}

bool port80Accepts() {
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(80);
    const bool accepted = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    closesocket(probe);
    return accepted;
}

// The message boxes of the program that are showing.
std::vector<HWND> shownBoxes(const ProgramUnderTest& program) {
    std::vector<HWND> shown;
    for (HWND box : topLevelWindows(L"#32770", program.processId()))
        if (IsWindowVisible(box)) shown.push_back(box);
    return shown;
}

// The words of a message box: its message is one of its children.
std::wstring boxMessage(HWND box, const wchar_t* containing) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (textOf(child).find(containing) != std::wstring::npos) return textOf(child);
    return {};
}

TEST_F(LiteWindowTest, TakenPortIsSaidOnceOpensNothingAndTheNoticeGoesOnceThePortIsFree) {
    const std::wstring log = environmentPath("BROWSER_LOG");
    ASSERT_FALSE(log.empty());
    RecordingBrowser browser(L"http\\shell\\open\\command", log, std::wstring(Cmd) + L"echo %1>>", L"");
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);

    ProgramUnderTest program(programPath());
    HWND window = program.mainWindow();
    ASSERT_TRUE(window);
    // The QR code's window follows the address line: no code while the page is not served.
    PostMessageW(window, WM_SYSCOMMAND, FirstSystemMenuCommand, 0);
    std::vector<HWND> boxes;
    ASSERT_TRUE(waitFor([&] { return !(boxes = shownBoxes(program)).empty(); }));
    EXPECT_NE(boxMessage(boxes[0], L"端口 80").find(L"已被其他程序占用"), std::wstring::npos) << "no reason given";
    HWND link = program.control(controlIdentifier(ControlId::超级链接框1));
    EXPECT_EQ(textOf(link), L"端口80被占用") << "the address line says the page is not served";

    // 测试 and the tray's 打开控制页面 open nothing: no page is there, and
    // the line's words are no address.
    HWND test = program.control(controlIdentifier(ControlId::按钮1));
    EXPECT_FALSE(IsWindowEnabled(test));
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(controlIdentifier(ControlId::按钮1), BN_CLICKED),
                 reinterpret_cast<LPARAM>(test));  // as a click would, were it enabled
    waitFor([] { return false; }, 4000);  // tried again meanwhile: still taken, and no second box
    EXPECT_TRUE(browser.opened().empty()) << "opened " << browser.opened();
    EXPECT_EQ(shownBoxes(program).size(), 1u);
    EXPECT_TRUE(program.isRunning());
    EXPECT_EQ(textOf(link), L"端口80被占用");
    HWND qr = program.qrWindow();
    ASSERT_TRUE(qr);
    HWND code = ProgramUnderTest::qrPart(qr, QrWindowPart::Code), qrAddress = ProgramUnderTest::qrPart(qr, QrWindowPart::Address);
    EXPECT_FALSE(IsWindowVisible(code));
    EXPECT_EQ(textOf(qrAddress), L"端口80被占用");

    // Freed: the program serves, and the box that said otherwise goes by itself.
    closesocket(holder);
    EXPECT_TRUE(waitFor(port80Accepts, 8000)) << "the program listens once the port is free, without a restart";
    EXPECT_TRUE(waitFor([&] { return shownBoxes(program).empty(); })) << "the notice stays, no longer true";
    EXPECT_TRUE(waitFor([&] { return textOf(link) == HostIdentity().line; }));
    EXPECT_TRUE(IsWindowEnabled(test));
    PostMessageW(test, BM_CLICK, 0, 0);
    EXPECT_TRUE(waitFor([&] { return !browser.opened().empty(); }, 20000));
    EXPECT_EQ(widen(browser.opened()), L"http://" + HostIdentity().address);
    EXPECT_TRUE(waitFor([&] { return textOf(qrAddress) == HostIdentity().qrAddress(); }));
    EXPECT_TRUE(waitFor([&] { return (IsWindowVisible(code) != FALSE) == HostIdentity().network; }));
    WSACleanup();
}

// The shell's tray, as another program sees it: the program's icon removed as
// a shell that has gone takes its icons with it, then the word every program
// gets from a new taskbar.
TEST_F(LiteWindowTest, TheTrayIconComesBackWhenTheTaskbarIsCreatedAnew) {
    ASSERT_EQ(trayIconPixels(), 0);
    ProgramUnderTest program(programPath());
    HWND window = program.mainWindow();
    ASSERT_TRUE(window);
    minimise(window);
    ASSERT_TRUE(waitFor([&] { return trayIconPixels() > 0; }));

    NOTIFYICONDATAW icon{};
    icon.cbSize = NOTIFYICONDATAW_V1_SIZE;
    icon.hWnd = window;
    icon.uID = 100;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
    ASSERT_TRUE(waitFor([&] { return trayIconPixels() == 0; }));

    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(waitFor([&] { return trayIconPixels() > 0; })) << "the icon is lost for good";
    clickTray(window, WM_LBUTTONUP);
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(window) != FALSE; }));
}

// A shell that refuses the program's icon (one not up yet does) and takes it
// later: this test holds an icon of the program's window and number, which
// makes the shell refuse the program's own add until the test removes it.
TEST_F(LiteWindowTest, AnIconTheShellRefusedIsAddedOnceTheShellTakesIt) {
    ASSERT_EQ(trayIconPixels(), 0);
    ProgramUnderTest program(programPath());
    HWND window = program.mainWindow();
    ASSERT_TRUE(window);
    NOTIFYICONDATAW holder{};
    holder.cbSize = NOTIFYICONDATAW_V1_SIZE;
    holder.hWnd = window;
    holder.uID = TrayIconIdentifier;
    holder.uFlags = NIF_ICON;
    holder.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));  // not the program's picture
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &holder));

    minimise(window);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window); }));
    waitFor([] { return false; }, 500);
    ASSERT_EQ(trayIconPixels(), 0) << "the shell took the program's add beside the icon it holds";
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &holder));
    EXPECT_TRUE(waitFor([&] { return trayIconPixels() > 0; })) << "the refused add is never tried again";
    clickTray(window, WM_LBUTTONUP);
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(window) != FALSE; }));
}

TEST_F(LiteWindowTest, ASecondStartBringsTheRunningWindowBackFromTheTrayAndEnds) {
    ProgramUnderTest first(programPath());
    ASSERT_TRUE(first.mainWindow());
    minimise(first.mainWindow());
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(first.mainWindow()); }));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION second{};
    std::wstring commandLine = L"\"" + programPath() + L"\"";
    ASSERT_TRUE(CreateProcessW(programPath().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &second));
    const bool ended = WaitForSingleObject(second.hProcess, 10000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(second.hProcess, 99);  // never left behind to hold the program's name
    EXPECT_TRUE(ended);
    DWORD exitCode = 99;
    GetExitCodeProcess(second.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(topLevelWindows(L"#32770", second.dwProcessId).empty()) << "no message from the second copy";
    EXPECT_TRUE(topLevelWindows(L"HotkeyRelayMainWindow", second.dwProcessId).empty());
    CloseHandle(second.hThread);
    CloseHandle(second.hProcess);

    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(first.mainWindow()) && !IsIconic(first.mainWindow()); }));
    EXPECT_TRUE(first.isRunning());
    EXPECT_EQ(topLevelWindows(L"HotkeyRelayMainWindow").size(), 1u);
}

}  // namespace
