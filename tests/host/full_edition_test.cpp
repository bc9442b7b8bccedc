// The full edition's documents, title escaping, judgement and answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connection_recorder.h"
#include "core/answer.h"
#include "fake_site_icons.h"
#include "full/control_pages.h"
#include "full/full_request.h"
#include "full/full_request_handler.h"
#include "full/shutdown_throttle.h"
#include "full/song_title.h"
#include "gbk.h"

namespace {

using namespace std::string_literals;

// True when part occurs anywhere in text; an empty part is always found, because find returns 0
// for it.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Pins the exact byte counts of the fixed pages, so any edit to their markup or labels is caught.
// The labels are compared as GBK bytes made from UTF-8 literals, because the pages are stored in
// GBK.
TEST(FullPages, HaveTheirExactLengthsEndsAndGbkLabels) {
    // Head plus tail is 639 + 1478 = 2117 bytes, the size of a control page with an empty title.
    EXPECT_EQ(ControlPageHead.size(), 639u);
    EXPECT_EQ(ControlPageTail.size(), 1478u);
    EXPECT_EQ(ShutdownDonePage.size(), 135u);
    EXPECT_EQ(WrongPasswordPage.size(), 131u);

    EXPECT_EQ(ControlPageHead.substr(0, 8), "<html>\r\n");
    // The head must end right after the opening bold tag of the red 30px paragraph, and the tail
    // must begin by closing it. The title is placed between them with nothing added.
    EXPECT_EQ(ControlPageHead.substr(ControlPageHead.size() - 49),
              "      <p style=\"font-size:30px;color:#ff0000\"><b>");
    EXPECT_EQ(ControlPageTail.substr(0, 8), "</b></p>");
    EXPECT_EQ(ControlPageTail.substr(ControlPageTail.size() - 12), "\r\n   </html>");
    EXPECT_TRUE(contains(ControlPageHead, "<form action=\"\" method=\"post\""));
    for (const char* label : {"上一首", "播放/暂停", "下一首", "音量加", "喜欢歌曲", "音量减"})
        EXPECT_TRUE(contains(ControlPageTail, "value=\"" + gbkFromUtf8(label) + "\"/></label>")) << label;
    EXPECT_TRUE(contains(ControlPageTail, "value=\"" + gbkFromUtf8("关机") + "\"style="));
    EXPECT_TRUE(contains(ControlPageTail, gbkFromUtf8("        密码:\r\n")));
    // The browser limits the password box to four characters; the shutdown tests below use
    // four-digit passwords.
    EXPECT_TRUE(contains(ControlPageTail, "name=\"psw_s\" type=\"password\" maxlength=\"4\""));

    // Both alert pages must be exactly this script page with the GBK message in place of %s.
    const std::string alert = "<html>\r\n<head>\r\n<script>\r\nfunction load()\r\n{\r\nalert(\"%s\");\r\n}\r\n"
                              "</script>\r\n</head>\r\n<body onload=\"load()\">\r\n</body>\r\n</html>";
    // Replaces only the first %s, the single placeholder in the template.
    auto alertWith = [&](const char* message) {
        std::string page = alert;
        page.replace(page.find("%s"), 2, gbkFromUtf8(message));
        return page;
    };
    EXPECT_EQ(ShutdownDonePage, alertWith("关机执行成功！"));
    EXPECT_EQ(WrongPasswordPage, alertWith("密码错误！"));
}

TEST(BuildControlPage, PutsTheTitleBetweenHeadAndTail) {
    // An empty title adds nothing, so the page is exactly 639 + 1478 bytes.
    EXPECT_EQ(buildControlPage("").size(), 2117u);
    const Text page = buildControlPage("Song");
    EXPECT_EQ(page, std::string(ControlPageHead) + "Song" + std::string(ControlPageTail));
}

struct TitleCase {
    const char* what;
    std::u16string title;
    std::string expected;
};
// GoogleTest calls PrintTo to name a parameter in failure output, so a failing case shows its
// label rather than raw bytes.
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.what; }

class TitleForPageTest : public ::testing::TestWithParam<TitleCase> {};

// gbkOf is the GBK encoder titleForPage consults. The five markup characters become named or
// numeric entities, and a character GBK cannot encode becomes a decimal reference. A surrogate
// pair becomes one reference to its code point, so U+1F600 gives &#128512;, and a lone surrogate
// becomes &#65533;.
TEST_P(TitleForPageTest, EscapesMarkupAndReferencesWhatGbkLacks) {
    EXPECT_EQ(titleForPage(GetParam().title, gbkOf), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleForPageTest,
    ::testing::Values(TitleCase{"plain", u"Song - Artist", "Song - Artist"},
                      TitleCase{"markup characters", u"<b>Rock & \"Roll\" 'n'</b>",
                                "&lt;b&gt;Rock &amp; &quot;Roll&quot; &#39;n&#39;&lt;/b&gt;"},
                      TitleCase{"Chinese", u"七里香 - 周", gbkFromUtf8("七里香 - 周")},
                      TitleCase{"a character GBK lacks", u"\u266B Song", "&#9835; Song"},
                      TitleCase{"a character beyond 16 bits", u"\U0001F600!", "&#128512;!"},
                      TitleCase{"half a surrogate pair", u"a\xD83D" "b", "a&#65533;b"},
                      TitleCase{"empty", u"", ""}));

// letter is compared with keys[2] of the chosen command. passwordMatches and crossSite are checked
// only for the outcomes named beside them. password is what the window holds, "7395" unless a case
// sets another.
struct JudgeCase {
    const char* what;
    std::string request;
    FullOutcome outcome;
    char letter = 0;              // PlayCommand
    bool passwordMatches = false;  // ShutdownPress
    bool crossSite = false;        // PlayCommand, ShutdownPress
    std::string password = "7395";
};
void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.what; }

class JudgeFullRequestTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeFullRequestTest, DecidesTheOutcome) {
    const JudgeCase& c = GetParam();
    const FullJudgement judgement = judgeFullRequest(readRequest(c.request), c.password, PcNames{.names = {"MYPC"}});
    EXPECT_EQ(judgement.outcome, c.outcome);
    if (c.outcome == FullOutcome::PlayCommand) {
        ASSERT_NE(judgement.command, nullptr);
        EXPECT_EQ(judgement.command->keys[2], c.letter);
        EXPECT_EQ(judgement.crossSite, c.crossSite);
    }
    if (c.outcome == FullOutcome::ShutdownPress) {
        EXPECT_EQ(judgement.passwordMatches, c.passwordMatches);
        EXPECT_EQ(judgement.crossSite, c.crossSite);
    }
}

