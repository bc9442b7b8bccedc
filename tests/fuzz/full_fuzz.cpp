// Fuzz target: the full edition's gathering of requests that arrive in pieces
// on a few connections, its judgement, and its answers, the song title's
// escaping included.
//
// Checked: a connection carries one request, framed as RFC 9112 frames it and
// judged whole: it is judged once its header block and announced body have
// come, and then it is exactly what its connection sent since it was opened, up
// to the request's end; before that nothing is answered; one that does not fit
// the bound, or holds bytes no browser sends, gets its refusal and the
// connection is finished; nothing after the one request is ever judged (a
// request that gets no answer included);
// each outcome needs the words it rests on (a command a POST with its token in
// a run_s field, a shutdown a POST with the shutdown token, a page a GET, a
// refusal of the Host a Host line, a press of another site an Origin or a
// Referer) and a request of another method gets no answer (unless its Host is
// refused); the handler does exactly what
// the judgement of the gathered request says, with the exact answer bytes, to
// the connection that sent it; the title on the page cannot open or close
// markup and reads back as the window's title. A GET or HEAD of one of the
// site's icons gets the icon, whatever the judgement but a refused Host.

// ---- The code under test: re-point here when its interfaces move. ----------
#include "core/answer.h"
#include "full/control_pages.h"
#include "core/client_table.h"
#include "full/full_request.h"
#include "full/full_request_handler.h"
#include "full/shutdown_throttle.h"
#include "full/song_title.h"
#include "tests/host/connection_recorder.h"
#include "tests/host/fake_site_icons.h"

namespace tested {
// What the full edition keeps, and what both editions keep to take requests in.
struct State {
    RequestIntake intake{heapBlocks(), fakeSiteIconImages()};
    FullRequestState requests;
};
State freshState() { return State(); }
constexpr std::size_t MaxRequestBytes = GatheringLimits().perRequest;
constexpr std::uint64_t NowMs = 1'000'000;  // the clock stands still
// One DataArrival of the connection server; each answer that then waits, as
// "answer after N ms CLIENT" for a press (its bound) or "answer when the
// command ends CLIENT" (or "answer at a wrong time").
void arrive(Connections& server, FullEditionPc& pc, State& state, std::vector<std::string>& steps) {
    fullRequestHandler(server, pc, state.intake, state.requests);
    for (const auto& waiting : state.requests.waitingPresses)
        steps.push_back(waiting.dueMs ? "answer after " + std::to_string(*waiting.dueMs - NowMs) + " ms " + waiting.client
                                      : "keys never went " + waiting.client);
    for (const auto& waiting : state.requests.waitingShutdowns)
        steps.push_back((waiting.dueMs == NowMs + ShutdownAnswerWaitMs ? "answer when the command ends "
                                                                        : "answer at a wrong time ") +
                        waiting.client);
}
// The shutdown command has ended with that exit code.
void endShutdown(Connections& server, FullEditionPc& pc, State& state, std::uint32_t exitCode) {
    shutdownCommandEnded(server, pc, state.requests, exitCode);
}
// A look at the title afterMs after the press (the title never changes here).
void lookAtTitle(Connections& server, FullEditionPc& pc, State& state, int afterMs) {
    answerPressesDue(server, pc, state.requests, NowMs + static_cast<std::uint64_t>(afterMs));
}
// How long a press waits for the title at most.
int titleWaitMs(const PlayerCommand& command) { return command.titleWaitMs; }
// ClientLeave.
void leave(State& state, const Text& client) {
    state.intake.gathering.forget(client);
    forgetFullClient(state.requests, client);
}
const PcNames pc{{"MYPC"}, {"lan.example"}};
FullJudgement judge(std::string_view gathered, std::string_view password) {
    return judgeFullRequest(readRequest(gathered), password, pc);
}
Text titleHtml(std::u16string_view title, const GbkEncoder& toGbk) { return titleForPage(title, toGbk); }
Text controlAnswer(std::string_view titleHtml) { return composeAnswer({buildControlPage(titleHtml)}); }
// Why a shutdown press was refused, and what says so.
enum class Refusal { WrongPassword, TooManyTries, AnotherSite };
Text refusalAnswer(Refusal why, std::string_view titleHtml) {
    const std::string_view alert = why == Refusal::AnotherSite    ? AnotherSitePage
                                   : why == Refusal::TooManyTries ? TooManyTriesPage
                                                                  : WrongPasswordPage;
    return composeAnswer({alert, buildControlPage(titleHtml)});
}
const Text shutdownAnswer = composeAnswer({ShutdownDonePage});
Text shutdownFailedAnswer(std::uint32_t exitCode, std::string_view titleHtml) {
    return composeAnswer({shutdownCommandFailedPage(exitCode), buildControlPage(titleHtml)});
}
const PcNames pcWithAddress = [] {
    PcNames names = pc;
    names.address = "192.168.1.23";
    return names;
}();
const Text forbidden = forbiddenAnswer(pcWithAddress);
// The answer to a request refused whole, by its HTTP status.
Text refusal(int status) {
    for (RequestFault fault : {RequestFault::Malformed, RequestFault::HeaderTooLarge, RequestFault::BodyTooLarge,
                               RequestFault::TransferCoding, RequestFault::UnsupportedVersion})
        if (refusalOf(fault).substr(0, 12) == "HTTP/1.0 " + std::to_string(status)) return Text(refusalOf(fault));
    return "no refusal of status " + std::to_string(status);
}
const Text redirect(RedirectAnswer);
// The answer to a request for an icon.
ByteData iconAnswer(bool touchIcon, bool headOnly) {
    static SiteIcons icons(fakeSiteIconImages());
    const SiteIcon icon = touchIcon ? SiteIcon::TouchIcon : SiteIcon::Favicon;
    return ByteData(headOnly ? icons.headerBlock(icon) : icons.answer(icon));
}
const auto& commands = PlayerCommands;
constexpr std::string_view shutdownToken = ShutdownToken;
}  // namespace tested
// ------------------------------------------------------------------------------

