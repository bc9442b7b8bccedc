// Fuzz target: the full edition's gathering of requests that arrive in pieces
// on a few connections, its judgement, and its answers, the song title's
// escaping included.
//
// Checked: a request is judged once its header block and announced body have
// come (or the bytes kept reach their bound), and then it is exactly what its
// connection sent since the last request; before that nothing is answered;
// each outcome needs the words it rests on (a command a POST with its token in
// a run_s field, a shutdown a POST with the shutdown token, a page a GET) and
// a request of another method gets no answer; the handler does exactly what
// the judgement of the gathered request says, with the exact answer bytes, to
// the connection that sent it; the title on the page cannot open or close
// markup and reads back as the window's title.

// ---- The code under test: re-point here when its interfaces move. ----------
#include "core/answer.h"
#include "full/control_pages.h"
#include "full/full_request.h"
#include "full/full_request_handler.h"
#include "full/shutdown_throttle.h"
#include "full/song_title.h"

namespace tested {
using State = FullRequestState;
constexpr std::size_t MaxRequestBytes = GatheringLimits().perRequest;
// One DataArrival of the connection server.
void arrive(const ConnectionOperations& server, const FullEditionOperations& edition, State& state) {
    fullRequestHandler(server, edition, state);
}
// The pause after a press is over.
void answerPress(const ConnectionOperations& server, const Text& client) { answerPressAfterPause(server, client); }
// ClientLeave.
void leave(State& state, const Text& client) { forgetFullClient(state, client); }
FullJudgement judge(std::string_view gathered, std::string_view password) {
    return judgeFullRequest(textView(gathered), password);
}
Text titleHtml(std::u16string_view title, const GbkEncoder& toGbk) { return titleForPage(title, toGbk); }
Text controlAnswer(std::string_view titleHtml) { return composeAnswer({buildControlPage(titleHtml)}); }
Text refusalAnswer(std::string_view titleHtml) {
    return composeAnswer({WrongPasswordPage, buildControlPage(titleHtml)});
}
const Text shutdownAnswer = composeAnswer({ShutdownDonePage});
const Text redirect(RedirectAnswer);
const auto& commands = PlayerCommands;
constexpr std::string_view shutdownToken = ShutdownToken;
}  // namespace tested
// ------------------------------------------------------------------------------

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reference_text.h"

namespace {

// Records what the handler does with the server, the window and the PC, in order.
struct Recorder {
    std::vector<std::string> steps;
    std::string received;
    Text current;
    Text titleHtml;
    tested::State* state = nullptr;