// Builds a form POST whose Content-Length counts the body exactly. Extra header lines go before
// Content-Length, each ending with its own CRLF.
std::string post(const std::string& body, const std::string& target = "/", const std::string& headers = "",
                 const std::string& host = "10.0.0.2") {
    return "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
           headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
// Upper-case percent encodings of the form's button values. In these cases J yields the letter
// 'J', K yields 'K' and P yields 'P' in keys[2].
const std::string J = "%C9%CF%D2%BB%CA%D7", K = "%CF%C2%D2%BB%CA%D7", P = "%B2%A5%B7%C5%2F%D4%DD%CD%A3";
const std::string shutdownPress = "run_s=%B9%D8%BB%FA";

// Only the body of a POST presses; the target, Referer and other headers never do. The first run_s
// field counts and must match a token whole, in upper-case hex. Methods are case-sensitive, the
// body stops at Content-Length or a zero byte, and a press earlier in the form beats a later
// shutdown. The password is the first psw_s field, decoded and compared whole. An Origin other
// than exactly this host, including "null" or another port, only marks crossSite; the outcome
// stays the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeFullRequestTest,
    ::testing::Values(
        JudgeCase{"previous", post("run_s=" + J + "&psw_s="), FullOutcome::PlayCommand, 'J'},
        JudgeCase{"play/pause", post("run_s=" + P + "&psw_s="), FullOutcome::PlayCommand, 'P'},
        JudgeCase{"next", post("run_s=" + K + "&psw_s="), FullOutcome::PlayCommand, 'K'},
        JudgeCase{"volume up", post("run_s=%D2%F4%C1%BF%BC%D3&psw_s="), FullOutcome::PlayCommand, 'U'},
        JudgeCase{"like", post("run_s=%CF%B2%BB%B6%B8%E8%C7%FA&psw_s="), FullOutcome::PlayCommand, 'L'},
        JudgeCase{"volume down", post("run_s=%D2%F4%C1%BF%BC%F5&psw_s="), FullOutcome::PlayCommand, 'I'},
        JudgeCase{"the body's press, not the address's", post("run_s=" + K, "/?run_s=" + J), FullOutcome::PlayCommand,
                  'K'},
        JudgeCase{"a token in the address alone presses nothing", post("psw_s=", "/?run_s=" + J), FullOutcome::NoAnswer},
        JudgeCase{"the body's press, not Referer's", post("run_s=" + K, "/", "Referer: http://10.0.0.2/?run_s=" + J + "\r\n"),
                  FullOutcome::PlayCommand, 'K'},
        JudgeCase{"a press posted by a page of another site", post("run_s=" + K, "/", "Origin: http://evil.example\r\n"),
                  FullOutcome::PlayCommand, 'K', false, true},
        JudgeCase{"a press to a name that is not this PC's", post("run_s=" + K, "/", "", "evil.example"),
                  FullOutcome::WrongHost},
        JudgeCase{"a page request to a name that is not this PC's", "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n",
                  FullOutcome::WrongHost},
        JudgeCase{"a token in a header line alone presses nothing", post("x=1", "/", "X-Run: run_s=" + J + "\r\n"),
                  FullOutcome::NoAnswer},
        JudgeCase{"the first run_s field counts", post("run_s=" + K + "&run_s=" + J), FullOutcome::PlayCommand, 'K'},
        JudgeCase{"a token must be the whole value", post("run_s=" + J + "x"), FullOutcome::NoAnswer},
        JudgeCase{"a field merely ending in run_s is another field", post("xrun_s=" + J), FullOutcome::NoAnswer},
        JudgeCase{"lower-case hex plays nothing", post("run_s=%cf%c2%d2%bb%ca%d7"), FullOutcome::NoAnswer},
        JudgeCase{"a press in a GET's address is a page request", "GET /?run_s=" + K + " HTTP/1.1\r\n\r\n",
                  FullOutcome::PageRequest},
        JudgeCase{"POST in a header line does not make a GET a press",
                  "GET /?run_s=" + K + " HTTP/1.1\r\nX-Method: POST\r\n\r\nrun_s=" + K, FullOutcome::PageRequest},
        JudgeCase{"GET in a header line does not make a POST a page request",
                  post("x=1", "/", "X-Method: GET\r\n"), FullOutcome::NoAnswer},
        JudgeCase{"lower-case post plays nothing", "post / HTTP/1.1\r\nContent-Length: 24\r\n\r\nrun_s=" + K,
                  FullOutcome::NoAnswer},
        JudgeCase{"lower-case get gets nothing", "get / HTTP/1.1\r\n\r\n", FullOutcome::NoAnswer},
        JudgeCase{"page request, any path", "GET /favicon.ico HTTP/1.1\r\n\r\n", FullOutcome::PageRequest},
        JudgeCase{"POST without a known value", post("x=1"), FullOutcome::NoAnswer},
        JudgeCase{"a body beyond Content-Length is not read",
                  "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nx=1&run_s=" + K, FullOutcome::NoAnswer},
        JudgeCase{"a zero byte ends the request", bytesToText(post("a\0run_s="s + K)), FullOutcome::NoAnswer},
        JudgeCase{"right password", post("psw_s=7395&" + shutdownPress), FullOutcome::ShutdownPress, 0, true},
        JudgeCase{"right password after the button", post(shutdownPress + "&psw_s=7395"), FullOutcome::ShutdownPress, 0,
                  true},
        JudgeCase{"wrong password", post(shutdownPress + "&psw_s=1234"), FullOutcome::ShutdownPress},
        JudgeCase{"a longer password that begins with the right one", post(shutdownPress + "&psw_s=73951"),
                  FullOutcome::ShutdownPress},
        JudgeCase{"the right one cut short", post(shutdownPress + "&psw_s=739"), FullOutcome::ShutdownPress},
        JudgeCase{"only the first psw_s field is tried", post(shutdownPress + "&psw_s=0000&psw_s=7395&psw_s=7396"),
                  FullOutcome::ShutdownPress},
        JudgeCase{"no password typed", post(shutdownPress + "&psw_s="), FullOutcome::ShutdownPress},
        JudgeCase{"no password field", post(shutdownPress), FullOutcome::ShutdownPress},
        JudgeCase{"an empty box asks for no password", post(shutdownPress + "&psw_s=1111"), FullOutcome::ShutdownPress, 0,
                  true, false, ""},
        JudgeCase{"a password the form had to encode", post(shutdownPress + "&psw_s=a%26b+c"), FullOutcome::ShutdownPress,
                  0, true, false, "a&b c"},
        JudgeCase{"a password whose last character the form encoded", post(shutdownPress + "&psw_s=a%26"),
                  FullOutcome::ShutdownPress, 0, true, false, "a&"},
        JudgeCase{"a shutdown in a GET's address is a page request",
                  "GET /?" + shutdownPress + "&psw_s=7395 HTTP/1.1\r\n\r\n", FullOutcome::PageRequest},
        JudgeCase{"a press beats a shutdown later in the form", post("run_s=" + K + "&psw_s=7395&" + shutdownPress),
                  FullOutcome::PlayCommand, 'K'},
        JudgeCase{"posted from the page itself", post(shutdownPress + "&psw_s=7395", "/", "Origin: http://10.0.0.2\r\n"),
                  FullOutcome::ShutdownPress, 0, true, false},
        JudgeCase{"posted from another site", post(shutdownPress + "&psw_s=7395", "/", "Origin: http://evil.example\r\n"),
                  FullOutcome::ShutdownPress, 0, true, true},
        JudgeCase{"posted from a page without an origin", post(shutdownPress + "&psw_s=7395", "/", "Origin: null\r\n"),
                  FullOutcome::ShutdownPress, 0, true, true},
        JudgeCase{"posted from the same host on another port",
                  post(shutdownPress + "&psw_s=7395", "/", "Origin: http://10.0.0.2:8080\r\n"), FullOutcome::ShutdownPress,
                  0, true, true}));

