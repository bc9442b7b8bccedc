// Which request asks for which of the site's icons, and what it is answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/site_icons.h"

namespace {

using namespace std::string_literals;

// One case of the table below: `what` names it in the test output, `request` holds the raw bytes
// as read from the socket, and `icon` is the icon it must ask for, or nullopt when it must not be
// taken for an icon request at all. `headOnly` defaults to false, so only the HEAD cases set it.
struct IconCase {
    const char* what;
    std::string request;
    std::optional<SiteIcon> icon;
    bool headOnly = false;
};

// gtest uses this overload to print a parameter, so a failing case is named by its description
// rather than by a dump of the struct's bytes.
void PrintTo(const IconCase& c, std::ostream* out) { *out << c.what; }

class RequestedSiteIconTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(RequestedSiteIconTest, TakesTheIconsPathsExactlyFromAGetOrHead) {
    const IconCase& c = GetParam();
    // The raw text goes through readRequest first, and requestedSiteIcon judges only what that
    // parsed. Asserting on has_value stops the test before `*c.icon` or `asked->` could be read
    // from an empty optional.
    const std::optional<SiteIconRequest> asked = requestedSiteIcon(readRequest(c.request));
    ASSERT_EQ(asked.has_value(), c.icon.has_value());
    if (!asked) return;
    EXPECT_EQ(asked->icon, *c.icon);
    EXPECT_EQ(asked->headOnly, c.headOnly);
}

// This starts with a space, so that "GET /favicon.ico" + headers forms a whole request line with
// its version, then two header lines, then the blank line that ends the head.
const std::string headers = " HTTP/1.1\r\nHost: 192.168.1.5\r\nAccept: image/*\r\n\r\n";

// The accepted cases show that the path must equal one of three names exactly, after GET or HEAD,
// with any query string dropped and with a missing version or bare LF line ends tolerated. The
// rejected ones show the match is case-sensitive, whole-name, taken from the request line only,
// and needs the method in upper case followed by a single space. The last case uses the `s`
// literal, so the zero byte stays inside the string instead of ending it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestedSiteIconTest,
    ::testing::Values(
        IconCase{"the tab's icon", "GET /favicon.ico" + headers, SiteIcon::Favicon},
        IconCase{"the home screen's tile", "GET /apple-touch-icon.png" + headers, SiteIcon::TouchIcon},
        IconCase{"the older phones' name for it", "GET /apple-touch-icon-precomposed.png" + headers, SiteIcon::TouchIcon},
        IconCase{"HEAD", "HEAD /favicon.ico" + headers, SiteIcon::Favicon, true},
        IconCase{"HEAD of the tile", "HEAD /apple-touch-icon.png" + headers, SiteIcon::TouchIcon, true},
        IconCase{"a query string is ignored", "GET /favicon.ico?v=2" + headers, SiteIcon::Favicon},
        IconCase{"an empty query string too", "GET /apple-touch-icon.png?" + headers, SiteIcon::TouchIcon},
        IconCase{"no protocol version", "GET /favicon.ico\r\n\r\n", SiteIcon::Favicon},
        IconCase{"lines ended by a bare LF", "GET /favicon.ico HTTP/1.0\n\n", SiteIcon::Favicon},
        IconCase{"only the request line so far", "GET /favicon.ico HTTP/1.1\r\n", SiteIcon::Favicon},
        IconCase{"the page", "GET /" + headers, std::nullopt},
        IconCase{"a sized tile the program does not have", "GET /apple-touch-icon-120x120.png" + headers, std::nullopt},
        IconCase{"another case", "GET /Favicon.ico" + headers, std::nullopt},
        IconCase{"more after the name", "GET /favicon.icon" + headers, std::nullopt},
        IconCase{"a folder of that name", "GET /favicon.ico/" + headers, std::nullopt},
        IconCase{"in another folder", "GET /icons/favicon.ico" + headers, std::nullopt},
        IconCase{"in the query string only", "GET /?x=/favicon.ico" + headers, std::nullopt},
        IconCase{"in a header line only", "GET / HTTP/1.1\r\nReferer: http://192.168.1.5/favicon.ico\r\n\r\n",
                 std::nullopt},
        IconCase{"a proxy's absolute address", "GET http://192.168.1.5/favicon.ico" + headers, std::nullopt},
        IconCase{"two spaces after the method", "GET  /favicon.ico" + headers, std::nullopt},
        IconCase{"POST", "POST /favicon.ico HTTP/1.1\r\nContent-Length: 0\r\n\r\n", std::nullopt},
        IconCase{"lower-case get", "get /favicon.ico" + headers, std::nullopt},
        IconCase{"method word alone", "GET\r\n\r\n", std::nullopt},
        IconCase{"cut by a zero byte", "GET /favicon\0.ico HTTP/1.1\r\n\r\n"s, std::nullopt}));