#include <algorithm>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reference_text.h"

namespace {

// Records what the handler does with the server, the window and the PC, in order.
struct Recorder : ConnectionRecorder, FullEditionPc {
    Text titleHtml;

    std::optional<Text> songTitleHtml() override {
        steps.push_back("read title");
        return titleHtml;
    }
    void playPress(const PlayerCommand& row, AroundKeys around) override {
        if (around.before) around.before();
        steps.push_back(std::string("chord ") + char(row.keys[0]) + char(row.keys[1]) + char(row.keys[2]));
        if (around.after) around.after();
    }
    std::uint64_t nowMs() override { return tested::NowMs; }
    bool startShutdown() override {
        steps.push_back("shutdown");
        return true;
    }
};

// What the handler must do for this judgement. The shutdown's fate also rests
// on the guessing throttle, kept alongside the handler's own.
std::vector<std::string> expectedSteps(const FullJudgement& judgement, const Text& client, const Text& titleHtml,
                                       ShutdownThrottle& throttle) {
    const std::string send = "send " + client + " ", disconnect = "disconnect " + client;
    switch (judgement.outcome) {
        case FullOutcome::WrongHost: return {send + tested::forbidden, disconnect};
        case FullOutcome::PlayCommand: {
            if (judgement.crossSite) return {"read title", send + tested::controlAnswer(titleHtml), disconnect};
            const auto& keys = judgement.command->keys;
            const std::string chord = std::string("chord ") + char(keys[0]) + char(keys[1]) + char(keys[2]);
            const int waitMs = tested::titleWaitMs(*judgement.command);
            // A press that waits for no title change is sent on before its chord.
            if (waitMs == 0) return {send + tested::redirect, disconnect, chord};
            return {"read title", chord, "answer after " + std::to_string(waitMs) + " ms " + client};
        }
        case FullOutcome::ShutdownPress: {
            using tested::Refusal;
            std::optional<Refusal> refusal;
            if (judgement.crossSite) {
                refusal = Refusal::AnotherSite;
            } else {
                const std::string_view address = hostOfClient(client);
                const bool mayJudge = throttle.mayJudge(address, tested::NowMs);
                if (!mayJudge) refusal = Refusal::TooManyTries;
                else if (!judgement.passwordMatches) refusal = Refusal::WrongPassword;
                if (refusal) throttle.refused(address, tested::NowMs, mayJudge);
            }
            if (!refusal) return {"shutdown", "answer when the command ends " + client};
            return {"read title", send + tested::refusalAnswer(*refusal, titleHtml), disconnect};
        }
        case FullOutcome::PageRequest: return {"read title", send + tested::controlAnswer(titleHtml), disconnect};
        case FullOutcome::NoAnswer: return {};
    }
    return {"an outcome out of range"};
}

// The first word of the request line, and the request's body, as a plain
// reading of the bytes finds them.
std::string methodOf(const std::string& request) {
    return request.substr(0, std::min(request.find_first_of(" \r\n"), request.size()));
}

std::string requestLineOf(const std::string& request) { return request.substr(0, request.find_first_of("\r\n")); }

// Form fields are read byte by byte (no two-byte characters there): plain
// substring searches say what a verdict needs.
bool holds(const std::string& request, const std::string& part) { return request.find(part) != std::string::npos; }
bool holdsIgnoringCase(std::string request, const std::string& lowerCasePart) {
    for (char& c : request) c = static_cast<char>(reference::foldAscii(static_cast<unsigned char>(c)));
    return holds(request, lowerCasePart);
}

void checkJudgement(std::string_view gathered, const Text& password, const FullJudgement& judgement) {
    const std::string request = reference::untilZero(gathered);
    const std::string method = methodOf(request);
    // Another host is named by a Host line or by a whole URL as the target.
    if (judgement.outcome == FullOutcome::WrongHost)
        FUZZ_CHECK(holdsIgnoringCase(request, "host") || requestLineOf(request).find("://") != std::string::npos);
    if (judgement.crossSite) FUZZ_CHECK(holdsIgnoringCase(request, "origin") || holdsIgnoringCase(request, "referer"));
    switch (judgement.outcome) {
        case FullOutcome::WrongHost: break;
        case FullOutcome::PlayCommand:
            FUZZ_CHECK(judgement.command != nullptr);
            FUZZ_CHECK(judgement.command >= tested::commands.begin() && judgement.command < tested::commands.end());
            FUZZ_CHECK(method == "POST" && holds(request, "run_s=" + std::string(judgement.command->token)));
            break;
        case FullOutcome::ShutdownPress:
            FUZZ_CHECK(method == "POST" && holds(request, "run_s=" + std::string(tested::shutdownToken)));
            if (judgement.passwordMatches) FUZZ_CHECK(holds(request, "psw_s"));  // a field, with or without "="
            if (judgement.passwordMatches && !password.empty() && password.find_first_of("%+&") == std::string::npos)
                FUZZ_CHECK(holds(request, "psw_s=" + password));
            break;
        case FullOutcome::PageRequest: FUZZ_CHECK(method == "GET"); break;
        case FullOutcome::NoAnswer: break;
    }
    if (method != "GET" && method != "POST")
        FUZZ_CHECK(judgement.outcome == FullOutcome::NoAnswer || judgement.outcome == FullOutcome::WrongHost);
}

// A stand-in GBK encoder that readBack can undo: from U+4E00 on, two-byte
// codes (their second bytes 0x40-0x7E, as GBK's can be); everything else above
// ASCII is missing and must come out as a numeric reference.
constexpr char32_t FirstEncoded = 0x4E00, EncodedCount = 0x7E * 0x3F;
Text encodeStandIn(char32_t character) {
    if (character < FirstEncoded || character >= FirstEncoded + EncodedCount) return {};
    const char32_t index = character - FirstEncoded;
    return {static_cast<char>(0x81 + index / 0x3F), static_cast<char>(0x40 + index % 0x3F)};
}

// The characters the page shows for the title: entities and references
// resolved, stand-in codes decoded. False for markup that would not read back.
bool readBack(std::string_view html, std::u32string& shown) {
    for (std::size_t at = 0; at < html.size();) {
        const auto byte = static_cast<unsigned char>(html[at]);
        if (byte >= 0x80) {
            if (at + 1 >= html.size()) return false;
            shown += FirstEncoded + (byte - 0x81) * 0x3F + (static_cast<unsigned char>(html[at + 1]) - 0x40);
            at += 2;
        } else if (byte == '&') {
            const std::size_t end = html.find(';', at);
            if (end == std::string_view::npos) return false;
            const std::string_view entity = html.substr(at + 1, end - at - 1);
            if (entity == "amp") shown += U'&';
            else if (entity == "lt") shown += U'<';
            else if (entity == "gt") shown += U'>';
            else if (entity == "quot") shown += U'"';
            else if (entity.size() > 1 && entity[0] == '#' &&
                     entity.find_first_not_of("0123456789", 1) == std::string_view::npos && entity.size() <= 8)
                shown += static_cast<char32_t>(std::stoul(std::string(entity.substr(1))));
            else return false;
            at = end + 1;
        } else if (byte == '<' || byte == '>' || byte == '"' || byte == '\'' || byte == 0) {
            return false;
        } else {
            shown += byte;
            ++at;
        }
    }
    return true;
}

// What the window's title holds, as characters: pairs joined, a half pair as
// U+FFFD, up to the first zero.
std::u32string titleCharacters(std::u16string_view title) {
    std::u32string characters;
    for (std::size_t at = 0; at < title.size(); ++at) {
        char32_t unit = title[at];
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < title.size() && title[at + 1] >= 0xDC00 &&
            title[at + 1] <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (title[at + 1] - 0xDC00);
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            unit = 0xFFFD;
        }
        if (unit == 0) break;
        characters += unit;
    }
    return characters;
}