    ConnectionOperations server() {
        return {[this] { return std::string_view(received); }, [this] { return current; },
                [this](std::string_view to, std::string_view data) {
                    steps.push_back("send " + std::string(to) + " " + std::string(data));
                    return true;
                },
                [this](std::string_view to) {
                    steps.push_back("disconnect " + std::string(to));
                    tested::leave(*state, Text(to));  // ClientLeave
                }};
    }
    FullEditionOperations edition() {
        FullEditionOperations ops;
        ops.songTitleHtml = [this] {
            steps.push_back("read title");
            return titleHtml;
        };
        ops.synthesizeChord = [this](std::uint8_t first, std::uint8_t second, std::uint8_t third) {
            steps.push_back(std::string("chord ") + char(first) + char(second) + char(third));
        };
        ops.answerAfterPause = [this](const Text& to) { steps.push_back("answer later " + to); };
        ops.nowMs = [] { return std::uint64_t{1'000'000}; };
        ops.startShutdown = [this] { steps.push_back("shutdown"); };
        ops.requestExit = [this] { steps.push_back("exit"); };
        return ops;
    }
};

// What the handler must do for this judgement. The shutdown's fate also rests
// on the guessing throttle, kept alongside the handler's own.
std::vector<std::string> expectedSteps(const FullJudgement& judgement, const Text& client, const Text& titleHtml,
                                       ShutdownThrottle& throttle) {
    const std::string send = "send " + client + " ", disconnect = "disconnect " + client;
    switch (judgement.outcome) {
        case FullOutcome::PlayCommand: {
            const auto& keys = judgement.command->keys;
            return {std::string("chord ") + char(keys[0]) + char(keys[1]) + char(keys[2]), "answer later " + client};
        }
        case FullOutcome::ShutdownPress: {
            bool accepted = false;
            if (!judgement.crossSite) {
                const std::string_view address = addressOfClient(client);
                const bool mayJudge = throttle.mayJudge(address, 1'000'000);
                accepted = mayJudge && judgement.passwordMatches;
                if (!accepted) throttle.refused(address, 1'000'000, mayJudge);
            }
            if (accepted) return {send + tested::shutdownAnswer, disconnect, "shutdown", "exit"};
            return {"read title", send + tested::refusalAnswer(titleHtml), disconnect};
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
    switch (judgement.outcome) {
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
            if (judgement.crossSite) FUZZ_CHECK(holdsIgnoringCase(request, "origin"));
            break;
        case FullOutcome::PageRequest: FUZZ_CHECK(method == "GET"); break;
        case FullOutcome::NoAnswer: break;
    }
    if (method != "GET" && method != "POST") FUZZ_CHECK(judgement.outcome == FullOutcome::NoAnswer);
}

// Whether the bytes make a whole request: the header block has ended (an empty
// line, after CRLF or a bare LF) and as many body bytes as Content-Length says
// have followed; or a zero byte came before the header block ended.
bool looksWhole(const std::string& sent) {
    std::size_t blockEnd = std::string::npos, bodyStart = 0;
    for (std::size_t at = sent.find('\n'); at != std::string::npos; at = sent.find('\n', at + 1)) {
        if (sent.compare(at + 1, 1, "\n") == 0) {
            blockEnd = at + 1, bodyStart = at + 2;
            break;
        }
        if (sent.compare(at + 1, 2, "\r\n") == 0) {
            blockEnd = at + 1, bodyStart = at + 3;
            break;
        }
    }
    const std::size_t zero = sent.find('\0');
    if (zero != std::string::npos && zero < blockEnd) return true;
    if (blockEnd == std::string::npos) return false;
    // The announced length: the first header line named Content-Length, any case.
    std::size_t announced = 0;
    const std::string block = sent.substr(0, blockEnd);
    for (std::size_t line = block.find('\n'); line != std::string::npos; line = block.find('\n', line + 1)) {
        const std::size_t colon = block.find(':', line + 1);
        const std::size_t lineEnd = block.find('\n', line + 1);
        if (colon == std::string::npos || colon > lineEnd) continue;
        std::string name = block.substr(line + 1, colon - line - 1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r')) name.pop_back();
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
        if (name.size() != 14 || !reference::contains(name, "content-length", true)) continue;
        std::size_t at = colon + 1;
        while (at < block.size() && (block[at] == ' ' || block[at] == '\t')) ++at;
        for (; at < block.size() && block[at] >= '0' && block[at] <= '9' && announced < (1u << 30); ++at)
            announced = announced * 10 + static_cast<std::size_t>(block[at] - '0');
        break;
    }
    return sent.size() - bodyStart >= announced;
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
    tested::State state;
    state.password = passwordFor(input);
    Recorder recorder;
    recorder.state = &state;
    recorder.titleHtml = checkedTitleHtml(input.arrivals.front().piece);
    ShutdownThrottle throttle;  // what the handler's throttle should say
    std::map<Text, std::string> sentSinceJudged;
    int generation[4] = {};

    for (const Arrival& arrival : input.arrivals) {
        const Text client = clientName(arrival.connection, generation[arrival.connection]);
        const std::string bytes = arrival.bytes();
        std::string& sent = sentSinceJudged[client];
        sent += bytes;

        recorder.steps.clear();
        recorder.received = bytes;
        recorder.current = client;
        tested::arrive(recorder.server(), recorder.edition(), state);

        std::vector<std::string> expected;
        const bool judged = sent.size() >= tested::MaxRequestBytes || looksWhole(sent);
        if (judged) {
            const std::string request = sent.substr(0, tested::MaxRequestBytes);
            const FullJudgement judgement = tested::judge(request, state.password);
            checkJudgement(request, state.password, judgement);
            expected = expectedSteps(judgement, client, recorder.titleHtml, throttle);
            sent.clear();
        }
        FUZZ_CHECK(recorder.steps == expected);
        if (!recorder.steps.empty() && recorder.steps.back() == "exit") break;  // the program has ended

        bool closed = arrival.peerClosesAfter || (!expected.empty() && expected.back().rfind("disconnect", 0) == 0);
        if (!expected.empty() && expected.back().rfind("answer later", 0) == 0) {
            // The pause is over: the press is sent on to the page, and its connection closed.
            recorder.steps.clear();
            tested::answerPress(recorder.server(), client);
            FUZZ_CHECK(recorder.steps == (std::vector<std::string>{"send " + client + " " + tested::redirect,
                                                                   "disconnect " + client}));
            closed = true;
        }
        if (closed) {
            if (arrival.peerClosesAfter && expected.empty()) tested::leave(state, client);
            sentSinceJudged.erase(client);
            ++generation[arrival.connection];
        }
    }
    return 0;
}