// Records what the handler does with the connections and the PC, in order.
struct Recorder : ConnectionRecorder, FullEditionPc {
    // An empty optional means no window is picked or it has gone, whereas an empty Text is a
    // window whose title is empty; the press cases treat these two differently.
    std::optional<Text> title = Text("Song");  // nothing: no window picked, or it has gone
    std::uint64_t now = 1'000'000;
    // Set to false to make the shutdown command fail to start, which sends the failure page at
    // once.
    bool shutdownStarts = true;
    // A press's keys: at once, unless a test keeps them for later.
    std::function<void(const PlayerCommand&, AroundKeys)> keysLater;
    // Holds each connection's partly arrived request and the PC's names; leave makes it forget a
    // connection's pieces.
    RequestIntake intake{heapBlocks(), fakeSiteIconImages()};
    FullRequestState state;

    // Wires leave as the server's ClientLeave would be: closing a connection drops its partial
    // request and any answer waiting for it, so a later arrival on it starts afresh.
    Recorder() {
        current = "10.0.0.9:5000";
        intake.pc = PcNames{.names = {"MYPC"}};
        leave = [this](std::string_view client) {
            intake.gathering.forget(client);
            forgetFullClient(state, client);
        };
    }

    FullEditionPc& edition() { return *this; }
    // Logs "read title" so tests can see whether, and when, the handler looked at the song.
    std::optional<Text> songTitleHtml() override {
        steps.push_back("read title");
        return title;
    }
    // Runs before, chord and after in that order, as the player would. The tests show that a press
    // which need not wait is answered inside before, so its send and disconnect come ahead of the
    // chord.
    void playPress(const PlayerCommand& row, AroundKeys around) override {
        if (keysLater) return keysLater(row, std::move(around));
        if (around.before) around.before();
        steps.push_back(std::string("chord ") + char(row.keys[2]));
        if (around.after) around.after();
    }
    // Time moves only when a test sets now, so every due time can be checked to the millisecond.
    std::uint64_t nowMs() override { return now; }
    bool startShutdown() override {
        steps.push_back("shutdown");
        return shutdownStarts;
    }
    // One arrival of bytes; the steps it caused.
    std::vector<std::string> arrive(const std::string& bytes) {
        steps.clear();
        received = bytes;
        fullRequestHandler(*this, *this, intake, state);
        return steps;
    }
};

const std::string controlAnswer = composeAnswer({buildControlPage("Song")});
// A refusal is the wrong-password alert followed by the control page, both sent in one answer.
const std::string refusedAnswer = composeAnswer({WrongPasswordPage, buildControlPage("Song")});

// How the picked window's title goes after a press: from the chord on, at
// each time (ms), what it becomes (nothing: the window has gone).
struct TitleStep {
    // Milliseconds after the chord at which the title becomes this value.
    int atMs;
    std::optional<Text> title;
};
struct PressCase {
    const char* what;
    std::string token;
    std::optional<Text> titleBefore;  // nothing: no window picked
    std::vector<TitleStep> titleSteps;
    // 0 means answered at once, with nothing owed; otherwise the connection must be kept until
    // this many milliseconds after the chord.
    int answeredAtMs;       // after the chord
    Text pageTitle;         // what the page the browser is sent on to shows
};
void PrintTo(const PressCase& c, std::ostream* out) { *out << c.what; }

class PressAnswerTest : public ::testing::TestWithParam<PressCase> {};

