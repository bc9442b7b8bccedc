// Whom a request may act for: the Host it names and the page that sent it, and
// what each edition makes of both.
#include <gtest/gtest.h>

#include <string>

#include "core/answer.h"
#include "core/request_origin.h"
#include "core/site_icons.h"
#include "fake_site_icons.h"
#include "gbk.h"
#include "full/control_pages.h"
#include "full/full_request.h"
#include "lite/simple_control_page.h"
#include "lite/simple_request_handler.h"

namespace {

// The PC's names, and the DNS suffix its network gives it, as the adapters list it.
const PcNames ThisPc{.names = {"DESKTOP-4U2K", "DESKTOP-4U2K"}, .suffixes = {"corp.example", "", "Office.Example."}};
// This percent-encoded value is the token that the simple edition's table maps to the chord letter
// J in the handler test's "previous" case.
const std::string PreviousTrack = "%C9%CF%D2%BB%CA%D7";
const std::string PressTarget = "/?run_s=" + PreviousTrack;

// A press of each edition with these header lines: the simple edition's GET,
// the full edition's POST.
std::string simplePress(const std::string& headers, const std::string& target = PressTarget) {
    // Each header line in headers must end with CRLF, and the extra CRLF ends the block. There is
    // no body.
    return "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}
std::string fullPress(const std::string& headers, const std::string& target = "/") {
    const std::string body = "run_s=" + PreviousTrack + "&psw_s=";
    // Content-Length is computed from the body, so the framing stays right whatever PreviousTrack
    // holds.
    return "POST " + target + " HTTP/1.1\r\n" + headers +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

struct HostCase {
    const char* what;
    std::string headers;  // the Host line or lines, if any
    // What addresseeOf must say, and what decides each edition's outcome below.
    Addressee addressee;
    std::string authority = {};  // a target in absolute form: http:// and this, if any
};
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.what; }

class HostRuleTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostRuleTest, ServesOnlyRequestsThatNameThisPc) {
    const HostCase& c = GetParam();
    const std::string prefix = c.authority.empty() ? "" : "http://" + c.authority;
    const std::string simple = simplePress(c.headers, prefix + PressTarget);
    // addresseeOf is checked directly, then each edition must agree with it.
    EXPECT_EQ(addresseeOf(readRequest(simple), ThisPc), c.addressee);
    // Each edition: refused before anything else, or judged as usual (the
    // simple edition's press names no page here, which it refuses for that).
    EXPECT_EQ(judgeSimpleRequest(readRequest(simple), ThisPc).refusal,
              c.addressee == Addressee::ThisPc ? SimpleRefusal::PressWithoutPage : SimpleRefusal::AnotherHost);
    // The full edition's POST goes to "/" or to its absolute form with the same authority.
    const FullJudgement full = judgeFullRequest(readRequest(fullPress(c.headers, prefix + "/")), "7395", ThisPc);
    EXPECT_EQ(full.outcome, c.addressee == Addressee::ThisPc ? FullOutcome::PlayCommand : FullOutcome::WrongHost);
}

// The refusal of another name says how to get in: this PC's address as a
// link, and its name; a name that could carry markup is left out.
TEST(ForbiddenAnswer, NamesThisPcsAddressAsALinkAndItsName) {
    // Everything after the first blank line, with the +4 skipping "\r\n\r\n".
    const auto bodyOf = [](const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); };
    PcNames pc = ThisPc;
    // With an address set, the link is built from it.
    pc.address = "192.168.1.23";
    const std::string answer = forbiddenAnswer(pc);
    // rfind at position 0 tests whether the text starts with the status line.
    EXPECT_EQ(answer.rfind("HTTP/1.0 403 Forbidden\r\n", 0), 0u);
    // The expected text is converted to GBK, the encoding the answer is compared in.
    EXPECT_NE(bodyOf(answer).find(gbkFromUtf8("这台电脑（电脑名 DESKTOP-4U2K）的遥控页面："
                                              "<a href=\"http://192.168.1.23/\">http://192.168.1.23/</a>")),
              std::string::npos);
    pc.address.clear();  // no network shown: the name's address instead
    // Without an address, the link uses the first computer name.
    EXPECT_NE(bodyOf(forbiddenAnswer(pc)).find("<a href=\"http://DESKTOP-4U2K/\">"), std::string::npos);
    pc.names = {"x\"><script>"};
    const std::string withoutName = bodyOf(forbiddenAnswer(pc));
    // A name holding a quote and angle brackets is left out entirely rather than written into the
    // page.
    EXPECT_EQ(withoutName.find("script"), std::string::npos);
    // The fixed instruction text still appears when the name is left out.
    EXPECT_NE(withoutName.find(gbkFromUtf8("请输入遥控程序窗口中显示的地址")), std::string::npos);
}

