// A connection carries one request, judged whole or refused whole: whole
// streams of bytes on one connection, as a client (or a page of another site)
// writes them, and what each edition does with them, wherever the stream is
// cut into arrivals.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "connection_recorder.h"
#include "core/answer.h"
#include "fake_site_icons.h"
#include "full/control_pages.h"
#include "full/full_request_handler.h"
#include "lite/simple_control_page.h"
#include "lite/simple_request_handler.h"

namespace {

using namespace std::string_literals;

enum class Edition { Simple, Full };

const std::string NextTrack = "%CF%C2%D2%BB%CA%D7";
const std::string Shutdown = "run_s=%B9%D8%BB%FA&psw_s=7395";
constexpr std::size_t Bound = GatheringLimits().perRequest;
constexpr char Client[] = "10.0.0.9:5000";

// The answers by a short name, so that a table of steps stays readable.
std::string nameOfAnswer(std::string_view answer) {
    const std::pair<std::string, std::string> known[] = {
        {"page", composeAnswer({SimpleControlPage})},
        {"page", composeAnswer({buildControlPage("")})},
        {"redirect", std::string(RedirectAnswer)},
        {"403", forbiddenAnswer(PcNames{})},
        {"403 no page", std::string(PressWithoutPageAnswer)},
        {"400", std::string(refusalOf(RequestFault::Malformed))},
        {"431", std::string(refusalOf(RequestFault::HeaderTooLarge))},
        {"413", std::string(refusalOf(RequestFault::BodyTooLarge))},
        {"501", std::string(refusalOf(RequestFault::TransferCoding))},
        {"505", std::string(refusalOf(RequestFault::UnsupportedVersion))},
    };
    for (const auto& [name, bytes] : known)
        if (answer == bytes) return name;
    return "something else";
}

// One connection of either edition, fed arrivals as the server raises them:
// at most an event's worth each, and none once the connection is closed.
struct Connection : ConnectionRecorder, FullEditionPc {
    Edition edition;
    RequestIntake intake{heapBlocks(), fakeSiteIconImages()};
    FullRequestState full;
    bool closed = false;

    explicit Connection(Edition which) : edition(which) {
        current = Client;
        leave = [this](std::string_view client) {
            closed = true;
            intake.gathering.forget(client);
            forgetFullClient(full, client);
        };
    }

    // No window picked: the full edition answers a press at once.
    void playPress(const PlayerCommand& row, AroundKeys around) override {
        if (around.before) around.before();
        steps.push_back(std::string("chord ") + char(row.keys[2]));
        if (around.after) around.after();
    }
    std::optional<Text> songTitleHtml() override { return std::nullopt; }
    std::uint64_t nowMs() override { return 1'000'000; }
    bool startShutdown() override {
        steps.push_back("shutdown");
        return true;
    }

    void arrive(std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size() && !closed; at += Bound) {
            received = bytes.substr(at, Bound);
            if (edition == Edition::Simple) simpleRequestHandler(*this, *this, intake);
            else fullRequestHandler(*this, *this, intake, full);
        }
    }

    // The steps, each answer by its name and without the client, which is always the same.
    std::vector<std::string> shortSteps() const {
        std::vector<std::string> named;
        const std::string send = "send "s + Client + " ";
        for (const std::string& step : steps) {
            if (step.rfind(send, 0) == 0)
                named.push_back("send " + nameOfAnswer(std::string_view(step).substr(send.size())));
            else
                named.push_back(step.substr(0, step.find(' ' + std::string(Client))));
        }
        return named;
    }
};

std::vector<std::string> play(Edition edition, const std::vector<std::string_view>& pieces) {
    Connection connection(edition);
    for (std::string_view piece : pieces) connection.arrive(piece);
    return connection.shortSteps();
}

struct StreamCase {
    const char* what;
    Edition edition;
    std::string stream;
    std::vector<std::string> steps;
};
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.what; }

class OneRequestTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(OneRequestTest, OnlyTheFirstRequestIsJudgedWholeWhereverTheStreamIsCut) {
    const StreamCase& c = GetParam();
    EXPECT_EQ(play(c.edition, {c.stream}), c.steps);
    // Cut in two anywhere (in a long stream, at a stride and around the bound).
    std::vector<std::size_t> cuts;
    const std::size_t stride = c.stream.size() < 2'000 ? 1 : 997;
    for (std::size_t cut = 1; cut < c.stream.size(); cut += stride) cuts.push_back(cut);
    for (std::size_t cut = Bound - 3; cut <= Bound + 3 && cut < c.stream.size(); ++cut) cuts.push_back(cut);
    for (std::size_t cut : cuts) {
        const std::string_view stream = c.stream;
        ASSERT_EQ(play(c.edition, {stream.substr(0, cut), stream.substr(cut)}), c.steps) << "cut at " << cut;
    }
}