// The window's part: its timer runs out when nextAnswerDueMs says, and then
// the waiting answers are looked at; meanwhile the player retitles its window.
TEST_P(PressAnswerTest, GoesAtTheFirstChangeToANonEmptyTitleOrAtThePressesBound) {
    const PressCase& c = GetParam();
    Recorder recorder;
    recorder.title = c.titleBefore;
    const std::uint64_t chordAt = recorder.now;
    const auto did = [&](const std::string& step) {
        return std::find(recorder.steps.begin(), recorder.steps.end(), step) != recorder.steps.end();
    };
    const auto answered = [&] { return did("send 10.0.0.9:5000 " + std::string(RedirectAnswer)); };
    recorder.arrive(post("run_s=" + c.token + "&psw_s="));
    // A connection whose answer waits is kept for it; one answered at once is owed nothing.
    EXPECT_EQ(recorder.owed, c.answeredAtMs > 0 ? std::set<std::string>{"10.0.0.9:5000"} : std::set<std::string>{});
    std::size_t nextStep = 0;
    for (int looks = 0; !answered(); ++looks) {
        // Stops a handler that never answers from looping for ever.
        ASSERT_LT(looks, 1000) << "looks at the title without end";
        const std::optional<std::uint64_t> due = nextAnswerDueMs(recorder.state);
        ASSERT_TRUE(due) << "nothing to wait for, yet unanswered";
        ASSERT_GE(*due, recorder.now);
        // No press waits longer than 2000 ms from its chord; the longest bound in these cases is
        // 1000 ms.
        ASSERT_LE(*due - chordAt, 2000u) << "waits too long";
        recorder.now = *due;
        // Several title changes may fall between two looks; only the last one applied is what the
        // look sees.
        for (; nextStep < c.titleSteps.size() && chordAt + c.titleSteps[nextStep].atMs <= recorder.now; ++nextStep)
            recorder.title = c.titleSteps[nextStep].title;
        recorder.steps.clear();
        answerPressesDue(recorder.operations(), recorder.edition(), recorder.state, recorder.now);
    }
    EXPECT_EQ(recorder.now - chordAt, static_cast<std::uint64_t>(c.answeredAtMs));
    EXPECT_TRUE(did("disconnect 10.0.0.9:5000"));
    EXPECT_EQ(nextAnswerDueMs(recorder.state), std::nullopt) << "nothing waits any more";
    EXPECT_TRUE(recorder.owed.empty());
    // The browser, sent on, asks for the page at once.
    EXPECT_EQ(recorder.arrive("GET / HTTP/1.1\r\n\r\n").at(1),
              "send 10.0.0.9:5000 " + composeAnswer({buildControlPage(c.pageTitle)}));
}

const std::string U = "%D2%F4%C1%BF%BC%D3", L = "%CF%B2%BB%B6%B8%E8%C7%FA", I = "%D2%F4%C1%BF%BC%F5";

// Next and previous wait up to 1000 ms and play/pause up to 300 ms; volume and like are answered
// at once. A wait ends at the first look that finds a non-empty title different from the one
// before the chord. An emptied title keeps waiting, and the same title does not count. A window
// that has gone ends the wait at that look, and no window at the press means no wait at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, PressAnswerTest,
    ::testing::Values(
        PressCase{"next, retitled after 50 ms", K, Text("Song"), {{50, Text("Next")}}, 50, "Next"},
        PressCase{"next, retitled after 55 ms: seen at the next look", K, Text("Song"), {{55, Text("Next")}}, 60, "Next"},
        PressCase{"next, retitled after 700 ms", K, Text("Song"), {{700, Text("Next")}}, 700, "Next"},
        PressCase{"next, never retitled: its bound", K, Text("Song"), {}, 1000, "Song"},
        PressCase{"next, retitled after its bound", K, Text("Song"), {{1200, Text("Next")}}, 1000, "Song"},
        PressCase{"next, retitled to the same title", K, Text("Song"), {{50, Text("Song")}}, 1000, "Song"},
        PressCase{"previous, retitled after 50 ms", J, Text("Song"), {{50, Text("Before")}}, 50, "Before"},
        PressCase{"previous, never retitled", J, Text("Song"), {}, 1000, "Song"},
        PressCase{"play/pause, shown in the title", P, Text("Song"), {{20, Text("Song [paused]")}}, 20, "Song [paused]"},
        PressCase{"play/pause, not shown: its bound", P, Text("Song"), {}, 300, "Song"},
        PressCase{"play/pause, retitled after its bound", P, Text("Song"), {{400, Text("x")}}, 300, "Song"},
        PressCase{"volume up: at once", U, Text("Song"), {{50, Text("Next")}}, 0, "Song"},
        PressCase{"like: at once", L, Text("Song"), {}, 0, "Song"},
        PressCase{"volume down: at once", I, Text("Song"), {}, 0, "Song"},
        PressCase{"next, emptied while loading, then the new title", K, Text("Song"),
                  {{30, Text()}, {200, Text("Next")}}, 200, "Next"},
        PressCase{"next, emptied and never written again", K, Text("Song"), {{30, Text()}}, 1000, ""},
        PressCase{"next, from an empty title to one", K, Text(), {{80, Text("First")}}, 80, "First"},
        PressCase{"next, no window picked: at once", K, std::nullopt, {}, 0, ""},
        PressCase{"next, the window closes while it waits", K, Text("Song"), {{100, std::nullopt}}, 100, ""},
        PressCase{"next, the window closes after emptying its title", K, Text("Song"),
                  {{30, Text()}, {60, std::nullopt}}, 60, ""}));

// While other requests wait to be read, a press's keys go later: its answer
// waits for the song from then, never before, and a browser gone meanwhile
// leaves its press to play all the same, answering nobody.
TEST(FullRequestHandler, APressWhoseKeysGoLaterStartsWaitingForTheSongWhenTheyGo) {
    // Holds each press's keys until the test runs them, as the handler does while other requests
    // still wait to be read.
    Recorder recorder;
    std::vector<std::function<void()>> later;  // the keys of each press, in order
    recorder.keysLater = [&](const PlayerCommand& row, AroundKeys around) {
        later.push_back([&recorder, &row, around] {
            if (around.before) around.before();
            recorder.steps.push_back(std::string("chord ") + char(row.keys[2]));
            if (around.after) around.after();
        });
    };
    Connections& server = recorder;
    FullEditionPc& edition = recorder;
    const auto arrive = [&](const std::string& client, const std::string& request) {
        recorder.current = client;
        return recorder.arrive(request);
    };
    // Until the keys go, nothing is read or sent, yet the connection is already kept for its
    // answer.
    EXPECT_TRUE(arrive("10.0.0.9:5000", post("run_s=" + K + "&psw_s=")).empty()) << "nothing until its keys go";
    EXPECT_TRUE(arrive("10.0.0.9:5001", post("run_s=" + J + "&psw_s=")).empty());
    EXPECT_EQ(recorder.owed, (std::set<std::string>{"10.0.0.9:5000", "10.0.0.9:5001"}));
    // No due time yet: a wait has not started for any press.
    EXPECT_EQ(nextAnswerDueMs(recorder.state), std::nullopt);
    recorder.steps.clear();
    // Even 5 s later, a press whose keys have not gone is left alone.
    answerPressesDue(server, edition, recorder.state, recorder.now + 5000);
    EXPECT_TRUE(recorder.steps.empty()) << "a press is never answered before its keys went";

    // Goes through the server's disconnect, which calls leave, so the J press loses its browser
    // but still plays below.
    server.disconnectClient("10.0.0.9:5001");  // that browser went away
    recorder.now += 400;
    recorder.steps.clear();
    // The keys go 400 ms after the presses arrived, so the bound below counts from now, not from
    // arrival.
    for (const auto& keys : later) keys();
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"read title", "chord K", "chord J"}));
    EXPECT_EQ(nextAnswerDueMs(recorder.state), recorder.now + TitleLookIntervalMs);
    recorder.steps.clear();
    // At 999 ms the title is unchanged, so there is only a look; at 1000 ms the bound sends the K
    // press on. The J press's browser has gone, so nobody is answered for it.
    answerPressesDue(server, edition, recorder.state, recorder.now + 999);
    EXPECT_EQ(recorder.steps, std::vector<std::string>{"read title"}) << "its bound counts from its keys";
    recorder.steps.clear();
    answerPressesDue(server, edition, recorder.state, recorder.now + 1000);
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"read title", "send 10.0.0.9:5000 " + std::string(RedirectAnswer),
                                                        "disconnect 10.0.0.9:5000"}));

    // The picked window gone by the time the keys go: sent on first, the press plays.
    later.clear();
    EXPECT_TRUE(arrive("10.0.0.9:5002", post("run_s=" + K + "&psw_s=")).empty());
    // With the window gone before the keys go, there is nothing to wait for, so the press is sent
    // on inside its before hook, ahead of its chord.
    recorder.title = std::nullopt;
    recorder.steps.clear();
    later.front()();
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"read title", "send 10.0.0.9:5002 " + std::string(RedirectAnswer),
                                                        "disconnect 10.0.0.9:5002", "chord K"}));
}