// ThisPc's suffixes include an empty one and "Office.Example." with a root dot, so
// "DESKTOP-4U2K.office.example:80" matches once case, port and dot are set aside. A name that only
// contains the computer name, has labels inserted between it and a known suffix, or has labels
// after that suffix is another host. So are two Host lines, even when both name this PC. A bare
// name in an absolute target with no Host line ("Desktop-4U2K:80") is accepted, but credentials
// ("u@") never are.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostRuleTest,
    ::testing::Values(
        HostCase{"no Host line (HTTP/1.0)", "", Addressee::ThisPc},
        HostCase{"IPv4 literal", "Host: 192.168.1.5\r\n", Addressee::ThisPc},
        HostCase{"IPv4 literal with a port", "Host: 192.168.1.5:80\r\n", Addressee::ThisPc},
        HostCase{"IPv4 literal with another port", "Host: 10.0.0.2:8080\r\n", Addressee::ThisPc},
        HostCase{"IPv4 literal with an octet of 255 (a host on a /16)", "Host: 10.0.0.255\r\n", Addressee::ThisPc},
        HostCase{"IPv4 literal with an octet past 255", "Host: 10.0.0.256\r\n", Addressee::AnotherHost},
        HostCase{"bracketed IPv6 literal", "Host: [fe80::1c2a:3bff:fe4d:5e6f]\r\n", Addressee::ThisPc},
        HostCase{"bracketed IPv6 loopback with a port", "Host: [::1]:80\r\n", Addressee::ThisPc},
        HostCase{"bracketed IPv6 literal holding an IPv4 address", "Host: [::ffff:192.168.1.5]\r\n",
                 Addressee::ThisPc},
        HostCase{"localhost", "Host: localhost\r\n", Addressee::ThisPc},
        HostCase{"localhost in capitals, with a port", "Host: LOCALHOST:80\r\n", Addressee::ThisPc},
        HostCase{"the computer name", "Host: DESKTOP-4U2K\r\n", Addressee::ThisPc},
        HostCase{"the computer name in other letter case", "Host: desktop-4u2k\r\n", Addressee::ThisPc},
        HostCase{"the computer name with a private suffix", "Host: desktop-4u2k.lan\r\n", Addressee::ThisPc},
        HostCase{"the computer name with a longer private suffix and a port", "Host: Desktop-4u2k.home.arpa:80\r\n",
                 Addressee::ThisPc},
        HostCase{"the computer name with .local", "Host: desktop-4u2k.local\r\n", Addressee::ThisPc},
        HostCase{"the computer name with .internal", "Host: desktop-4u2k.internal\r\n", Addressee::ThisPc},
        HostCase{"the computer name with .localdomain", "Host: desktop-4u2k.localdomain\r\n", Addressee::ThisPc},
        HostCase{"the computer name with .home and the root's dot", "Host: desktop-4u2k.HOME.\r\n", Addressee::ThisPc},
        HostCase{"the computer name with the network's suffix", "Host: desktop-4u2k.corp.example\r\n", Addressee::ThisPc},
        HostCase{"the computer name with a network's suffix written with the root's dot",
                 "Host: DESKTOP-4U2K.office.example:80\r\n", Addressee::ThisPc},
        HostCase{"the computer name with a foreign suffix", "Host: desktop-4u2k.attacker.example\r\n", Addressee::AnotherHost},
        HostCase{"the computer name with a foreign suffix and a port", "Host: DESKTOP-4U2K.attacker.example:80\r\n",
                 Addressee::AnotherHost},
        HostCase{"the computer name with a foreign suffix and the root's dot", "Host: desktop-4u2k.evil.com.\r\n",
                 Addressee::AnotherHost},
        HostCase{"the computer name under a name in the network's suffix",
                 "Host: desktop-4u2k.www.corp.example\r\n", Addressee::AnotherHost},
        HostCase{"the computer name with the network's suffix and more", "Host: desktop-4u2k.corp.example.com\r\n",
                 Addressee::AnotherHost},
        HostCase{"the computer name under a private suffix's name", "Host: desktop-4u2k.attacker.lan\r\n", Addressee::AnotherHost},
        HostCase{"the computer name with a private suffix and more", "Host: desktop-4u2k.lan.attacker.example\r\n",
                 Addressee::AnotherHost},
        HostCase{"the computer name with .local and more, and a port", "Host: DESKTOP-4U2K.local.evil.com:80\r\n",
                 Addressee::AnotherHost},
        HostCase{"the computer name with a suffix that only ends like a private one",
                 "Host: desktop-4u2k.evil-local\r\n", Addressee::AnotherHost},
        HostCase{"the computer name ending in the root's dot", "Host: desktop-4u2k.\r\n", Addressee::ThisPc},
        HostCase{"spaces around the value", "Host:   192.168.1.5  \r\n", Addressee::ThisPc},
        HostCase{"another site", "Host: attacker.example\r\n", Addressee::AnotherHost},
        HostCase{"another site with a port", "Host: attacker.example:80\r\n", Addressee::AnotherHost},
        HostCase{"another site in capitals", "Host: ATTACKER.EXAMPLE\r\n", Addressee::AnotherHost},
        HostCase{"a name that only begins with the computer name", "Host: desktop-4u2k-evil.example\r\n", Addressee::AnotherHost},
        HostCase{"the computer name as a subdomain's tail", "Host: evil.desktop-4u2k\r\n", Addressee::AnotherHost},
        HostCase{"localhost as a prefix", "Host: localhost.attacker.example\r\n", Addressee::AnotherHost},
        HostCase{"a name made of digits and dots", "Host: 192.168.1.5.attacker.example\r\n", Addressee::AnotherHost},
        HostCase{"an IPv4 literal out of range", "Host: 192.168.1.256\r\n", Addressee::AnotherHost},
        HostCase{"an IPv4 literal of three parts", "Host: 192.168.1\r\n", Addressee::AnotherHost},
        HostCase{"an unbracketed IPv6 literal", "Host: fe80::1\r\n", Addressee::AnotherHost},
        HostCase{"a bracketed name", "Host: [attacker.example]\r\n", Addressee::AnotherHost},
        HostCase{"an empty Host", "Host: \r\n", Addressee::AnotherHost},
        HostCase{"a port of letters", "Host: 192.168.1.5:http\r\n", Addressee::AnotherHost},
        HostCase{"an empty port", "Host: 192.168.1.5:\r\n", Addressee::AnotherHost},
        HostCase{"credentials before the host", "Host: user@192.168.1.5\r\n", Addressee::AnotherHost},
        HostCase{"two Host lines, the first this PC", "Host: 192.168.1.5\r\nHost: attacker.example\r\n", Addressee::AnotherHost},
        HostCase{"two Host lines, both this PC", "Host: 192.168.1.5\r\nhost: 192.168.1.5\r\n", Addressee::AnotherHost},
        HostCase{"an absolute target naming this PC", "Host: 192.168.1.5\r\n", Addressee::ThisPc, "192.168.1.5"},
        HostCase{"an absolute target naming this PC by name without a Host line", "", Addressee::ThisPc,
                 "Desktop-4U2K:80"},
        HostCase{"an absolute target naming another site", "Host: 192.168.1.5\r\n", Addressee::AnotherHost,
                 "attacker.example"},
        HostCase{"an absolute target naming another site without a Host line", "", Addressee::AnotherHost,
                 "attacker.example"},
        HostCase{"an absolute target with credentials", "Host: 192.168.1.5\r\n", Addressee::AnotherHost,
                 "u@192.168.1.5"}));

