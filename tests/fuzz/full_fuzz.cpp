// Fuzz target: the full edition's gathering of requests that arrive in pieces
// on a few connections, its judgement, and its answers, the song title's
// escaping included.
//
// Checked: a gathered request is exactly what its connection sent since the
// last one, nothing from another connection, and what a connection holds back
// stays under the size limit; a request whose header block has ended without
// announcing a body is not held back; each outcome needs the words it rests on
// (a command "POST" and its token, a shutdown its token, an accepted one the
// password probe, a page "GET"), and a request that names none of them gets
// no answer; the handler does exactly what the judgement of the gathered
// request says, with the exact answer bytes, to the connection that sent it;
// the title on the page cannot open or close markup and reads back as the
// window's title.

// ---- The code under test: re-point here when its interfaces move. ----------
#include "core/answer.h"
#include "full/control_pages.h"
#include "full/full_request.h"
#include "full/full_request_handler.h"
#include "full/song_title.h"

namespace tested {
using Gatherer = RequestAssembler;
constexpr std::size_t MaxRequestBytes = RequestAssembler::MaxRequestBytes;
// The whole request once it has arrived, or nothing while it is still coming.
std::optional<ByteData> gather(Gatherer& gatherer, const Text& client, std::string_view arrival) {
    return gatherer.add(client, arrival);
}
void leave(Gatherer& gatherer, const Text& client) { gatherer.forget(client); }
// One DataArrival of the connection server.
void arrive(const ConnectionOperations& server, const FullEditionOperations& edition, Gatherer& gatherer) {
    fullRequestHandler(server, edition, gatherer);
}
FullJudgement judge(std::string_view gathered, std::string_view password) {
    return judgeFullRequest(bytesToText(gathered), password);
}
bool carries(std::string_view request, std::string_view password) { return carriesPassword(request, password); }
Text titleHtml(std::u16string_view title, const GbkEncoder& toGbk) { return titleForPage(title, toGbk); }
Text controlAnswer(std::string_view titleHtml) { return composeAnswer({buildControlPage(titleHtml)}); }
Text refusalAnswer(std::string_view titleHtml) {
    return composeAnswer({WrongPasswordPage, buildControlPage(titleHtml)});
}
const Text shutdownAnswer = composeAnswer({ShutdownDonePage});
const auto& commands = PlayerCommands;
constexpr std::string_view shutdownToken = ShutdownToken;
constexpr int pauseAfterChordMs = PauseAfterChordMs;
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
    ByteData received;
    Text current;
    Text password;
    Text titleHtml;

    ConnectionOperations server() {
        return {[this] { return received; }, [this] { return current; },
                [this](const Text& to, std::string_view data) {
                    steps.push_back("send " + to + " " + std::string(data));
                    return true;
                },
                [this](const Text& to) {
                    steps.push_back("disconnect " + to);
                    current.clear();
                }};
    }
    FullEditionOperations edition() {
        FullEditionOperations ops;
        ops.password = [this] { return password; };
        ops.songTitleHtml = [this] {
            steps.push_back("read title");
            return titleHtml;
        };
        ops.synthesizeChord = [this](std::uint8_t first, std::uint8_t second, std::uint8_t third) {
            steps.push_back(std::string("chord ") + char(first) + char(second) + char(third));
        };
        ops.pause = [this](int ms) { steps.push_back("pause " + std::to_string(ms)); };
        ops.startShutdown = [this] { steps.push_back("shutdown"); };
        ops.exitProgram = [this] { steps.push_back("exit"); };
        return ops;
    }
};

std::vector<std::string> expectedSteps(const FullJudgement& judgement, const Text& client, const Text& titleHtml) {
    const std::string send = "send " + client + " ", disconnect = "disconnect " + client;
    switch (judgement.outcome) {
        case FullOutcome::PlayCommand: {
            const auto& keys = judgement.command->keys;
            return {std::string("chord ") + char(keys[0]) + char(keys[1]) + char(keys[2]),
                    "pause " + std::to_string(tested::pauseAfterChordMs), "read title",
                    send + tested::controlAnswer(titleHtml), disconnect};
        }
        case FullOutcome::AcceptedShutdown: return {send + tested::shutdownAnswer, disconnect, "shutdown", "exit"};
        case FullOutcome::RefusedShutdown: return {"read title", send + tested::refusalAnswer(titleHtml), disconnect};
        case FullOutcome::PageRequest: return {"read title", send + tested::controlAnswer(titleHtml), disconnect};
        case FullOutcome::NoAnswer: return {};
    }
    return {"an outcome out of range"};
}