// U is answered and closed before its chord. K reads the title first and then plays, and its first
// look is one interval later. J with no window behaves like U, after one read.
TEST(FullRequestHandler, APressThatWaitsForNoTitleIsSentOnBeforeItsChordOneThatWaitsPlaysFirst) {
    Recorder recorder;
    EXPECT_EQ(recorder.arrive(post("run_s=" + U + "&psw_s=")),
              (std::vector<std::string>{"send 10.0.0.9:5000 " + std::string(RedirectAnswer), "disconnect 10.0.0.9:5000",
                                        "chord U"}));
    // Before the chord, the title it may change from.
    EXPECT_EQ(recorder.arrive(post("run_s=" + K + "&psw_s=")), (std::vector<std::string>{"read title", "chord K"}));
    EXPECT_EQ(nextAnswerDueMs(recorder.state), recorder.now + TitleLookIntervalMs);
    recorder.title = std::nullopt;  // no window picked: nothing to wait for
    recorder.current = "10.0.0.9:5001";
    EXPECT_EQ(recorder.arrive(post("run_s=" + J + "&psw_s=")),
              (std::vector<std::string>{"read title", "send 10.0.0.9:5001 " + std::string(RedirectAnswer),
                                        "disconnect 10.0.0.9:5001", "chord J"}));
}

// Presses arrive at first, +100, +200 and +300 ms, with P at +200. The 5001 press is forgotten as
// if its browser left. At +250 a look finds no change. At +500 P's 300 ms bound has passed, while
// the K bounds at +1000 and +1300 have not. At +510 the new title sends both remaining K presses,
// in arrival order.
TEST(FullRequestHandler, WaitingPressesGoOutInArrivalOrderEachWhenItsTimeHasComeAndALeavingBrowsersIsDropped) {
    Recorder recorder;
    const std::uint64_t first = recorder.now;
    const std::vector<std::pair<const char*, std::string>> presses{
        {"10.0.0.9:5000", K}, {"10.0.0.9:5001", K}, {"10.0.0.7:6000", P}, {"10.0.0.8:7000", K}};
    for (const auto& [client, token] : presses) {  // 100 ms apart
        recorder.current = client;
        recorder.arrive(post("run_s=" + token));
        recorder.now += 100;
    }
    forgetFullClient(recorder.state, "10.0.0.9:5001");  // its browser cancelled the tap
    const auto answered = [&](std::uint64_t nowMs) {
        recorder.steps.clear();
        answerPressesDue(recorder.operations(), recorder.edition(), recorder.state, nowMs);
        return recorder.steps;
    };
    const auto redirected = [](std::vector<std::string> clients) {
        std::vector<std::string> steps{"read title"};
        for (const std::string& client : clients) {
            steps.push_back("send " + client + " " + std::string(RedirectAnswer));
            steps.push_back("disconnect " + client);
        }
        return steps;
    };
    EXPECT_EQ(answered(first + 250), redirected({}));
    // play/pause, the third, is out of time before the first two.
    EXPECT_EQ(answered(first + 200 + 300), redirected({"10.0.0.7:6000"}));
    EXPECT_EQ(nextAnswerDueMs(recorder.state), first + 500 + TitleLookIntervalMs);
    recorder.title = Text("Next");
    EXPECT_EQ(answered(first + 510), redirected({"10.0.0.9:5000", "10.0.0.8:7000"}));
    EXPECT_EQ(nextAnswerDueMs(recorder.state), std::nullopt);
}

// A waiting shutdown alone is due after ShutdownAnswerWaitMs. A waiting press brings the next due
// time down to the look interval, and each look counts its next one from itself. Once the press
// reaches its bound at +1000, the shutdown's wait is the only one left.
TEST(FullRequestHandler, ALookAtTheTitleIsDueEveryFewMillisecondsWhileAPressWaitsBesideAShutdownsLongestWait) {
    Recorder recorder;
    recorder.arrive(post(shutdownPress + "&psw_s=7395"));
    EXPECT_EQ(nextAnswerDueMs(recorder.state), recorder.now + ShutdownAnswerWaitMs);
    recorder.current = "10.0.0.7:6000";
    recorder.arrive(post("run_s=" + K));
    EXPECT_EQ(nextAnswerDueMs(recorder.state), recorder.now + TitleLookIntervalMs);
    answerPressesDue(recorder.operations(), recorder.edition(), recorder.state, recorder.now + 7);
    EXPECT_EQ(nextAnswerDueMs(recorder.state), recorder.now + 7 + TitleLookIntervalMs) << "the next look after this one";
    answerPressesDue(recorder.operations(), recorder.edition(), recorder.state, recorder.now + 1000);
    EXPECT_EQ(nextAnswerDueMs(recorder.state), recorder.now + ShutdownAnswerWaitMs) << "the press has gone";
}