struct SiteCase {
    const char* what;
    std::string headers;  // Host and the lines that name the sending page
    // What senderOf must say, and what drives each edition's verdict below.
    Sender sender;
};
void PrintTo(const SiteCase& c, std::ostream* out) { *out << c.what; }

class CrossSiteRuleTest : public ::testing::TestWithParam<SiteCase> {};

TEST_P(CrossSiteRuleTest, OnlyThePageOfThisPcPresses) {
    const SiteCase& c = GetParam();
    // The sender is read from the full edition's POST, and the same header lines are then fed to
    // the simple edition's GET.
    EXPECT_EQ(senderOf(readRequest(fullPress(c.headers))), c.sender);
    // The simple edition plays only a press its own page sent: another site's
    // gets the page alone, and one that names no page a refusal that says so.
    const SimpleJudgement simple = judgeSimpleRequest(readRequest(simplePress(c.headers)), ThisPc);
    // The simple edition presses only when the page of this PC is named.
    EXPECT_EQ(simple.pressed != nullptr, c.sender == Sender::ThisSite);
    // A press from another site is not refused, only left unplayed, so it gets the page. A press
    // naming no page gets the refusal.
    EXPECT_EQ(simple.refusal, c.sender == Sender::Unnamed ? SimpleRefusal::PressWithoutPage : SimpleRefusal::None);
    // The full edition judges the press as sent by another site, which plays
    // nothing; a POST that names no page is a script's, and plays.
    const FullJudgement full = judgeFullRequest(readRequest(fullPress(c.headers)), "7395", ThisPc);
    // This is an assertion, so a wrong outcome stops the test before crossSite, which is checked
    // only for a command to play.
    ASSERT_EQ(full.outcome, FullOutcome::PlayCommand);
    EXPECT_EQ(full.crossSite, c.sender == Sender::AnotherSite);
}

