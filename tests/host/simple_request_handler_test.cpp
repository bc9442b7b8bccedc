// The simple edition's answer and judgement: which request plays which chord,
// and that the browser has its page and a closed connection before the chord.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_recorder.h"
#include "core/answer.h"
#include "fake_site_icons.h"
#include "gbk.h"
#include "lite/simple_control_page.h"
#include "lite/simple_request_handler.h"

namespace {

using namespace std::string_literals;

TEST(SimpleControlPage, IsTheGbkPageByteForByte) {
    const std::string expectedUtf8 =
        "<html>\r\n"
        "<head>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n"
        "<meta name=\"viewport\" content=\"user-scalable=0\">\r\n"
        "<title>Tavrelo</title>\r\n"
        "</head>\r\n"
        "<center>\r\n"
        "<body>\r\n"
        "<form action=\"\" method=\"get\" name=\"form1\" id=\"form1\" target=\"_self\">\r\n"
        "</br></br></br><p style=\"font-size:60px\"><b>Tavrelo</b></p>\r\n"
        " <h></br>\r\n"
        "    <label></label>\r\n"
        "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"上一首\" style=\"height:100px;width:200px;font-size:50px\"/>\r\n"
        "  </h>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<h>\r\n"
        "    <label></label>\r\n"
        "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"播放/暂停\"style=\"height:100px;width:240px;font-size:50px\" />\r\n"
        "  </h>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<h>\r\n"
        "    <label></label>\r\n"
        "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"下一首\" style=\"height:100px;width:200px;font-size:50px\"/>\r\n"
        "  </h>\r\n"
        "</br></br></br></br>\r\n"
        "    <label></label>\r\n"
        "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"音量加\" style=\"height:100px;width:200px;font-size:50px\"/>\r\n"
        "  </h>\r\n"
        "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<h>\r\n"
        "    <label></label>\r\n"
        "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"喜欢歌曲\"style=\"height:100px;width:240px;font-size:50px\"/>\r\n"
        "  </h>\r\n"
        "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<h>\r\n"
        "    <label></label>\r\n"
        "    <input name=\"run_s\" type=\"submit\" id=\"run\" value=\"音量减\"style=\"height:100px;width:200px;font-size:50px\" />\r\n"
        "  </h>\r\n"
        "</form>\r\n"
        "</body>\r\n"
        "</center>\r\n"
        "</html>";
    // The page is sent in GBK, so the UTF-8 text is converted before the bytes are compared.
    const std::string expected = gbkFromUtf8(expectedUtf8);
    EXPECT_EQ(SimpleControlPage, expected);
    // 36 lines, the last without a line end; 6 labels of 2-byte characters.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 35);
    // The six labels hold 20 Chinese characters (3+4+3+3+4+3), each 3 bytes in UTF-8 and 2 in GBK,
    // so the page is 20 bytes shorter.
    EXPECT_EQ(SimpleControlPage.size(), expectedUtf8.size() - 20);
}

struct JudgeCase {
    const char* what;
    std::string request;
    char expectedLetter;  // 0: no chord
};

// Test names show what each case is about.
void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.what; }

class FindSimpleCommandTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(FindSimpleCommandTest, PlaysTheFirstTableRowNamedInTheRequestLine) {
    const JudgeCase& c = GetParam();
    // It parses with readRequest first, so only what that reader exposes can press.
    const PlayerCommand* row = findSimpleCommand(readRequest(c.request));
    // The third key is the row's letter, and 0 stands for no row.
    EXPECT_EQ(row ? static_cast<char>(row->keys[2]) : 0, c.expectedLetter) << c.what;
}

std::string get(const std::string& query, const std::string& headers = "") {
    return "GET /" + query + " HTTP/1.1\r\nHost: 192.168.1.5\r\n" + headers + "\r\n";
}

// A press from the page itself: the browser names the page in Referer.
std::string pressFromPage(const std::string& query) { return get(query, "Referer: http://192.168.1.5/\r\n"); }

