// The address the window shows, run under Wine inside network namespaces that
// imitate common PCs. address_namespaces.sh builds one namespace per suite
// and runs only that suite in it; nothing here sends a packet: the adapter and
// route tables are all that is read.
//
//   WiFiBesideTunVpn     Wi-Fi 192.168.1.23/24, gateway .1, default route metric 600;
//                        tun VPN 10.8.0.6/24 with the default route, metric 50;
//                        the DNS suffix home.test (the resolver's search domain);
//                        the primary DNS suffix corp.test (the host name's full form)
//   HostOnlyBeforeWiFi   host-only 192.168.56.1/24 (no gateway), listed first; the Wi-Fi
//   JoiningAWiFi         the host-only network alone, then the Wi-Fi joins
//   NoNetwork            the loopback alone, then the Wi-Fi joins
//   UnreportedJoin       as JoiningAWiFi, the display asking for no change reports
//   AddressChanges       the Wi-Fi, whose address then becomes 192.168.1.77
//   NetworkLeaves        the Wi-Fi, whose address then goes
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win32/address_display.h"
#include "win32/hyperlink.h"
#include "win32/network_adapters.h"
#include "win32/tray_icon.h"
#include "win32/window_layout.h"
#include "expected_layout.h"
#include "program_under_test.h"