// A shutdown is kept owed until its command ends. Exit code 0 sends the done page alone, without
// reading the title. Any other code sends a failure page naming the code, followed by the control
// page.
TEST(FullRequestHandler, AnAcceptedShutdownIsAnsweredOnceTheCommandHasEndedWithHowItEnded) {
    const std::vector<std::string> done{"send 10.0.0.9:5000 " + composeAnswer({ShutdownDonePage}),
                                        "disconnect 10.0.0.9:5000"};
    const auto failedBy = [](std::uint32_t exitCode) {
        const Text failed = composeAnswer({shutdownCommandFailedPage(exitCode), buildControlPage("Song")});
        return std::vector<std::string>{"read title", "send 10.0.0.9:5000 " + failed, "disconnect 10.0.0.9:5000"};
    };
    // 1190: a shutdown was already scheduled, and this one did not start.
    for (const auto& [exitCode, answer] : {std::pair{0u, done}, {1u, failedBy(1)}, {1190u, failedBy(1190)}}) {
        SCOPED_TRACE(exitCode);
        Recorder recorder;
        EXPECT_EQ(recorder.arrive(post(shutdownPress + "&psw_s=7395")), std::vector<std::string>{"shutdown"})
            << "answered before the command has ended";
        EXPECT_EQ(recorder.owed, std::set<std::string>{"10.0.0.9:5000"}) << "its connection is kept for the answer";
        EXPECT_EQ(nextAnswerDueMs(recorder.state), recorder.now + ShutdownAnswerWaitMs);
        recorder.steps.clear();
        shutdownCommandEnded(recorder.operations(), recorder.edition(), recorder.state, exitCode);
        EXPECT_EQ(recorder.steps, answer);
        EXPECT_EQ(nextAnswerDueMs(recorder.state), std::nullopt);
    }
    // The failure page is ShutdownFailedPage with its alert text replaced by a GBK message that
    // carries the exit code in decimal.
    EXPECT_EQ(shutdownCommandFailedPage(1115),
              std::string(ShutdownFailedPage.substr(0, ShutdownFailedPage.find("alert(\"") + 7)) +
                  gbkFromUtf8("关机失败：关机命令返回错误代码 1115，电脑没有关机！") +
                  std::string(ShutdownFailedPage.substr(ShutdownFailedPage.find("\");"))));
}

// Three accepted shutdowns arrive 1000 ms apart, and the third is forgotten. When the first
// reaches its wait, it is told the outcome is unknown; the next due time is then the second's,
// 1000 ms later. When the command ends, only the second still waits for that end, and a second end
// finds nobody.
TEST(FullRequestHandler, AShutdownWhoseCommandRunsOnIsToldItStartedAndEveryWaitingOneHearsTheEnd) {
    Recorder recorder;
    recorder.arrive(post(shutdownPress + "&psw_s=7395"));
    recorder.current = "10.0.0.7:6000";
    recorder.now += 1000;
    recorder.arrive(post(shutdownPress + "&psw_s=7395"));  // the same command, still running
    recorder.current = "10.0.0.8:7000";
    recorder.now += 1000;
    recorder.arrive(post(shutdownPress + "&psw_s=7395"));
    forgetFullClient(recorder.state, "10.0.0.8:7000");  // that browser went away

    recorder.steps.clear();
    // now has moved 2000 ms since the first press, so this is the first press's arrival plus its
    // wait.
    const std::uint64_t firstDue = recorder.now - 2000 + ShutdownAnswerWaitMs;
    answerShutdownsOverdue(recorder.operations(), recorder.edition(), recorder.state, firstDue - 1);
    EXPECT_TRUE(recorder.steps.empty());
    answerShutdownsOverdue(recorder.operations(), recorder.edition(), recorder.state, firstDue);
    EXPECT_EQ(recorder.steps,
              (std::vector<std::string>{"read title",
                                        "send 10.0.0.9:5000 " + composeAnswer({ShutdownUnknownPage, buildControlPage("Song")}),
                                        "disconnect 10.0.0.9:5000"}));
    EXPECT_EQ(nextAnswerDueMs(recorder.state), firstDue + 1000);
    recorder.steps.clear();
    shutdownCommandEnded(recorder.operations(), recorder.edition(), recorder.state, 0);
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"send 10.0.0.7:6000 " + composeAnswer({ShutdownDonePage}),
                                                        "disconnect 10.0.0.7:6000"}));
    recorder.steps.clear();
    shutdownCommandEnded(recorder.operations(), recorder.edition(), recorder.state, 0);
    EXPECT_TRUE(recorder.steps.empty()) << "nobody waits any more";
}

// A command that cannot start is answered at once with the failure page and the current control
// page; nothing is left owed.
TEST(FullRequestHandler, AShutdownCommandThatCannotStartIsReportedAsAFailureWithThePage) {
    Recorder recorder;
    recorder.shutdownStarts = false;
    EXPECT_EQ(recorder.arrive(post(shutdownPress + "&psw_s=7395")),
              (std::vector<std::string>{"shutdown", "read title",
                                        "send 10.0.0.9:5000 " + composeAnswer({ShutdownFailedPage, buildControlPage("Song")}),
                                        "disconnect 10.0.0.9:5000"}));
}

// A wrong password gets WrongPasswordPage, and a right password posted from another origin gets
// AnotherSitePage. After four more wrong ones, even the right password is refused with
// TooManyTriesPage and never judged.
TEST(FullRequestHandler, ARefusedShutdownSaysWhyThenShowsThePage) {
    Recorder recorder;
    auto refusedWith = [](std::string_view alert) {
        return std::vector<std::string>{"read title", "send 10.0.0.9:5000 " + composeAnswer({alert, buildControlPage("Song")}),
                                        "disconnect 10.0.0.9:5000"};
    };
    EXPECT_EQ(recorder.arrive(post(shutdownPress + "&psw_s=0000")), refusedWith(WrongPasswordPage));
    EXPECT_EQ(recorder.arrive(post(shutdownPress + "&psw_s=7395", "/", "Origin: http://evil.example\r\n")),
              refusedWith(AnotherSitePage));
    for (int guess = 0; guess < 4; ++guess) recorder.arrive(post(shutdownPress + "&psw_s=0000"));
    // Locked out: the right password is not judged, and the owner is told so.
    EXPECT_EQ(recorder.arrive(post(shutdownPress + "&psw_s=7395")), refusedWith(TooManyTriesPage));
    EXPECT_NE(TooManyTriesPage, WrongPasswordPage);
}