// Tokens match byte for byte, so lower-case hex, a literal slash and UTF-8 encoding all miss. The
// method word "get" is found in any case anywhere in the request line, even inside "x=get", but
// not in header lines. A token in Referer never presses. With two tokens, table order decides,
// giving K even though the volume-down token comes first. A zero byte hides everything after it,
// and so does the raw byte 0xB0 placed right before a token.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindSimpleCommandTest,
    ::testing::Values(
        JudgeCase{"previous", get("?run_s=%C9%CF%D2%BB%CA%D7"), 'J'},
        JudgeCase{"play/pause", get("?run_s=%B2%A5%B7%C5%2F%D4%DD%CD%A3"), 'P'},
        JudgeCase{"next", get("?run_s=%CF%C2%D2%BB%CA%D7"), 'K'},
        JudgeCase{"volume up", get("?run_s=%D2%F4%C1%BF%BC%D3"), 'U'},
        JudgeCase{"like", get("?run_s=%CF%B2%BB%B6%B8%E8%C7%FA"), 'L'},
        JudgeCase{"volume down", get("?run_s=%D2%F4%C1%BF%BC%F5"), 'I'},
        JudgeCase{"the page itself", get(""), 0},
        JudgeCase{"method word in any case", "gEt /?run_s=%CF%C2%D2%BB%CA%D7 HTTP/1.1\r\n\r\n", 'K'},
        JudgeCase{"method word anywhere in the request line",
                  "PUT /?run_s=%CF%C2%D2%BB%CA%D7&x=get HTTP/1.1\r\n\r\n", 'K'},
        JudgeCase{"method word only in a header line", "PUT /?run_s=%CF%C2%D2%BB%CA%D7 HTTP/1.1\r\nX: get\r\n\r\n", 0},
        JudgeCase{"no method word at all", "PUT /?run_s=%CF%C2%D2%BB%CA%D7 HTTP/1.1\r\n\r\n", 0},
        JudgeCase{"lower-case hex", get("?run_s=%c9%cf%d2%bb%ca%d7"), 0},
        JudgeCase{"literal slash in play/pause", get("?run_s=%B2%A5%B7%C5/%D4%DD%CD%A3"), 0},
        JudgeCase{"UTF-8 encoding of a label", get("?run_s=%E4%B8%8A%E4%B8%80%E9%A6%96"), 0},
        JudgeCase{"the full edition's shutdown token", get("?run_s=%B9%D8%BB%FA"), 0},
        JudgeCase{"token of the previous press in Referer",
                  get("favicon.ico", "Referer: http://127.0.0.1/?run_s=%CF%C2%D2%BB%CA%D7\r\n"), 0},
        JudgeCase{"press with the previous press in Referer",
                  get("?run_s=%CF%C2%D2%BB%CA%D7", "Referer: http://127.0.0.1/?run_s=%C9%CF%D2%BB%CA%D7\r\n"), 'K'},
        JudgeCase{"two tokens in the request line: table order wins",
                  get("?run_s=%D2%F4%C1%BF%BC%F5&x=%CF%C2%D2%BB%CA%D7"), 'K'},
        JudgeCase{"request line ended by a bare LF",
                  "GET / HTTP/1.0\nReferer: /?run_s=%C9%CF%D2%BB%CA%D7\n\n", 0},
        JudgeCase{"token after a zero byte is never seen", "GET /?x\0run_s=%C9%CF%D2%BB%CA%D7 HTTP/1.1\r\n\r\n"s, 0},
        JudgeCase{"method word after a zero byte is never seen", "PUT /?run_s=%C9%CF%D2%BB%CA%D7\0 get HTTP/1.1\r\n\r\n"s, 0},
        JudgeCase{"token right after a lone lead byte is hidden",
                  get("?run_s=\xB0%C9%CF%D2%BB%CA%D7"), 0}));

// Records what the handler does, in order.
struct Recorder : ConnectionRecorder, Player {
    // The state persists across arrive calls, so a request can gather over several arrivals.
    RequestIntake state{heapBlocks(), fakeSiteIconImages()};

    Recorder() {
        current = "10.0.0.7:50123";
        // Leaving is bound to forgetting the client in this gathering, so bytes from a connection
        // that went away are not joined to later ones.
        leave = [this](std::string_view client) { state.gathering.forget(client); };
    }

    // A press by its row's chord.
    void playPress(const PlayerCommand& row, AroundKeys around) override {
        // The hooks run around the recorded chord in the order a Player gets them: before, chord,
        // after.
        if (around.before) around.before();
        const auto& keys = row.keys;
        // Recorded as the two numeric keys, then the letter key as a character.
        steps.push_back("chord " + std::to_string(keys[0]) + "," + std::to_string(keys[1]) + "," +
                        std::string(1, char(keys[2])));
        if (around.after) around.after();
    }
    // One arrival of bytes; the steps it caused.
    std::vector<std::string> arrive(const std::string& bytes) {
        // Clearing the steps first means each call returns only what its own arrival caused.
        steps.clear();
        received = bytes;
        simpleRequestHandler(*this, *this, state);
        // After each arrival, no connection may be left owed an answer.
        EXPECT_TRUE(owed.empty()) << "the simple edition answers at once, yet kept a connection";
        return steps;
    }
};

const std::string page = std::string(AnswerHeader) + std::string(SimpleControlPage);
const std::string redirect(RedirectAnswer);