namespace {

constexpr Ipv4 WiFiAddress = 0xC0A80117;      // 192.168.1.23
constexpr Ipv4 WiFiGateway = 0xC0A80101;      // 192.168.1.1
constexpr Ipv4 VpnAddress = 0x0A080006;       // 10.8.0.6
constexpr Ipv4 HostOnlyAddress = 0xC0A83801;  // 192.168.56.1

const Adapter* adapterWith(const std::vector<Adapter>& adapters, Ipv4 address) {
    for (const Adapter& adapter : adapters)
        if (std::find(adapter.addresses.begin(), adapter.addresses.end(), address) != adapter.addresses.end())
            return &adapter;
    return nullptr;
}

std::size_t placeOf(const std::vector<Adapter>& adapters, const Adapter* adapter) {
    return static_cast<std::size_t>(adapter - adapters.data());
}

// The pointer rests on a screen point, as a real mouse moved there would.
void pointerTo(POINT point) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((point.x * 65536LL + GetSystemMetrics(SM_CXSCREEN) - 1) / GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = static_cast<LONG>((point.y * 65536LL + GetSystemMetrics(SM_CYSCREEN) - 1) / GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

// The text of a visible tip window of the process, or empty.
std::wstring visibleTipText(DWORD processId) {
    for (HWND tip : topLevelWindows(TOOLTIPS_CLASSW, processId))
        if (IsWindowVisible(tip) && !textOf(tip).empty()) return textOf(tip);
    return {};
}

// Moves the pointer onto the point (nudged once, so that the system sees it
// move there and rest) and reads the tip that the process shows, if any.
std::wstring tipAt(POINT point, DWORD processId) {
    pointerTo({point.x - 3, point.y - 1});
    waitFor([] { return false; }, 100);
    pointerTo(point);
    std::wstring text;
    waitFor([&] { return !(text = visibleTipText(processId)).empty(); }, 5000);
    pointerTo({5, 5});  // away, so the next rest starts a new tip
    waitFor([&] { return visibleTipText(processId).empty(); }, 3000);
    return text;
}

POINT centreOf(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

std::wstring linkTip(const ProgramUnderTest& program) {
    SetForegroundWindow(program.mainWindow());
    return tipAt(centreOf(program.control(identifier(ControlId::超级链接框1))), program.processId());
}

std::wstring linkText(const ProgramUnderTest& program) {
    return textOf(program.control(identifier(ControlId::超级链接框1)));
}

// Where the program's icon lies in the notification area, which Wine's
// desktop draws at the right end of its taskbar without a window per icon:
// the blue square of the icon has a red channel of 30, a colour nothing else
// there has.
bool trayIconPoint(POINT& point) {
    const auto bars = topLevelWindows(L"Shell_TrayWnd");
    if (bars.empty() || !IsWindowVisible(bars.front())) return false;
    RECT bar;
    GetWindowRect(bars.front(), &bar);
    HDC screen = GetDC(nullptr);
    bool found = false;
    for (int y = bar.top; y < bar.bottom && !found; ++y)
        for (int x = bar.right - 1; x >= std::max(bar.left, bar.right - 200) && !found; --x) {
            const COLORREF colour = GetPixel(screen, x, y);
            if (GetRValue(colour) == 30 && GetBValue(colour) > 100) {
                point = {x - 3, y + 3};
                found = true;
            }
        }
    ReleaseDC(nullptr, screen);
    return found;
}

std::wstring trayTip() {
    POINT icon{};
    if (!waitFor([&] { return trayIconPoint(icon); })) return L"(no tray icon)";
    const auto bars = topLevelWindows(L"Shell_TrayWnd");
    DWORD shell = 0;
    GetWindowThreadProcessId(bars.front(), &shell);
    return tipAt(icon, shell);
}

void expectShowsWiFiFirst(const char* program, const std::wstring& secondAddress) {
    ProgramUnderTest relay(environmentPath(program));
    ASSERT_TRUE(relay.mainWindow());
    EXPECT_EQ(linkText(relay), L"192.168.1.23");
    EXPECT_EQ(linkTip(relay), L"http://192.168.1.23/\r\nhttp://" + secondAddress + L"/");
}

TEST(WiFiBesideTunVpn, TablesShowTheVpnTakingTheDefaultRouteWithTheLowerMetric) {
    const std::vector<Adapter> adapters = listNetworkAdapters();
    const Adapter* wifi = adapterWith(adapters, WiFiAddress);
    const Adapter* vpn = adapterWith(adapters, VpnAddress);
    ASSERT_TRUE(wifi && vpn) << "the namespace's adapters are not listed";
    EXPECT_EQ(wifi->kind, AdapterKind::Ethernet);
    EXPECT_TRUE(wifi->up);
    EXPECT_EQ(wifi->gateways, std::vector<Ipv4>{WiFiGateway});
    EXPECT_EQ(vpn->kind, AdapterKind::Other);
    EXPECT_TRUE(vpn->up);
    EXPECT_TRUE(vpn->gateways.empty());
    ASSERT_TRUE(wifi->defaultRouteMetric && vpn->defaultRouteMetric);
    EXPECT_LT(*vpn->defaultRouteMetric, *wifi->defaultRouteMetric) << "the trap: the VPN's route is the better one";
    EXPECT_EQ(reachableAddresses(), (std::vector<Text>{"192.168.1.23", "10.8.0.6"}));
}

TEST(WiFiBesideTunVpn, TheSimpleEditionShowsTheWiFiAddressAndItsTipListsBoth) {
    expectShowsWiFiFirst("RELAY_LITE_EXE", L"10.8.0.6");
}

// The status line of the answer to a page request with that Host, sent to the
// program on this PC's loopback.
std::string statusLineFor(const std::string& host) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(80);
    DWORD timeoutMs = 10000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    std::string answer;
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
        send(client, request.data(), static_cast<int>(request.size()), 0);
        char buffer[512];
        for (int got; answer.find("\r\n") == std::string::npos &&
                      (got = recv(client, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    closesocket(client);
    WSACleanup();
    return answer.substr(0, answer.find("\r\n"));
}

TEST(WiFiBesideTunVpn, ThePcsNameServesWithItsNetworksDnsSuffixesAndNoOther) {
    ProgramUnderTest relay(environmentPath("RELAY_LITE_EXE"));
    ASSERT_TRUE(relay.mainWindow());
    char name[256] = {}, primary[256] = {};
    DWORD length = sizeof name, primaryLength = sizeof primary;
    ASSERT_TRUE(GetComputerNameExA(ComputerNameDnsHostname, name, &length));
    ASSERT_TRUE(GetComputerNameExA(ComputerNameDnsDomain, primary, &primaryLength));
    ASSERT_STREQ(primary, "corp.test") << "the namespace gives the PC no primary DNS suffix";
    EXPECT_EQ(statusLineFor(std::string(name) + ".home.test"), "HTTP/1.0 200 OK");
    EXPECT_EQ(statusLineFor(std::string(name) + ".HOME.test.:80"), "HTTP/1.0 200 OK");
    EXPECT_EQ(statusLineFor(std::string(name) + ".corp.test"), "HTTP/1.0 200 OK") << "the primary DNS suffix";
    EXPECT_EQ(statusLineFor(std::string(name) + ".attacker.test"), "HTTP/1.0 403 Forbidden");
}

TEST(HostOnlyBeforeWiFi, TablesListTheHostOnlyNetworkFirst) {
    const std::vector<Adapter> adapters = listNetworkAdapters();
    const Adapter* hostOnly = adapterWith(adapters, HostOnlyAddress);
    const Adapter* wifi = adapterWith(adapters, WiFiAddress);
    ASSERT_TRUE(hostOnly && wifi) << "the namespace's adapters are not listed";
    EXPECT_LT(placeOf(adapters, hostOnly), placeOf(adapters, wifi)) << "the order alone would pick the host-only one";
    EXPECT_TRUE(hostOnly->gateways.empty());
    EXPECT_FALSE(hostOnly->defaultRouteMetric);
    EXPECT_EQ(reachableAddresses(), (std::vector<Text>{"192.168.1.23", "192.168.56.1"}));
}

TEST(HostOnlyBeforeWiFi, TheFullEditionShowsTheWiFiAddressAndItsTipListsBoth) {
    expectShowsWiFiFirst("RELAY_FULL_EXE", L"192.168.56.1");
}

// Asks the script that runs this test to change the namespace's network, and
// waits until it has: it watches for the request file and writes the answer.
bool changeNetwork() {
    const std::wstring request = environmentPath("NETWORK_CHANGE_REQUEST");
    const std::wstring done = environmentPath("NETWORK_CHANGE_DONE");
    if (request.empty() || done.empty()) return false;
    HANDLE file = CreateFileW(request.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return waitFor([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000);
}

TEST(JoiningAWiFi, TheWindowAndBothTipsFollowWithoutARestart) {
    ProgramUnderTest relay(environmentPath("RELAY_LITE_EXE"));
    HWND window = relay.mainWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(linkText(relay), L"192.168.56.1");
    EXPECT_EQ(linkTip(relay), L"http://192.168.56.1/");
    // The QR code's window, in a corner where it covers neither the link nor the tray.
    HWND qr = relay.openQrWindow();
    ASSERT_TRUE(qr);
    SetWindowPos(qr, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND qrAddress = ProgramUnderTest::qrPart(qr, QrWindowPart::Address);
    EXPECT_EQ(textOf(qrAddress), L"http://192.168.56.1/");

    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window) && IsIconic(window); }));
    EXPECT_EQ(trayTip(), L"Tavrelo 简易版 http://192.168.56.1/");

    ASSERT_TRUE(changeNetwork()) << "the script did not join the Wi-Fi";
    // Wine reports no network changes, so this is the re-check on the way back from the tray.
    PostMessageW(window, TrayCallbackMessage, TrayIconIdentifier, WM_LBUTTONUP);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(window) != FALSE; }));
    EXPECT_TRUE(waitFor([&] { return linkText(relay) == L"192.168.1.23"; })) << "still " << linkText(relay);
    EXPECT_TRUE(waitFor([&] { return textOf(qrAddress) == L"http://192.168.1.23/"; }))
        << "the QR code's window does not follow the address line: " << textOf(qrAddress);
    EXPECT_EQ(linkTip(relay), L"http://192.168.1.23/\r\nhttp://192.168.56.1/");

    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window); }));
    EXPECT_EQ(trayTip(), L"Tavrelo 简易版 http://192.168.1.23/");
}