void checkJudgement(std::string_view gathered, const Text& password, const FullJudgement& judgement) {
    const std::string request = reference::untilZero(gathered);
    const bool anyToken = std::any_of(tested::commands.begin(), tested::commands.end(),
                                      [&](const PlayerCommand& row) { return reference::contains(request, row.token); });
    const bool post = reference::contains(request, "POST"), get = reference::contains(request, "GET");
    const bool shutdown = reference::contains(request, tested::shutdownToken);
    switch (judgement.outcome) {
        case FullOutcome::PlayCommand:
            FUZZ_CHECK(judgement.command != nullptr);
            FUZZ_CHECK(judgement.command >= tested::commands.begin() && judgement.command < tested::commands.end());
            FUZZ_CHECK(post && reference::contains(request, judgement.command->token));
            break;
        case FullOutcome::AcceptedShutdown:
            FUZZ_CHECK(shutdown && reference::contains(request, "psw_s=" + password));
            break;
        case FullOutcome::RefusedShutdown: FUZZ_CHECK(shutdown); break;
        case FullOutcome::PageRequest: FUZZ_CHECK(get); break;
        case FullOutcome::NoAnswer: break;
    }
    if (!(post && anyToken) && !shutdown && !get) FUZZ_CHECK(judgement.outcome == FullOutcome::NoAnswer);

    // The password test on its own, with the box's text and with the empty box.
    if (tested::carries(request, password)) FUZZ_CHECK(reference::contains(request, "psw_s=" + password));
    if (tested::carries(request, "")) FUZZ_CHECK(reference::contains(request, "psw_s="));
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
        case 2: return "1 3&";  // characters a browser would encode: never found as typed
        default: return reference::untilZero(input.arrivals.back().piece.substr(0, 4));
    }
}

Text clientName(int connection, int generation) {
    return "10.0.0." + std::to_string(connection + 1) + ":" + std::to_string(5000 + generation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = splitIntoArrivals(data, size);
    Recorder recorder;
    recorder.password = passwordFor(input);
    recorder.titleHtml = checkedTitleHtml(input.arrivals.front().piece);

    // The handler gathers in its own gatherer; this one, fed the same, says
    // what it should have judged.
    tested::Gatherer handlerGatherer, gatherer;
    std::map<Text, ByteData> sentSinceJudged;
    int generation[4] = {};

    for (const Arrival& arrival : input.arrivals) {
        const Text client = clientName(arrival.connection, generation[arrival.connection]);
        const ByteData bytes = arrival.bytes();
        ByteData& sent = sentSinceJudged[client];
        sent += bytes;

        const std::optional<ByteData> gathered = tested::gather(gatherer, client, bytes);
        if (gathered) {
            FUZZ_CHECK(*gathered == sent);
            sent.clear();
        } else {
            FUZZ_CHECK(sent.size() < tested::MaxRequestBytes);
            const std::size_t headerEnd = sent.find("\r\n\r\n");
            const bool announcesBody = reference::contains(sent.substr(0, headerEnd), "content-length", true);
            FUZZ_CHECK(headerEnd == std::string::npos || announcesBody);
        }

        recorder.steps.clear();
        recorder.received = bytes;
        recorder.current = client;
        tested::arrive(recorder.server(), recorder.edition(), handlerGatherer);

        std::vector<std::string> expected;
        if (gathered) {
            const FullJudgement judgement = tested::judge(*gathered, recorder.password);
            checkJudgement(*gathered, recorder.password, judgement);
            expected = expectedSteps(judgement, client, recorder.titleHtml);
        }
        FUZZ_CHECK(recorder.steps == expected);
        if (!recorder.steps.empty() && recorder.steps.back() == "exit") break;  // the program has ended

        const bool closed = !expected.empty() || arrival.peerClosesAfter;
        if (closed) {
            tested::leave(gatherer, client);
            tested::leave(handlerGatherer, client);
            sentSinceJudged.erase(client);
            ++generation[arrival.connection];
        }
    }
    return 0;
}
