// Fuzz target: the simple edition's answer to raw request bytes that arrive in
// pieces on a few connections.
//
// Checked for every arrival: the page goes to the connection it came from and
// that connection is closed, both before any chord; at most one chord, the
// one the judgement names; a judged row needs the method word (any case) and
// its token in the bytes judged.

// ---- The code under test: re-point here when its interfaces move. ----------
#include "core/answer.h"
#include "lite/simple_control_page.h"
#include "lite/simple_request_handler.h"

namespace tested {
// One DataArrival of the connection server.
void arrive(const ConnectionOperations& server, const ChordSynthesizer& synthesizeChord) {
    simpleRequestHandler(server, synthesizeChord);
}
// ClientLeave: nothing is kept per connection yet.
void leave(const Text&) {}
// The row that these bytes, received in one arrival, press.
const PlayerCommand* judge(std::string_view arrival) { return findSimpleCommand(bytesToText(arrival)); }
const Text answer = composeAnswer({SimpleControlPage});
}  // namespace tested
// ------------------------------------------------------------------------------

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reference_text.h"

namespace {

// Records what the handler does with the server and the keyboard, in order.
struct Recorder {
    struct Step {
        enum Kind { Send, Disconnect, Chord } kind;
        Text client;
        std::string data;
        std::uint8_t keys[3] = {};
    };
    std::vector<Step> steps;
    ByteData received;
    Text current;

    ConnectionOperations server() {
        return {[this] { return received; }, [this] { return current; },
                [this](const Text& to, std::string_view data) {
                    steps.push_back({Step::Send, to, std::string(data)});
                    return true;
                },
                [this](const Text& to) {
                    steps.push_back({Step::Disconnect, to, {}});
                    current.clear();  // the connection is gone for the rest of the event
                }};
    }
    ChordSynthesizer keyboard() {
        return [this](std::uint8_t first, std::uint8_t second, std::uint8_t third) {
            Step chord{Step::Chord, {}, {}};
            chord.keys[0] = first, chord.keys[1] = second, chord.keys[2] = third;
            steps.push_back(chord);
        };
    }
};

Text clientName(int connection, int generation) {
    return "10.0.0." + std::to_string(connection + 1) + ":" + std::to_string(5000 + generation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = splitIntoArrivals(data, size);
    int generation[4] = {};

    for (const Arrival& arrival : input.arrivals) {
        const Text client = clientName(arrival.connection, generation[arrival.connection]);
        Recorder recorder;
        recorder.received = arrival.bytes();
        recorder.current = client;
        tested::arrive(recorder.server(), recorder.keyboard());

        const auto& steps = recorder.steps;
        FUZZ_CHECK(steps.size() == 2 || steps.size() == 3);
        FUZZ_CHECK(steps[0].kind == Recorder::Step::Send && steps[0].client == client);
        FUZZ_CHECK(steps[0].data == tested::answer);
        FUZZ_CHECK(steps[1].kind == Recorder::Step::Disconnect && steps[1].client == client);

        const PlayerCommand* row = tested::judge(recorder.received);
        FUZZ_CHECK((steps.size() == 3) == (row != nullptr));
        if (row) {
            FUZZ_CHECK(steps[2].kind == Recorder::Step::Chord);
            FUZZ_CHECK(std::equal(row->keys.begin(), row->keys.end(), steps[2].keys));
            const std::string judged = reference::untilZero(recorder.received);
            FUZZ_CHECK(reference::contains(judged, "GET", /*ignoreCase=*/true));
            FUZZ_CHECK(reference::contains(judged, row->token));
        }

        // Closed by the handler: the next arrival there is a new connection.
        tested::leave(client);
        ++generation[arrival.connection];
    }
    return 0;
}