TEST(NoNetwork, TheLineSaysSoWithWhatToDoAndTheAddressComesOnceAWiFiJoins) {
    ProgramUnderTest relay(environmentPath("RELAY_LITE_EXE"));
    HWND window = relay.mainWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(linkText(relay), L"未连接网络");
    EXPECT_NE(linkTip(relay).find(L"请连接 Wi-Fi 或插上网线"), std::wstring::npos) << "the tip says what to do";
    // No code of the loopback's address, which would open the phone itself: the notice and what to do.
    HWND qr = relay.openQrWindow();
    ASSERT_TRUE(qr);
    SetWindowPos(qr, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND qrCode = ProgramUnderTest::qrPart(qr, QrWindowPart::Code);
    HWND qrAddress = ProgramUnderTest::qrPart(qr, QrWindowPart::Address);
    EXPECT_FALSE(IsWindowVisible(qrCode));
    EXPECT_EQ(textOf(qrAddress), L"未连接网络");
    EXPECT_EQ(textOf(ProgramUnderTest::qrPart(qr, QrWindowPart::Hint)), L"连接 Wi-Fi 或插上网线后，这里显示二维码");
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window) && IsIconic(window); }));
    EXPECT_EQ(trayTip(), L"Tavrelo 简易版 未连接网络");

    ASSERT_TRUE(changeNetwork()) << "the script did not join the Wi-Fi";
    // The window stays in the tray: the address comes from the program's own
    // re-check (Wine reports no change), within a few seconds.
    EXPECT_TRUE(waitFor([&] { return linkText(relay) == L"192.168.1.23"; }, 10000)) << "still " << linkText(relay);
    EXPECT_EQ(trayTip(), L"Tavrelo 简易版 http://192.168.1.23/");
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(qrCode) != FALSE; })) << "the code comes back";
    EXPECT_EQ(textOf(qrAddress), L"http://192.168.1.23/");
}