// A POST with this body and header lines, as a page's form sends it.
std::string post(const std::string& body, const std::string& headers = "Origin: http://attacker.example\r\n") {
    return "POST / HTTP/1.1\r\nHost: 10.0.0.2\r\n" + headers + "Content-Type: application/x-www-form-urlencoded\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
std::string simplePress(const std::string& referer = "http://10.0.0.2/") {
    return "GET /?run_s=" + NextTrack + " HTTP/1.1\r\nHost: 10.0.0.2\r\nReferer: " + referer + "\r\n\r\n";
}
std::string fullPress() { return post("run_s=" + NextTrack + "&psw_s=", ""); }

// A page's POST whose body holds, at stream byte 65,536, a request of its own
// that names no page: a shutdown, or a press.
std::string withRequestAtTheBound(const std::string& hidden) {
    const std::size_t bodySize = Bound + 1'000;
    std::string stream = "POST / HTTP/1.1\r\nHost: 10.0.0.2\r\nOrigin: http://attacker.example\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                         std::to_string(bodySize) + "\r\n\r\n";
    const std::size_t bodyStart = stream.size();
    stream += "a=" + std::string(Bound - bodyStart - 2, 'x') + hidden;
    stream.resize(bodyStart + bodySize, 'x');
    return stream;
}
// A GET whose target alone runs past the bound, with a request after it.
const std::string TooLongTarget = "GET /" + std::string(Bound, 'a') + " HTTP/1.1\r\nHost: attacker.example\r\n\r\n";

const std::vector<std::string> Refused(const char* status) { return {"send "s + status, "finish"}; }

INSTANTIATE_TEST_SUITE_P(
    Streams, OneRequestTest,
    ::testing::Values(
        StreamCase{"full: a shutdown hidden at the bound of another site's POST", Edition::Full,
                   withRequestAtTheBound("POST / HTTP/1.1\r\n\r\n" + Shutdown), Refused("413")},
        StreamCase{"simple: a press hidden at the bound of a long POST", Edition::Simple,
                   withRequestAtTheBound(simplePress()), Refused("413")},
        StreamCase{"full: a target past the bound, a Host after it", Edition::Full, TooLongTarget, Refused("431")},
        StreamCase{"simple: a target past the bound", Edition::Simple, TooLongTarget + simplePress(), Refused("431")},
        StreamCase{"full: a POST that presses nothing gets no answer, and the shutdown after it is dropped",
                   Edition::Full, post("a=1") + "POST / HTTP/1.1\r\nContent-Length: 29\r\n\r\n" + Shutdown, {}},
        StreamCase{"full: nor is a press after it played", Edition::Full, post("a=1") + fullPress(), {}},
        StreamCase{"full: a page request, then a press", Edition::Full, "GET / HTTP/1.1\r\n\r\n" + fullPress(),
                   {"send page", "disconnect"}},
        StreamCase{"full: a press then another press: one chord", Edition::Full, fullPress() + fullPress(),
                   {"send redirect", "disconnect", "chord K"}},
        StreamCase{"simple: a POST, then a press", Edition::Simple, post("a=1") + simplePress(),
                   {"send page", "disconnect"}},
        StreamCase{"simple: a press then another press: one chord", Edition::Simple, simplePress() + simplePress(),
                   {"send redirect", "disconnect", "chord K"}},
        StreamCase{"simple: a body without Content-Length is the next request, dropped", Edition::Simple,
                   "GET / HTTP/1.1\r\nHost: 10.0.0.2\r\n\r\n" + simplePress(), {"send page", "disconnect"}},
        StreamCase{"full: a bare CR hiding a second Host", Edition::Full,
                   "GET / HTTP/1.1\r\nHost: 10.0.0.2\rHost: attacker.example\r\n\r\n", Refused("400")},
        StreamCase{"simple: a zero byte", Edition::Simple, "GET /?run_s=" + NextTrack + "\0 HTTP/1.1\r\n\r\n"s,
                   Refused("400")},
        StreamCase{"full: a body in chunks", Edition::Full,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1d\r\n" + Shutdown + "\r\n0\r\n\r\n",
                   Refused("501")},
        StreamCase{"simple: HTTP/0.9", Edition::Simple, "GET /?run_s=" + NextTrack + "\r\n\r\n", Refused("400")},
        StreamCase{"full: HTTP/2's preface", Edition::Full, "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + fullPress(),
                   Refused("505")},
        StreamCase{"simple: a space before a colon", Edition::Simple,
                   "GET /?run_s=" + NextTrack + " HTTP/1.1\r\nReferer : http://10.0.0.2/\r\n\r\n", Refused("400")}));

TEST(OneRequest, AConnectionRefusedWholeStaysDeafToWhatItSendsNext) {
    // The server finishes such a connection: it stays open until its peer
    // closes, and whatever comes meanwhile is never judged.
    Connection connection(Edition::Full);
    connection.arrive(TooLongTarget);
    connection.arrive(fullPress());
    connection.arrive("POST / HTTP/1.1\r\nContent-Length: 29\r\n\r\n" + Shutdown);
    EXPECT_EQ(connection.shortSteps(), Refused("431"));
}

}  // namespace