// An empty Referer still names a sender and counts as another site. ":80" is the same origin as no
// port, but https or port 8080 is not, and "null" never matches. Origin outweighs a Referer of the
// page, two Origin lines are refused, and a Referer is judged by its own scheme and host, not by
// the PC's address appearing anywhere inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrossSiteRuleTest,
    ::testing::Values(
        SiteCase{"neither Origin nor Referer: typed, bookmarked or hidden", "Host: 192.168.1.5\r\n", Sender::Unnamed},
        SiteCase{"an empty Referer is still a Referer", "Host: 192.168.1.5\r\nReferer: \r\n", Sender::AnotherSite},
        SiteCase{"Referer of the page without a Host line", "Referer: http://192.168.1.5/\r\n", Sender::AnotherSite},
        SiteCase{"Origin of the page itself", "Host: 192.168.1.5\r\nOrigin: http://192.168.1.5\r\n", Sender::ThisSite},
        SiteCase{"Origin with the default port written out", "Host: 192.168.1.5\r\nOrigin: http://192.168.1.5:80\r\n",
                 Sender::ThisSite},
        SiteCase{"Origin of the page by the computer name, other case",
                 "Host: desktop-4u2k.lan\r\nOrigin: http://DESKTOP-4U2K.lan\r\n", Sender::ThisSite},
        SiteCase{"Referer of the page itself", "Host: 192.168.1.5\r\nReferer: http://192.168.1.5/?run_s=" + PreviousTrack +
                                                   "\r\n",
                 Sender::ThisSite},
        SiteCase{"Origin of another site", "Host: 192.168.1.5\r\nOrigin: http://attacker.example\r\n", Sender::AnotherSite},
        SiteCase{"Origin of the same host over https", "Host: 192.168.1.5\r\nOrigin: https://192.168.1.5\r\n", Sender::AnotherSite},
        SiteCase{"Origin of the same host on another port", "Host: 192.168.1.5\r\nOrigin: http://192.168.1.5:8080\r\n", Sender::AnotherSite},
        SiteCase{"an opaque Origin", "Host: 192.168.1.5\r\nOrigin: null\r\n", Sender::AnotherSite},
        SiteCase{"Origin of another site beside a Referer of the page",
                 "Host: 192.168.1.5\r\nOrigin: http://attacker.example\r\nReferer: http://192.168.1.5/\r\n", Sender::AnotherSite},
        SiteCase{"two Origin lines, the first the page's",
                 "Host: 192.168.1.5\r\nOrigin: http://192.168.1.5\r\nOrigin: http://attacker.example\r\n", Sender::AnotherSite},
        SiteCase{"no Origin, a Referer of another site", "Host: 192.168.1.5\r\nReferer: https://attacker.example/x\r\n", Sender::AnotherSite},
        SiteCase{"no Origin, a Referer naming the PC inside another site's address",
                 "Host: 192.168.1.5\r\nReferer: http://attacker.example/192.168.1.5/\r\n", Sender::AnotherSite},
        SiteCase{"no Origin, a Referer with credentials", "Host: 192.168.1.5\r\nReferer: http://u@192.168.1.5/\r\n", Sender::AnotherSite},
        SiteCase{"no Origin, a Referer of an app", "Host: 192.168.1.5\r\nReferer: android-app://com.example/\r\n", Sender::AnotherSite}));

