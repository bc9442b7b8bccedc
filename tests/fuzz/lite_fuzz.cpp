// Fuzz target: the simple edition's answer to raw request bytes that arrive in
// pieces on a few connections.
//
// Checked for every arrival: a connection carries one request, framed as RFC
// 9112 frames it and judged whole: nothing is answered until its header block
// (and any announced body) has come; one that does not fit the bound, or holds
// bytes no browser sends, gets its refusal and the connection is finished;
// nothing after the one request is ever judged. The request judged is exactly
// what the connection sent since it was opened, up to the request's end;
// the answer (the refusal when its Host is not this PC's, the redirect for a
// press, else the page) goes to the connection it came from, which is closed,
// both before any chord; at most one chord, the one the judgement names, and a
// judged row needs the method word (any case) and its token in the request
// line. A request for this PC that presses nothing and asks for one of the
// site's icons gets the icon in place of the page.

// ---- The code under test: re-point here when its interfaces move. ----------
#include "core/answer.h"
#include "lite/simple_control_page.h"
#include "lite/simple_request_handler.h"
#include "tests/host/connection_recorder.h"
#include "tests/host/fake_site_icons.h"

namespace tested {
using State = RequestIntake;
State freshState() { return State(heapBlocks(), fakeSiteIconImages()); }
constexpr std::size_t MaxRequestBytes = GatheringLimits().perRequest;
// One DataArrival of the connection server.
void arrive(Connections& server, Player& player, State& state) { simpleRequestHandler(server, player, state); }
// ClientLeave.
void leave(State& state, const Text& client) { state.gathering.forget(client); }
const PcNames pc{{"MYPC"}, {"lan.example"}, "192.168.1.23"};
// What a whole request gets, and the answer of a refusal.
SimpleJudgement judge(std::string_view request) { return judgeSimpleRequest(readRequest(request), pc); }
Text refusalAnswer(SimpleRefusal refusal) {
    return refusal == SimpleRefusal::AnotherHost ? forbiddenAnswer(pc) : Text(PressWithoutPageAnswer);
}
const Text page = composeAnswer({SimpleControlPage});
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
}  // namespace tested
// ------------------------------------------------------------------------------

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reference_text.h"

namespace {

// Records what the handler does with the server and the keyboard, in order.
struct Recorder : ConnectionRecorder, Player {
    // A press by its row's chord.
    void playPress(const PlayerCommand& row, AroundKeys around) override {
        if (around.before) around.before();
        steps.push_back(chordStep(row.keys[0], row.keys[1], row.keys[2]));
        if (around.after) around.after();
    }
    static std::string chordStep(std::uint8_t first, std::uint8_t second, std::uint8_t third) {
        return "chord " + std::to_string(first) + "," + std::to_string(second) + "," + std::to_string(third);
    }
};

// The request line as the rules read it: up to the first CR or LF, and never
// past a zero byte.
std::string requestLineOf(std::string_view request) {
    const std::string text = reference::untilZero(request);
    return text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
}

Text clientName(int connection, int generation) {
    return "10.0.0." + std::to_string(connection + 1) + ":" + std::to_string(5000 + generation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = splitIntoArrivals(data, size);
    tested::State state = tested::freshState();
    state.pc = tested::pc;
    Recorder recorder;
    recorder.leave = [&state](std::string_view client) { tested::leave(state, Text(client)); };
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
        tested::arrive(recorder, recorder, state);

        std::vector<std::string> expected;
        const reference::Framed framed = reference::frame(sent, tested::MaxRequestBytes);
        if (judged.count(client)) {
            // Its one request came before: nothing after it is judged.
        } else if (framed.kind == reference::Framed::Refused) {
            expected = {"send " + client + " " + tested::refusal(framed.status), "finish " + client};
            judged.insert(client);
        } else if (framed.kind == reference::Framed::Whole) {
            const std::string request = sent.substr(0, framed.length);
            const SimpleJudgement judgement = tested::judge(request);
            const PlayerCommand* row = judgement.pressed;
            const bool refused = judgement.refusal != SimpleRefusal::None;
            if (refused) FUZZ_CHECK(!row);
            // A press plays only when a header line names its page.
            if (row) FUZZ_CHECK(reference::contains(request, "origin", true) || reference::contains(request, "referer", true));
            const reference::AskedIcon icon = reference::askedIcon(request);
            const Text answer = refused      ? tested::refusalAnswer(judgement.refusal)
                                : row        ? tested::redirect
                                : icon.asked ? tested::iconAnswer(icon.touchIcon, icon.headOnly)
                                             : tested::page;
            expected = {"send " + client + " " + answer, "disconnect " + client};
            if (row) expected.push_back(Recorder::chordStep(row->keys[0], row->keys[1], row->keys[2]));
            if (row) {
                FUZZ_CHECK(row >= PlayerCommands.begin() && row < PlayerCommands.end());
                const std::string line = requestLineOf(request);
                FUZZ_CHECK(reference::contains(line, "get", true) && reference::contains(line, row->token));
            }
        }
        FUZZ_CHECK(recorder.steps == expected);
        FUZZ_CHECK(recorder.owed.empty());  // answered at once, never kept

        const bool disconnected = expected.size() > 1 && expected[1].rfind("disconnect", 0) == 0;
        if (disconnected || arrival.peerClosesAfter) {
            if (!disconnected) tested::leave(state, client);  // the peer closed first
            sentSinceOpened.erase(client);
            judged.erase(client);
            ++generation[arrival.connection];
        }
    }
    return 0;
}