// The first maker serves Favicon and the second TouchIcon. "ICO\0bytes" is 3 + 1 + 5 = 9 bytes,
// the zero included, hence Content-Length: 9; "\x89PNG" is 4.
TEST(SiteIcons, AnswerEachImageMadeOnceWithItsTypeLengthAndADaysCaching) {
    std::vector<std::string> made;
    SiteIcons icons({[&] {
                         made.push_back("ico");
                         return ByteData("ICO\0bytes"s);
                     },
                     [&] {
                         made.push_back("png");
                         return ByteData("\x89PNG");
                     }});
    const std::string iconAnswer =
        "HTTP/1.0 200 OK\r\nContent-Type: image/x-icon\r\nContent-Length: 9\r\n"
        "Cache-Control: max-age=86400\r\nX-Frame-Options: DENY\r\n"
        "Content-Security-Policy: frame-ancestors 'none'\r\nConnection: close\r\n\r\n";
    const std::string tileAnswer =
        "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4\r\n"
        "Cache-Control: max-age=86400\r\nX-Frame-Options: DENY\r\n"
        "Content-Security-Policy: frame-ancestors 'none'\r\nConnection: close\r\n\r\n";
    // Constructing SiteIcons calls neither maker.
    EXPECT_TRUE(made.empty()) << "nothing is made before it is asked for";
    EXPECT_EQ(icons.answer(SiteIcon::Favicon), iconAnswer + "ICO\0bytes"s);
    // headerBlock is the answer without its body, for HEAD, and reuses the image already made.
    EXPECT_EQ(icons.headerBlock(SiteIcon::Favicon), iconAnswer);
    EXPECT_EQ(made, std::vector<std::string>{"ico"});
    // Asking only for the header block is enough to make the PNG, as `made` shows below.
    EXPECT_EQ(icons.headerBlock(SiteIcon::TouchIcon), tileAnswer);
    EXPECT_EQ(icons.answer(SiteIcon::TouchIcon), tileAnswer + "\x89PNG");
    // Asking again calls no maker a second time: each image is made once and kept.
    EXPECT_EQ(icons.answer(SiteIcon::Favicon), iconAnswer + "ICO\0bytes"s);
    EXPECT_EQ(made, (std::vector<std::string>{"ico", "png"}));
}

// A null maker and a maker returning empty data both end in a 404 with `no-store`. `tries` staying
// at 1 across answer and headerBlock shows that the empty result is kept as well.
TEST(SiteIcons, AnImageThatCouldNotBeMadeIsNotFound) {
    int tries = 0;
    SiteIcons icons({nullptr, [&] {
                         ++tries;
                         return ByteData();
                     }});
    const std::string notFound =
        "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nCache-Control: no-store\r\nX-Frame-Options: DENY\r\n"
        "Content-Security-Policy: frame-ancestors 'none'\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(icons.answer(SiteIcon::Favicon), notFound);
    EXPECT_EQ(icons.answer(SiteIcon::TouchIcon), notFound);
    EXPECT_EQ(icons.headerBlock(SiteIcon::TouchIcon), notFound);
    EXPECT_EQ(tries, 1) << "a failure is kept too";
}

}  // namespace