// No chord is recorded: a cross-site press is answered with the plain control page and plays
// nothing.
TEST(FullRequestHandler, APressOfAnotherSitesPagePlaysNothingAndGetsThePage) {
    Recorder recorder;
    EXPECT_EQ(recorder.arrive(post("run_s=" + K, "/", "Origin: http://evil.example\r\n")),
              (std::vector<std::string>{"read title", "send 10.0.0.9:5000 " + controlAnswer, "disconnect 10.0.0.9:5000"}));
}

// Neither the title nor the shutdown is reached; a foreign Host gets only forbiddenAnswer, built
// from the PC's names.
TEST(FullRequestHandler, ARequestToAnotherNameIsRefusedAndJudgedNoFurther) {
    Recorder recorder;
    for (const std::string& request : {post(shutdownPress + "&psw_s=7395", "/", "", "attacker.example"),
                                       post("run_s=" + K, "/", "", "attacker.example")})
        EXPECT_EQ(recorder.arrive(request),
                  (std::vector<std::string>{"send 10.0.0.9:5000 " + forbiddenAnswer(recorder.intake.pc), "disconnect 10.0.0.9:5000"}));
}

// GET is answered and closed. PUT and a POST with no known field get no steps at all, so their
// connections stay open and owe nothing.
TEST(FullRequestHandler, AnswersPagesAndLeavesTheRestOpen) {
    Recorder recorder;
    EXPECT_EQ(recorder.arrive("GET / HTTP/1.1\r\n\r\n"),
              (std::vector<std::string>{"read title", "send 10.0.0.9:5000 " + controlAnswer, "disconnect 10.0.0.9:5000"}));
    EXPECT_TRUE(recorder.arrive("PUT / HTTP/1.1\r\n\r\n").empty());  // no answer, no close
    recorder.current = "10.0.0.9:5001";
    EXPECT_TRUE(recorder.arrive(post("x=1")).empty());
    EXPECT_TRUE(recorder.owed.empty()) << "a request that gets no answer is owed none";
}

// The icons are served without reading the title. HEAD gets the header block alone, and a query
// string after the path is ignored. HEAD on / still gets nothing, and a foreign Host is refused
// even for an icon. A press posted to the icon's path still plays.
TEST(FullRequestHandler, AnswersTheSiteIconsWithoutReadingTheSongAndStillPlaysAPressPostedThere) {
    Recorder recorder;
    SiteIcons icons(fakeSiteIconImages());
    EXPECT_EQ(recorder.arrive("GET /apple-touch-icon.png HTTP/1.1\r\nHost: 10.0.0.2\r\n\r\n"),
              (std::vector<std::string>{"send 10.0.0.9:5000 " + std::string(icons.answer(SiteIcon::TouchIcon)),
                                        "disconnect 10.0.0.9:5000"}));
    EXPECT_EQ(recorder.arrive("HEAD /favicon.ico?v=1 HTTP/1.1\r\n\r\n"),
              (std::vector<std::string>{"send 10.0.0.9:5000 " + std::string(icons.headerBlock(SiteIcon::Favicon)),
                                        "disconnect 10.0.0.9:5000"}));
    EXPECT_TRUE(recorder.arrive("HEAD / HTTP/1.1\r\n\r\n").empty()) << "no answer, as before";
    recorder.current = "10.0.0.9:5001";
    EXPECT_EQ(recorder.arrive("GET /favicon.ico HTTP/1.1\r\nHost: attacker.example\r\n\r\n"),
              (std::vector<std::string>{"send 10.0.0.9:5001 " + forbiddenAnswer(recorder.intake.pc),
                                        "disconnect 10.0.0.9:5001"}));
    EXPECT_EQ(recorder.arrive(post("run_s=" + K + "&psw_s=", "/favicon.ico")),
              (std::vector<std::string>{"read title", "chord K"}))
        << "its answer waits for the song to change";
}

// The title is read again for every page, so a repeated, changed or empty title shows exactly as
// it stands at that request.
TEST(FullRequestHandler, EachPageShowsTheSongAsItStandsAtThatRequest) {
    Recorder recorder;
    for (const Text& title : {Text("Song"), Text("Song"), Text("Next song"), Text(), Text("Song")}) {
        SCOPED_TRACE(title);
        recorder.title = title;
        EXPECT_EQ(recorder.arrive("GET / HTTP/1.1\r\n\r\n").at(1),
                  "send 10.0.0.9:5000 " + composeAnswer({buildControlPage(title)}));
    }
    recorder.title = std::nullopt;  // the window has gone
    EXPECT_EQ(recorder.arrive("GET / HTTP/1.1\r\n\r\n").at(1), "send 10.0.0.9:5000 " + composeAnswer({buildControlPage("")}));
}

// The password in state replaces the default, so 7395 is refused and 2468 starts the shutdown. The
// second request comes from another address, so the first refusal has no bearing on it.
TEST(FullRequestHandler, PasswordIsTheOneTheWindowHoldsNow) {
    Recorder recorder;
    recorder.state.password = "2468";
    EXPECT_EQ(recorder.arrive(post(shutdownPress + "&psw_s=7395")).at(1), "send 10.0.0.9:5000 " + refusedAnswer);
    recorder.current = "10.0.0.10:5000";
    EXPECT_EQ(recorder.arrive(post(shutdownPress + "&psw_s=2468")).front(), "shutdown");
}

// Splits each request at every byte. The first part must cause nothing, and the rest must cause
// exactly the steps of the whole. A fresh Recorder for every cut keeps earlier verdicts from
// carrying over. The bare-LF HTTP/1.0 request checks that line ends without CR are also accepted.
TEST(FullRequestHandler, AnyCutOfARequestGetsTheVerdictOfTheWholeOnceItsLastByteHasCome) {
    const std::vector<std::string> requests{
        post("run_s=" + K + "&psw_s="),
        post(shutdownPress + "&psw_s=1234"),
        "GET / HTTP/1.1\r\nHost: 10.0.0.2\r\nAccept: text/html\r\n\r\n",
        "GET /favicon.ico HTTP/1.0\n\n",
    };
    for (const std::string& request : requests) {
        const std::vector<std::string> whole = Recorder().arrive(request);
        ASSERT_FALSE(whole.empty());
        for (std::size_t cut = 1; cut < request.size(); ++cut) {
            SCOPED_TRACE(request.substr(0, cut));
            Recorder recorder;
            EXPECT_TRUE(recorder.arrive(request.substr(0, cut)).empty());
            EXPECT_EQ(recorder.arrive(request.substr(cut)), whole);
        }
        Recorder byteByByte;
        for (std::size_t at = 0; at + 1 < request.size(); ++at) EXPECT_TRUE(byteByByte.arrive(request.substr(at, 1)).empty());
        EXPECT_EQ(byteByByte.arrive(request.substr(request.size() - 1)), whole);
    }
}