// No page of another site may show one of ours in a frame, where a bait laid
// over it would turn the owner's click into a press: every kind of answer says
// so in its header block.
TEST(EveryAnswer, RefusesToBeShownInAnotherSitesFrame) {
    SiteIcons icons(fakeSiteIconImages());
    // Built with no images: its Favicon answer is the 404 listed below.
    SiteIcons noIcons;
    std::vector<std::string> answers{
        composeAnswer({SimpleControlPage}),
        composeAnswer({WrongPasswordPage, buildControlPage("Song")}),
        std::string(RedirectAnswer),
        forbiddenAnswer(ThisPc),
        std::string(PressWithoutPageAnswer),
        std::string(icons.answer(SiteIcon::Favicon)),
        std::string(icons.headerBlock(SiteIcon::TouchIcon)),
        std::string(noIcons.answer(SiteIcon::Favicon)),  // 404
    };
    // A refusal for every fault, so none of those answers goes unchecked.
    for (RequestFault fault : {RequestFault::Malformed, RequestFault::HeaderTooLarge, RequestFault::BodyTooLarge,
                               RequestFault::TransferCoding, RequestFault::UnsupportedVersion})
        answers.emplace_back(refusalOf(fault));
    for (const std::string& answer : answers) {
        // The +2 keeps the CRLF that ends the last header line, so a search bounded by "\r\n" on
        // both sides also finds the last header.
        const std::string headerBlock = answer.substr(0, answer.find("\r\n\r\n") + 2);
        // On failure, GoogleTest prints the header block being checked.
        SCOPED_TRACE(headerBlock);
        EXPECT_NE(headerBlock.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos);
        EXPECT_NE(headerBlock.find("\r\nContent-Security-Policy: frame-ancestors 'none'\r\n"), std::string::npos);
    }
}

}  // namespace