Text checkedTitleHtml(std::string_view bytes) {
    std::u16string title(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < title.size(); ++i)
        title[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    const Text html = tested::titleHtml(title, encodeStandIn);
    std::u32string shown;
    FUZZ_CHECK(readBack(html, shown));
    FUZZ_CHECK(shown == titleCharacters(title));
    return html;
}

Text passwordFor(const FuzzInput& input) {
    switch (input.arrivals.front().targetBits) {
        case 0: return "7395";
        case 1: return "";
        case 2: return "1 3&";  // characters a browser encodes
        default: return reference::untilZero(input.arrivals.back().piece.substr(0, 4));
    }
}

Text clientName(int connection, int generation) {
    return "10.0.0." + std::to_string(connection + 1) + ":" + std::to_string(5000 + generation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = splitIntoArrivals(data, size);
    tested::State state = tested::freshState();
    state.intake.pc = tested::pcWithAddress;
    state.requests.password = passwordFor(input);
    Recorder recorder;
    recorder.leave = [&state](std::string_view client) { tested::leave(state, Text(client)); };
    recorder.titleHtml = checkedTitleHtml(input.arrivals.front().piece);
    ShutdownThrottle throttle;  // what the handler's throttle should say
    std::map<Text, std::string> sentSinceOpened;
    std::set<Text> judged;  // their one request was judged or refused
    int generation[4] = {};

    for (const Arrival& arrival : input.arrivals) {
        const Text client = clientName(arrival.connection, generation[arrival.connection]);
        const std::string bytes = arrival.bytes();
        std::string& sent = sentSinceOpened[client];
        sent += bytes;

        recorder.steps.clear();
        recorder.received = bytes;
        recorder.current = client;
        tested::arrive(recorder, recorder, state, recorder.steps);

        std::vector<std::string> expected;
        int pressWaitMs = 0;  // a press's longest wait for the title
        const reference::Framed framed = reference::frame(sent, tested::MaxRequestBytes);
        if (judged.count(client)) {
            // Its one request came before: nothing after it is judged.
        } else if (framed.kind == reference::Framed::Refused) {
            expected = {"send " + client + " " + tested::refusal(framed.status), "finish " + client};
            judged.insert(client);
        } else if (framed.kind == reference::Framed::Whole) {
            judged.insert(client);
            const std::string request = sent.substr(0, framed.length);
            const FullJudgement judgement = tested::judge(request, state.requests.password);
            checkJudgement(request, state.requests.password, judgement);
            if (judgement.command) pressWaitMs = tested::titleWaitMs(*judgement.command);
            const reference::AskedIcon icon = reference::askedIcon(request);
            if (icon.asked && judgement.outcome != FullOutcome::WrongHost)
                expected = {"send " + client + " " + tested::iconAnswer(icon.touchIcon, icon.headOnly), "disconnect " + client};
            else
                expected = expectedSteps(judgement, client, recorder.titleHtml, throttle);
        }
        FUZZ_CHECK(recorder.steps == expected);

        bool disconnected = std::find(expected.begin(), expected.end(), "disconnect " + client) != expected.end();
        if (!expected.empty() && expected.back().rfind("answer after", 0) == 0) {
            // The title stays as it was: the press waits out its bound, then
            // is sent on to the page, and its connection closed.
            recorder.steps.clear();
            tested::lookAtTitle(recorder, recorder, state, pressWaitMs - 1);
            FUZZ_CHECK(recorder.steps == std::vector<std::string>{"read title"});
            recorder.steps.clear();
            tested::lookAtTitle(recorder, recorder, state, pressWaitMs);
            FUZZ_CHECK(recorder.steps == (std::vector<std::string>{"read title", "send " + client + " " + tested::redirect,
                                                                   "disconnect " + client}));
            disconnected = true;
        }
        if (!expected.empty() && expected.back().rfind("answer when the command ends", 0) == 0) {
            // The command ends, with success or (every other connection) with an error.
            const std::uint32_t exitCode = arrival.connection % 2 == 0 ? 0u : 1115u;
            recorder.steps.clear();
            tested::endShutdown(recorder, recorder, state, exitCode);
            FUZZ_CHECK(recorder.steps ==
                       (exitCode == 0 ? std::vector<std::string>{"send " + client + " " + tested::shutdownAnswer,
                                                                 "disconnect " + client}
                                      : std::vector<std::string>{
                                            "read title",
                                            "send " + client + " " + tested::shutdownFailedAnswer(exitCode, recorder.titleHtml),
                                            "disconnect " + client}));
            disconnected = true;
        }
        if (disconnected || arrival.peerClosesAfter) {
            if (!disconnected) tested::leave(state, client);  // the peer closed first
            sentSinceOpened.erase(client);
            judged.erase(client);
            ++generation[arrival.connection];
        }
    }
    return 0;
}