// Pieces are kept per connection, so a request from 5001 in the middle is answered on its own, in
// three steps. After a disconnect the first part is forgotten, and the rest alone is refused as
// malformed and finished rather than disconnected.
TEST(FullRequestHandler, KeepsPiecesPerConnectionAndForgetsThemWhenItLeaves) {
    Recorder recorder;
    const std::string press = post("run_s=" + J + "&psw_s=");
    EXPECT_TRUE(recorder.arrive(press.substr(0, 40)).empty());
    recorder.current = "10.0.0.9:5001";  // another connection meanwhile is answered by itself
    EXPECT_EQ(recorder.arrive("GET / HTTP/1.1\r\n\r\n").size(), 3u);
    recorder.current = "10.0.0.9:5000";
    EXPECT_EQ(recorder.arrive(press.substr(40)), (std::vector<std::string>{"read title", "chord J"}));

    recorder.current = "10.0.0.9:5002";
    EXPECT_TRUE(recorder.arrive(press.substr(0, 40)).empty());
    recorder.operations().disconnectClient(recorder.current);  // the browser went away
    EXPECT_EQ(recorder.arrive(press.substr(40)),
              (std::vector<std::string>{"send 10.0.0.9:5002 " + std::string(refusalOf(RequestFault::Malformed)),
                                        "finish 10.0.0.9:5002"}))
        << "the rest alone is no request";
}

// Shutdown presses over time: when (seconds), from which address, with the right
// password or not, and whether it is accepted.
struct Guess {
    double atSeconds;
    const char* address;
    bool rightPassword;
    bool accepted;
};

// Each guess uses a new port, so its bytes never join another connection's pieces. A guess counts
// as accepted when its first step is "shutdown".
void expectGuesses(const std::vector<Guess>& guesses) {
    Recorder recorder;
    int port = 5000;  // each guess on a connection of its own
    for (const Guess& guess : guesses) {
        // Seconds become milliseconds after the recorder's start, so 59.9 s gives 1'059'900.
        recorder.now = 1'000'000 + static_cast<std::uint64_t>(guess.atSeconds * 1000);
        recorder.current = std::string(guess.address) + ":" + std::to_string(port++);
        const auto steps = recorder.arrive(post(shutdownPress + "&psw_s=" + (guess.rightPassword ? "7395" : "1111")));
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front() == "shutdown", guess.accepted)
            << "at " << guess.atSeconds << " s from " << guess.address << (guess.rightPassword ? ", right" : ", wrong");
    }
}

// Judging stops after five wrong ones from an address. Each refusal while locked restarts the
// quiet minute: the one at 20 s pushes the end to 80 s, so 79 s is refused. The refusal at 79 s
// pushes it to 139 s, so 140 s is accepted, and the lock is then fully cleared.
TEST(ShutdownGuessing, FiveRefusalsFromOneAddressRefuseItUntilAQuietMinute) {
    expectGuesses({
        {0, "10.0.0.5", false, false},  {1, "10.0.0.5", false, false}, {2, "10.0.0.5", false, false},
        {3, "10.0.0.5", false, false},  {4, "10.0.0.5", true, true},  // four wrong ones leave the right one judged
        {10, "10.0.0.6", false, false}, {11, "10.0.0.6", false, false}, {12, "10.0.0.6", false, false},
        {13, "10.0.0.6", false, false}, {14, "10.0.0.6", false, false},
        {20, "10.0.0.6", true, false},  // refused unjudged, and the quiet minute starts anew
        {20, "10.0.0.7", true, true},   // another address is judged
        {79, "10.0.0.6", true, false},  // 59 s after the last refusal
        {140, "10.0.0.6", true, true},  // a quiet minute later
        {141, "10.0.0.6", false, false}, {142, "10.0.0.6", true, true},  // then one wrong one blocks nothing
    });
}

// Twenty wrong guesses in 9.5 s, each from its own address, so no single address reaches its own
// limit; the limit across all addresses stops the right one at 15 s and 59.9 s. At 60.1 s the
// first wrong guess, from 0 s, is more than a minute old.
TEST(ShutdownGuessing, TwentyWrongPasswordsAMinuteAreJudgedFromAllAddressesTogether) {
    std::vector<Guess> guesses;
    static const std::vector<std::string> addresses = [] {
        std::vector<std::string> all;
        for (int i = 0; i < 20; ++i) all.push_back("10.0.1." + std::to_string(i));
        return all;
    }();
    for (int i = 0; i < 20; ++i) guesses.push_back({i * 0.5, addresses[i].c_str(), false, false});
    guesses.push_back({15, "10.0.2.1", true, false});
    guesses.push_back({59.9, "10.0.2.2", true, false});
    guesses.push_back({60.1, "10.0.2.3", true, true});  // the first wrong one has left the minute
    expectGuesses(guesses);
}

// Drives ShutdownThrottle directly: a guess every 10 ms for an hour is 360,000 guesses. At no more
// than 20 judged a minute, that is at most 1200 an hour, so trying all 10,000 four-digit passwords
// takes over eight hours.
TEST(ShutdownGuessing, EveryFourDigitPasswordTakesHoursFromAnyNumberOfAddresses) {
    ShutdownThrottle throttle;
    int judged = 0;
    // A guess every 10 ms for an hour, each from an address of its own.
    for (std::uint64_t at = 0, n = 0; at < 3'600'000; at += 10, ++n) {
        // n stays below 360,000, well under 256^3, so every guess comes from an address never seen
        // before and only the shared limit can hold it back.
        const Text address = "10." + std::to_string(n / 65536 % 256) + "." + std::to_string(n / 256 % 256) + "." +
                             std::to_string(n % 256);
        const bool mayJudge = throttle.mayJudge(address, at);
        judged += mayJudge;
        // Every guess is reported as refused, including those not judged, so the throttle sees a
        // steady flood of wrong ones.
        throttle.refused(address, at, mayJudge);
    }
    EXPECT_LE(judged, 20 * 60);
    EXPECT_GE(judged, 20 * 59);  // and the limit is not stricter than it says
}

}  // namespace