TEST(SimpleRequestHandler, APressIsSentOnToThePageClosedAndOnlyThenPlayed) {
    Recorder recorder;
    // The order matters: the redirect is sent and the connection closed before the chord is
    // played.
    EXPECT_EQ(recorder.arrive(pressFromPage("?run_s=%C9%CF%D2%BB%CA%D7")),
              (std::vector<std::string>{"send 10.0.0.7:50123 " + redirect, "disconnect 10.0.0.7:50123",
                                        "chord 17,18,J"}));
    EXPECT_EQ(redirect,
              "HTTP/1.0 303 See Other\r\nLocation: /\r\nCache-Control: no-store\r\nX-Frame-Options: DENY\r\n"
              "Content-Security-Policy: frame-ancestors 'none'\r\nConnection: close\r\n\r\n");
}

TEST(SimpleRequestHandler, EveryOtherWholeRequestGetsThePage) {
    Recorder recorder;
    const std::vector<std::string> answered{"send 10.0.0.7:50123 " + page, "disconnect 10.0.0.7:50123"};
    EXPECT_EQ(recorder.arrive(get("")), answered);
    // The Referer carries a press token, but tokens are read only from the request line, so the
    // page is the answer.
    EXPECT_EQ(recorder.arrive(get("robots.txt", "Referer: http://127.0.0.1/?run_s=%C9%CF%D2%BB%CA%D7\r\n")), answered);
    // The zero byte is refused as Malformed before any header block ends, and the connection gets
    // "finish" rather than "disconnect".
    EXPECT_EQ(recorder.arrive("\x16\x03\x01\x02\x00\x01 not a request at all"s),
              (std::vector<std::string>{"send 10.0.0.7:50123 " + std::string(refusalOf(RequestFault::Malformed)),
                                        "finish 10.0.0.7:50123"}))
        << "refused at its zero byte";
}

TEST(SimpleRequestHandler, AnswersTheSiteIconsToThisPcsNamesUnlessTheRequestLinePresses) {
    Recorder recorder;
    SiteIcons icons(fakeSiteIconImages());
    auto answered = [](std::string_view answer) {
        return std::vector<std::string>{"send 10.0.0.7:50123 " + std::string(answer), "disconnect 10.0.0.7:50123"};
    };
    EXPECT_EQ(recorder.arrive(get("favicon.ico")), answered(icons.answer(SiteIcon::Favicon)));
    EXPECT_EQ(recorder.arrive(get("apple-touch-icon.png", "Referer: http://127.0.0.1/?run_s=%C9%CF%D2%BB%CA%D7\r\n")),
              answered(icons.answer(SiteIcon::TouchIcon)));
    // HEAD gets the icon's header block alone, with no image.
    EXPECT_EQ(recorder.arrive("HEAD /apple-touch-icon-precomposed.png HTTP/1.1\r\n\r\n"),
              answered(icons.headerBlock(SiteIcon::TouchIcon)));
    // The Host rule comes before the icons: a request under another name gets the refusal even for
    // the favicon.
    EXPECT_EQ(recorder.arrive("GET /favicon.ico HTTP/1.1\r\nHost: attacker.example\r\n\r\n"), answered(forbiddenAnswer(recorder.state.pc)));
    EXPECT_EQ(recorder.arrive(pressFromPage("favicon.ico?run_s=%C9%CF%D2%BB%CA%D7")).back(), "chord 17,18,J")
        << "a press wins wherever its request line asks";
}

TEST(SimpleRequestHandler, PlaysThePressEvenWhenTheAnswerCouldNotBeSent) {
    Recorder recorder;
    // The recorder's send now fails.
    recorder.sendSucceeds = false;
    const auto steps = recorder.arrive(pressFromPage("?run_s=%D2%F4%C1%BF%BC%F5"));
    // There are still three steps, and the chord comes last.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps.back(), "chord 17,18,I");
}

