// Whom a request may act for: the Host it names and the page that sent it, and
// what each edition makes of both.
#include <gtest/gtest.h>

#include <string>

#include "core/request_origin.h"
#include "full/full_request.h"
#include "lite/simple_request_handler.h"

namespace {

const PcNames ThisPc{{"DESKTOP-4U2K", "DESKTOP-4U2K"}};
const std::string PreviousTrack = "%C9%CF%D2%BB%CA%D7";

// A press of each edition with these header lines: the simple edition's GET,
// the full edition's POST.
std::string simplePress(const std::string& headers) {
    return "GET /?run_s=" + PreviousTrack + " HTTP/1.1\r\n" + headers + "\r\n";
}
std::string fullPress(const std::string& headers) {
    const std::string body = "run_s=" + PreviousTrack + "&psw_s=";
    return "POST / HTTP/1.1\r\n" + headers + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct HostCase {
    const char* what;
    std::string headers;  // the Host line or lines, if any
    bool namesThisPc;
};
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.what; }

class HostRuleTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostRuleTest, ServesOnlyRequestsThatNameThisPc) {
    const HostCase& c = GetParam();
    EXPECT_EQ(hostNamesThisPc(simplePress(c.headers), ThisPc), c.namesThisPc);
    // Each edition: refused before anything else, or judged as usual.
    const SimpleJudgement simple = judgeSimpleRequest(simplePress(c.headers), ThisPc);
    EXPECT_EQ(simple.hostNamesThisPc, c.namesThisPc);
    EXPECT_EQ(simple.pressed != nullptr, c.namesThisPc);
    const FullJudgement full = judgeFullRequest(fullPress(c.headers), "7395", ThisPc);
    EXPECT_EQ(full.outcome, c.namesThisPc ? FullOutcome::PlayCommand : FullOutcome::WrongHost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRuleTest,
    ::testing::Values(
        HostCase{"no Host line (HTTP/1.0)", "", true},
        HostCase{"IPv4 literal", "Host: 192.168.1.5\r\n", true},
        HostCase{"IPv4 literal with a port", "Host: 192.168.1.5:80\r\n", true},
        HostCase{"IPv4 literal with another port", "Host: 10.0.0.2:8080\r\n", true},
        HostCase{"bracketed IPv6 literal", "Host: [fe80::1c2a:3bff:fe4d:5e6f]\r\n", true},
        HostCase{"bracketed IPv6 loopback with a port", "Host: [::1]:80\r\n", true},
        HostCase{"localhost", "Host: localhost\r\n", true},
        HostCase{"localhost in capitals, with a port", "Host: LOCALHOST:80\r\n", true},
        HostCase{"the computer name", "Host: DESKTOP-4U2K\r\n", true},
        HostCase{"the computer name in other letter case", "Host: desktop-4u2k\r\n", true},
        HostCase{"the computer name with a suffix", "Host: desktop-4u2k.lan\r\n", true},
        HostCase{"the computer name with a longer suffix and a port", "Host: Desktop-4u2k.home.arpa:80\r\n", true},
        HostCase{"the computer name ending in the root's dot", "Host: desktop-4u2k.\r\n", true},
        HostCase{"spaces around the value", "Host:   192.168.1.5  \r\n", true},
        HostCase{"another site", "Host: attacker.example\r\n", false},
        HostCase{"another site with a port", "Host: attacker.example:80\r\n", false},
        HostCase{"another site in capitals", "Host: ATTACKER.EXAMPLE\r\n", false},
        HostCase{"a name that only begins with the computer name", "Host: desktop-4u2k-evil.example\r\n", false},
        HostCase{"the computer name as a subdomain's tail", "Host: evil.desktop-4u2k\r\n", false},
        HostCase{"localhost as a prefix", "Host: localhost.attacker.example\r\n", false},
        HostCase{"a name made of digits and dots", "Host: 192.168.1.5.attacker.example\r\n", false},
        HostCase{"an IPv4 literal out of range", "Host: 192.168.1.256\r\n", false},
        HostCase{"an IPv4 literal of three parts", "Host: 192.168.1\r\n", false},
        HostCase{"an unbracketed IPv6 literal", "Host: fe80::1\r\n", false},
        HostCase{"a bracketed name", "Host: [attacker.example]\r\n", false},
        HostCase{"an empty Host", "Host: \r\n", false},
        HostCase{"a port of letters", "Host: 192.168.1.5:http\r\n", false},
        HostCase{"an empty port", "Host: 192.168.1.5:\r\n", false},
        HostCase{"credentials before the host", "Host: user@192.168.1.5\r\n", false},
        HostCase{"two Host lines, the first this PC", "Host: 192.168.1.5\r\nHost: attacker.example\r\n", false},
        HostCase{"two Host lines, both this PC", "Host: 192.168.1.5\r\nhost: 192.168.1.5\r\n", false}));

struct SiteCase {
    const char* what;
    std::string headers;  // Host and the lines that name the sending page
    bool anotherSite;
};
void PrintTo(const SiteCase& c, std::ostream* out) { *out << c.what; }

class CrossSiteRuleTest : public ::testing::TestWithParam<SiteCase> {};

TEST_P(CrossSiteRuleTest, APageOfAnotherSitePressesNothing) {
    const SiteCase& c = GetParam();
    EXPECT_EQ(sentByAnotherSite(fullPress(c.headers)), c.anotherSite);
    // The simple edition then answers with the page alone; the full edition
    // judges the press as sent by another site, which plays nothing.
    EXPECT_EQ(judgeSimpleRequest(simplePress(c.headers), ThisPc).pressed == nullptr, c.anotherSite);
    const FullJudgement full = judgeFullRequest(fullPress(c.headers), "7395", ThisPc);
    ASSERT_EQ(full.outcome, FullOutcome::PlayCommand);
    EXPECT_EQ(full.crossSite, c.anotherSite);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrossSiteRuleTest,
    ::testing::Values(
        SiteCase{"neither Origin nor Referer: typed or bookmarked", "Host: 192.168.1.5\r\n", false},
        SiteCase{"Origin of the page itself", "Host: 192.168.1.5\r\nOrigin: http://192.168.1.5\r\n", false},
        SiteCase{"Origin with the default port written out", "Host: 192.168.1.5\r\nOrigin: http://192.168.1.5:80\r\n",
                 false},
        SiteCase{"Origin of the page by the computer name, other case",
                 "Host: desktop-4u2k.lan\r\nOrigin: http://DESKTOP-4U2K.lan\r\n", false},
        SiteCase{"Referer of the page itself", "Host: 192.168.1.5\r\nReferer: http://192.168.1.5/?run_s=" + PreviousTrack +
                                                   "\r\n",
                 false},
        SiteCase{"Origin of another site", "Host: 192.168.1.5\r\nOrigin: http://attacker.example\r\n", true},
        SiteCase{"Origin of the same host over https", "Host: 192.168.1.5\r\nOrigin: https://192.168.1.5\r\n", true},
        SiteCase{"Origin of the same host on another port", "Host: 192.168.1.5\r\nOrigin: http://192.168.1.5:8080\r\n", true},
        SiteCase{"an opaque Origin", "Host: 192.168.1.5\r\nOrigin: null\r\n", true},
        SiteCase{"Origin of another site beside a Referer of the page",
                 "Host: 192.168.1.5\r\nOrigin: http://attacker.example\r\nReferer: http://192.168.1.5/\r\n", true},
        SiteCase{"two Origin lines, the first the page's",
                 "Host: 192.168.1.5\r\nOrigin: http://192.168.1.5\r\nOrigin: http://attacker.example\r\n", true},
        SiteCase{"no Origin, a Referer of another site", "Host: 192.168.1.5\r\nReferer: https://attacker.example/x\r\n", true},
        SiteCase{"no Origin, a Referer naming the PC inside another site's address",
                 "Host: 192.168.1.5\r\nReferer: http://attacker.example/192.168.1.5/\r\n", true},
        SiteCase{"no Origin, a Referer with credentials", "Host: 192.168.1.5\r\nReferer: http://u@192.168.1.5/\r\n", true},
        SiteCase{"no Origin, a Referer of an app", "Host: 192.168.1.5\r\nReferer: android-app://com.example/\r\n", true}));

}  // namespace