// Wine takes the requests for change reports and never reports: the window
// (in the tray, so that no showing of it looks again), its tray tip and the
// QR code follow by the program's own looks at the adapter tables alone.
void expectFollowsInTheTray(const std::wstring& before, const std::wstring& after) {
    ProgramUnderTest relay(environmentPath("RELAY_FULL_EXE"));
    HWND window = relay.mainWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(linkText(relay), before);
    HWND qr = relay.openQrWindow();
    ASSERT_TRUE(qr);
    SetWindowPos(qr, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND qrAddress = ProgramUnderTest::qrPart(qr, QrWindowPart::Address);
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(window) && IsIconic(window); }));

    ASSERT_TRUE(changeNetwork()) << "the script did not change the network";
    const DWORD changed = GetTickCount();
    EXPECT_TRUE(waitFor([&] { return linkText(relay) == after; }, 10000)) << "still " << linkText(relay);
    EXPECT_LE(GetTickCount() - changed, 10000u);
    const std::wstring afterInTip = after == L"未连接网络" ? after : L"http://" + after + L"/";
    EXPECT_EQ(trayTip(), L"Tavrelo 完整版 " + afterInTip);
    EXPECT_EQ(textOf(qrAddress), afterInTip);
}

TEST(AddressChanges, TheLineTheTrayTipAndTheQrCodeFollowWithinTenSeconds) {
    expectFollowsInTheTray(L"192.168.1.23", L"192.168.1.77");
}

TEST(NetworkLeaves, TheLineTheTrayTipAndTheQrCodeSaySoWithinTenSeconds) {
    expectFollowsInTheTray(L"192.168.1.23", L"未连接网络");
}

TEST(UnreportedJoin, WithoutChangeReportsTheAdaptersAreListedAgainAndAJoinShowsWithinTenSeconds) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    HWND window = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    HWND link = CreateWindowExW(0, hyperlinkClass(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 100,
                                20, window, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window && link);
    {
        TrayIcon tray(window, [](DWORD, NOTIFYICONDATAW*) -> BOOL { return TRUE; });
        AddressDisplay display(window, link, tray, "\xBC\xF2\xD2\xD7\xB0\xE6", nullptr, ChangeReports::NotAsked);
        EXPECT_EQ(textOf(link), L"192.168.56.1");
        waitFor([] { return false; }, 500);  // the message loop runs: the display is past its start
        ASSERT_TRUE(changeNetwork()) << "the script did not join the Wi-Fi";
        EXPECT_TRUE(waitFor([&] { return textOf(link) == L"192.168.1.23"; }, 10000)) << "still " << textOf(link);
        EXPECT_EQ(display.pageAddress(), Text("192.168.1.23"));
    }
    DestroyWindow(window);
    WSACleanup();
}

}  // namespace