TEST(SimpleRequestHandler, WaitsForTheHeaderBlockAndForgetsWhatALeavingConnectionSent) {
    Recorder recorder;
    // Part of a request line is kept and answers nothing.
    EXPECT_TRUE(recorder.arrive("GET /?run_s=%C9%CF%D2%BB").empty());
    recorder.current = "10.0.0.8:4000";  // another connection meanwhile is answered by itself
    // The other connection's request is whole, so it gets its answer and disconnect at once.
    EXPECT_EQ(recorder.arrive("GET / HTTP/1.1\r\n\r\n").size(), 2u);
    recorder.current = "10.0.0.7:50123";
    // The request line and header lines are now complete, but with no empty line yet, the request
    // keeps waiting.
    EXPECT_TRUE(recorder.arrive("%CA%D7 HTTP/1.1\r\nHost: 192.168.1.5\r\nReferer: http://192.168.1.5/\r\n").empty());
    // The empty line completes the request split over three arrivals, and its press plays.
    EXPECT_EQ(recorder.arrive("\r\n").back(), "chord 17,18,J");

    EXPECT_TRUE(recorder.arrive("GET /?run_s=%C9%CF%D2%BB").empty());
    // Disconnecting runs leave, which forgets the half request.
    recorder.operations().disconnectClient(recorder.current);  // the browser went away
    // The tail is read as a new request of its own and answered, with no chord.
    EXPECT_EQ(recorder.arrive("%CA%D7 HTTP/1.1\r\n\r\n").size(), 2u) << "the rest alone is no press";
}

TEST(SimpleRequestHandler, AnyCutOfARequestGetsTheVerdictOfTheWholeOnceItsHeaderBlockHasEnded) {
    for (const std::string& request : {pressFromPage("?run_s=%B2%A5%B7%C5%2F%D4%DD%CD%A3"), get(""), "GET /?run_s=%CF%C2%D2%BB%CA%D7\n\n"s,
                                       get("?run_s=%CF%C2%D2%BB%CA%D7", "Referer: http://evil.example/\r\n")}) {
        // The verdict of a fresh recorder given the whole request at once.
        const std::vector<std::string> whole = Recorder().arrive(request);
        ASSERT_FALSE(whole.empty());
        // Each of these requests ends with its empty line, so no shorter prefix is complete and
        // any first piece must stay silent.
        for (std::size_t cut = 1; cut < request.size(); ++cut) {
            SCOPED_TRACE(request.substr(0, cut));
            Recorder recorder;
            EXPECT_TRUE(recorder.arrive(request.substr(0, cut)).empty());
            EXPECT_EQ(recorder.arrive(request.substr(cut)), whole);
        }
        Recorder byteByByte;
        for (std::size_t at = 0; at < request.size(); ++at)
            EXPECT_EQ(byteByByte.arrive(request.substr(at, 1)), at + 1 == request.size() ? whole : std::vector<std::string>{});
    }
}

TEST(SimpleRequestHandler, ARequestToAnotherNameIsRefusedAndAnotherSitesPressOnlyGetsThePage) {
    Recorder recorder;
    // Another name in Host is refused even though the request line carries a press token.
    EXPECT_EQ(recorder.arrive("GET /?run_s=%C9%CF%D2%BB%CA%D7 HTTP/1.1\r\nHost: attacker.example\r\n\r\n"),
              (std::vector<std::string>{"send 10.0.0.7:50123 " + forbiddenAnswer(recorder.state.pc), "disconnect 10.0.0.7:50123"}));
    // A Referer of another site turns the press into the page.
    EXPECT_EQ(recorder.arrive(get("?run_s=%C9%CF%D2%BB%CA%D7", "Referer: http://attacker.example/page\r\n")),
              (std::vector<std::string>{"send 10.0.0.7:50123 " + page, "disconnect 10.0.0.7:50123"}));
    EXPECT_EQ(recorder.arrive(get("?run_s=%C9%CF%D2%BB%CA%D7", "Referer: http://192.168.1.5/\r\n")).back(),
              "chord 17,18,J");
}

TEST(SimpleRequestHandler, APressThatNamesNoPageIsRefusedAndSaysSo) {
    Recorder recorder;
    // Typed, or sent by a page that hides where it comes from: the two look alike.
    EXPECT_EQ(recorder.arrive(get("?run_s=%C9%CF%D2%BB%CA%D7")),
              (std::vector<std::string>{"send 10.0.0.7:50123 " + std::string(PressWithoutPageAnswer),
                                        "disconnect 10.0.0.7:50123"}));
    const std::string refusal(PressWithoutPageAnswer);
    EXPECT_EQ(refusal.rfind("HTTP/1.0 403 Forbidden\r\n", 0), 0u);
    // The refusal links back to the page.
    EXPECT_NE(refusal.find("<a href=\"/\">"), std::string::npos) << "a way back to the page";
    EXPECT_NE(refusal.find("Referer"), std::string::npos) << "what a browser that hides it must change";
}

TEST(AnswerHeader, IsOneMinimalHttpHeaderBlock) {
    // composeAnswer puts the AnswerHeader in front of the parts joined as they are, and the header
    // block is fixed byte for byte.
    EXPECT_EQ(composeAnswer({"<html>", "</html>"}),
              "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nCache-Control: no-store\r\n"
              "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\nConnection: close\r\n\r\n<html></html>");
}

}  // namespace
