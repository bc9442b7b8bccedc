// Reading a request's parts, and keeping requests that arrive in pieces within
// their bounds.
#include <gtest/gtest.h>

#include <string>

#include "core/http_request.h"
#include "core/request_gathering.h"

namespace {

using namespace std::string_literals;

// The request holds two Host lines under different letter cases and a Content-LENGTH in mixed
// case, so header names match without regard to case and every line with that name counts, while
// first keeps the earliest value with its outer spaces trimmed.
TEST(HttpRequest, ReadsTheMethodHeadersBodyAndFormFields) {
    const RequestView post = readRequest(
        "POST /x?y HTTP/1.1\r\nhost:  10.0.0.2 \r\ncontent-LENGTH:  9 \r\nOrigin:\r\nHOST: b\r\n\r\na=1&b=%41+extra");
    EXPECT_EQ(post.line, "POST /x?y HTTP/1.1");
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/x?y");
    // The count keeps duplicate Host lines visible instead of folding them into one value.
    EXPECT_EQ(post.host.count, 2u);
    EXPECT_EQ(post.host.first, "10.0.0.2");
    EXPECT_EQ(post.origin.count, 1u);
    // An Origin line with nothing after its colon still counts once and has an empty first value,
    // unlike Referer, which has no line and a count of zero.
    EXPECT_EQ(post.origin.first, "");
    EXPECT_EQ(post.referer.count, 0u);
    // The Content-Length value "  9 " reads as 9 once its spaces are trimmed, so of the 15 body
    // bytes "a=1&b=%41+extra" only the first 9 are kept.
    EXPECT_EQ(post.body, "a=1&b=%41");  // cut to the Content-Length

    // A request line of one word gives that word as the method and an empty target, without any
    // failure.
    EXPECT_EQ(readRequest("GET\r\n").method, "GET");
    EXPECT_EQ(readRequest("GET\r\n").target, "");
    // A target in absolute form is kept whole, with its scheme and authority.
    EXPECT_EQ(readRequest("GET http://10.0.0.2/ HTTP/1.1\r\n").target, "http://10.0.0.2/");
    // Header lines are read only up to the empty line, so a Host-like line in the body counts for
    // nothing.
    EXPECT_EQ(readRequest("GET / HTTP/1.1\r\n\r\nHost: in the body").host.count, 0u);
    // Without a Content-Length the body is empty even when bytes follow, and lines ended by bare
    // LFs are still split.
    EXPECT_EQ(readRequest("POST / HTTP/1.0\n\nall of it").body, "") << "no Content-Length, no body";
    EXPECT_EQ(readRequest("POST / HTTP/1.0\nContent-Length: 3\n\nall of it").body, "all");
    // With no empty line at all, the body stays empty.
    EXPECT_EQ(readRequest("POST / HTTP/1.0\r\n").body, "");

    // formField returns the first field with that name: "1" here, never the later "3".
    EXPECT_EQ(formField("a=1&b=2&a=3", "a"), "1");
    EXPECT_EQ(formField("a=1&b=2", "b"), "2");
    // Names match whole, so "ab" is not "b". The bare "b" with no '=' gives an empty value rather
    // than nullopt.
    EXPECT_EQ(formField("ab=1&b", "b"), "");
    // nullopt means that no field has exactly this name, and an empty form gives the same.
    EXPECT_EQ(formField("ab=1", "b"), std::nullopt);
    EXPECT_EQ(formField("", "b"), std::nullopt);
    // formValue turns '+' into a space and decodes %xx in either letter case ("%2f" becomes "/").
    // A '%' that is not followed by two hex digits, as in "%zz" and the "%4" cut short at the end,
    // stays as it is.
    EXPECT_EQ(formValue("a%26b+c%2f%zz%4"), "a&b c/%zz%4");
    EXPECT_EQ(formValue("ab%00cd"), "ab");  // a Text ends at a zero byte
}

// How a request's first bytes frame it: whole at a length, still arriving
// (neither), or refused whole.
struct FrameCase {
    const char* what;
    std::string bytes;
    // The whole request's size, header block plus announced body, once it can be known. It is
    // nullopt while bytes are still due and in every row that has a fault.
    std::optional<std::size_t> length;
    // It defaults to none, so rows that frame cleanly give only their text, bytes and length.
    std::optional<RequestFault> fault = std::nullopt;
};
// GoogleTest calls this to name a parameter, so failures show the case's description instead of
// its raw bytes.
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.what; }

class FrameHttpRequestTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameHttpRequestTest, FramesAsRfc9112AndRefusesWhatNoBrowserSends) {
    const FrameCase& c = GetParam();
    // Each case is framed from its first byte, with nothing scanned before.
    const RequestFrame frame = frameHttpRequest(c.bytes, 0);
    EXPECT_EQ(frame.length, c.length);
    EXPECT_EQ(frame.fault, c.fault);
}

// A short alias that keeps the table rows below on fewer lines.
constexpr auto Malformed = RequestFault::Malformed;
// Worked lengths: "GET / HTTP/1.1\r\n" is 16 bytes, "Host: x\r\n" is 9 and the empty line is 2,
// giving 27. The POST's header block is 17+19+2 = 38, and its announced 4 body bytes make 42,
// although only "ab" has arrived. A zero byte is refused in the header block but allowed in a body
// (38+2 = 40). Chunked coding is refused as TransferCoding even beside a Content-Length, and the
// HTTP/2 preface as UnsupportedVersion, while every other broken shape is Malformed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameHttpRequestTest,
    ::testing::Values(
        FrameCase{"a GET", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 27},
        FrameCase{"a POST and its announced body, still on its way",
                  "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab", 42},
        FrameCase{"lines ended by bare LFs", "GET / HTTP/1.0\n\n", 16},
        FrameCase{"HTTP/1.0, no Host", "GET /?run_s=%CF%C2 HTTP/1.0\r\n\r\n", 31},
        FrameCase{"the header block not ended yet", "GET / HTTP/1.1\r\nHost: x\r\n", std::nullopt},
        FrameCase{"a zero byte, before the block ends", "GET / HTTP/1.1\r\n\0"s, std::nullopt, Malformed},
        FrameCase{"a zero byte in the body", "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n\0\0"s, 40},
        FrameCase{"a bare CR in the request line", "GET /\r HTTP/1.1\r\n\r\n", std::nullopt, Malformed},
        FrameCase{"a bare CR in a header line", "GET / HTTP/1.1\r\nHost: x\rHost: y\r\n\r\n", std::nullopt, Malformed},
        FrameCase{"a control byte in a value", "GET / HTTP/1.1\r\nX: \x01\r\n\r\n", std::nullopt, Malformed},
        FrameCase{"HTTP/0.9: no version", "GET /\r\n\r\n", std::nullopt, Malformed},
        FrameCase{"HTTP/2's preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", std::nullopt,
                  RequestFault::UnsupportedVersion},
        FrameCase{"a version in small letters", "GET / http/1.1\r\n\r\n", std::nullopt, Malformed},
        FrameCase{"two spaces in the request line", "GET  / HTTP/1.1\r\n\r\n", std::nullopt, Malformed},
        FrameCase{"a fourth word", "GET / HTTP/1.1 x\r\n\r\n", std::nullopt, Malformed},
        FrameCase{"an empty line before the request line", "\r\nGET / HTTP/1.1\r\n\r\n", std::nullopt, Malformed},
        FrameCase{"a space between a field's name and its colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", std::nullopt,
                  Malformed},
        FrameCase{"a line folded over two", "GET / HTTP/1.1\r\nX-A: b\r\n Host: x\r\n\r\n", std::nullopt, Malformed},
        FrameCase{"a header line without a colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", std::nullopt, Malformed},
        FrameCase{"two Content-Length lines", "POST / HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 1\r\n\r\nab",
                  std::nullopt, Malformed},
        FrameCase{"a Content-Length that is no number", "POST / HTTP/1.1\r\nContent-Length: +1\r\n\r\nab",
                  std::nullopt, Malformed},
        FrameCase{"a body in chunks", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", std::nullopt,
                  RequestFault::TransferCoding},
        FrameCase{"chunks and a Content-Length",
                  "POST / HTTP/1.1\r\nContent-Length: 5\r\ntransfer-encoding: chunked\r\n\r\n0\r\n\r\n", std::nullopt,
                  RequestFault::TransferCoding}));

// The last check passes a twenty-digit Content-Length, which no 64-bit integer holds, and asks
// only that the length come out above 1<<30 rather than as some small number.
TEST(HttpRequest, FramesARequestScannedInPieces) {
    // The empty line found across the edge of what was scanned before.
    EXPECT_EQ(frameHttpRequest("GET / HTTP/1.1\r\n\r\n", 16).length, 18u);
    // Here scannedBefore is 17 and falls on the last LF, yet the blank line that starts at 14 is
    // still found, so the search must look back before scannedBefore far enough to catch a line
    // end split by the earlier scan's edge.
    EXPECT_EQ(frameHttpRequest("GET / HTTP/1.1\r\n\r\n", 17).length, 18u);
    // An announced length beyond any bound is never reached.
    EXPECT_GT(*frameHttpRequest("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 0).length, 1u << 30);
}

// The gathering knows no HTTP: a plain rule serves its tests, a request ends at
// its first line feed, and one that holds '!' is refused.
RequestFrame lineEnd(std::string_view bytes, std::size_t scannedBefore) {
    // The whole of the bytes is searched for '!' before any line end, so a refusal wins even when
    // the line is already complete.
    if (bytes.find('!') != std::string_view::npos) return {std::nullopt, RequestFault::Malformed};
    // The search goes on from where the earlier scan stopped. A single '\n' cannot be split, so
    // this rule needs no look-back.
    const std::size_t end = bytes.find('\n', scannedBefore);
    // An empty frame, with no length and no fault, means keep waiting.
    if (end == std::string_view::npos) return {};
    // The length includes the '\n': "GET /\n" frames at 6.
    return {end + 1, std::nullopt};
}

// The first bound limits one request and the second limits all the bytes kept across connections.
RequestGathering gatheringWithLimits(std::size_t perRequest, std::size_t total) {
    return RequestGathering(lineEnd, {perRequest, total});
}

// What add says, as a short text: "whole BYTES", "refused FAULT" or "waiting".
std::string said(const GatheredRequest& gathered) {
    switch (gathered.state) {
        case GatheredRequest::State::Whole: return "whole " + std::string(gathered.request);
        // The fault is shown as its enum's integer. The Malformed refusal below reads "refused 0".
        case GatheredRequest::State::Refused: return "refused " + std::to_string(static_cast<int>(gathered.fault));
        case GatheredRequest::State::Waiting: break;
    }
    return "waiting";
}
const std::string Waiting = "waiting";
// These are built exactly as said builds them, so the comparisons hold whatever integer each fault
// has.
const std::string HeaderTooLarge = "refused " + std::to_string(static_cast<int>(RequestFault::HeaderTooLarge));
const std::string BodyTooLarge = "refused " + std::to_string(static_cast<int>(RequestFault::BodyTooLarge));

TEST(RequestGathering, HandsOutEachConnectionsOneRequestExactlyAndDropsWhatFollows) {
    RequestGathering gathering(lineEnd);
    // Two requests come in one arrival. Only the bytes up to the first '\n' are handed out, and
    // the rest are dropped instead of kept.
    EXPECT_EQ(said(gathering.add("a:1", "GET /\nGET /again\n")), "whole GET /\n") << "cut at its end";
    EXPECT_EQ(said(gathering.add("a:1", "GET /again\n")), Waiting) << "the connection's one request was handed out";
    // A request handed out keeps nothing behind.
    EXPECT_EQ(gathering.keptRequests(), 0u);
    EXPECT_EQ(said(gathering.add("b:2", "GET /")), Waiting);
    EXPECT_EQ(said(gathering.add("c:3", "GE")), Waiting);
    // The 7 kept bytes are "GET /" (5) from b:2 and "GE" (2) from c:3.
    EXPECT_EQ(gathering.keptBytes(), 7u);
    EXPECT_EQ(said(gathering.add("b:2", " HTTP/1.1\nHost")), "whole GET / HTTP/1.1\n");
    // The 2 bytes left are c:3's "GE". The "Host" that followed b:2's line end was dropped along
    // with its handed-out request.
    EXPECT_EQ(gathering.keptBytes(), 2u);
    // b:2 has had its one request, so even a complete line only waits.
    EXPECT_EQ(said(gathering.add("b:2", "\n")), Waiting);
    gathering.forget("c:3");
    EXPECT_EQ(gathering.keptBytes(), 0u);
    // forget cleared c:3's "GE", so "T\n" frames alone as "T\n" and not as "GET\n".
    EXPECT_EQ(said(gathering.add("c:3", "T\n")), "whole T\n") << "what was forgotten stays forgotten";
    gathering.forget("a:1");  // closed: the next connection of that name starts afresh
    EXPECT_EQ(said(gathering.add("a:1", "GET /\n")), "whole GET /\n");
    // "bad!" is refused by lineEnd as Malformed, whose integer is 0.
    EXPECT_EQ(said(gathering.add("d:4", "bad!")), "refused 0");
    EXPECT_EQ(said(gathering.add("d:4", "GET /\n")), Waiting) << "nothing after a refusal either";
}

TEST(RequestGathering, RefusesWholeARequestThatDoesNotFitItsBound) {
    RequestGathering gathering = gatheringWithLimits(10, 100);
    // 9 bytes without a line end fit within the bound of 10 and wait.
    EXPECT_EQ(said(gathering.add("a:1", "GET /1234")), Waiting);
    // Once the line end arrives, the request is 15 bytes, past 10, and is refused as a whole.
    EXPECT_EQ(said(gathering.add("a:1", "56789\n")), HeaderTooLarge) << "never judged on its first bytes";
    EXPECT_EQ(said(gathering.add("b:2", std::string(25, 'x') + "\n")), HeaderTooLarge);
    // Refusing other connections leaves c:3's request to be judged on its own.
    EXPECT_EQ(said(gathering.add("c:3", "GET /\n")), "whole GET /\n");
    // Refused requests keep no bytes.
    EXPECT_EQ(gathering.keptBytes(), 0u);

    // A length past the bound is refused as soon as it is known.
    const FrameRequest elevenBytesLong = [](std::string_view, std::size_t) { return RequestFrame{11, {}}; };
    RequestGathering announced(elevenBytesLong, {10, 100});
    // The length is known while only one byte has come, and the fault is BodyTooLarge, unlike the
    // HeaderTooLarge above, where the oversized request had arrived whole.
    EXPECT_EQ(said(announced.add("a:1", "P")), BodyTooLarge);
}

TEST(RequestGathering, DropsTheOldestUnfinishedRequestsBeyondTheTotal) {
    RequestGathering gathering = gatheringWithLimits(10, 20);
    EXPECT_EQ(said(gathering.add("a:1", "aaaaaaa")), Waiting);
    EXPECT_EQ(said(gathering.add("b:2", "bbbbbbb")), Waiting);
    // The total is now 15. a:1 remains the oldest because its first bytes came before b:2's.
    EXPECT_EQ(said(gathering.add("a:1", "a")), Waiting);  // still the oldest, though it grew last
    // 15 is within the total of 20, so nothing has been dropped yet.
    EXPECT_TRUE(gathering.takeDropped().empty());
    EXPECT_EQ(said(gathering.add("c:3", "cccccc")), Waiting);
    // c:3 brings the total to 21, past 20, so the oldest, a:1 with 8 bytes, is dropped and its
    // name is handed out for closing: 21 - 8 = 13.
    EXPECT_EQ(gathering.takeDropped(), std::vector<Text>{"a:1"});
    EXPECT_EQ(gathering.keptBytes(), 13u);
    // takeDropped empties its list, so each name is handed out once.
    EXPECT_TRUE(gathering.takeDropped().empty());
    EXPECT_EQ(said(gathering.add("a:1", "\n")), Waiting) << "its connection is to close: nothing more of it is judged";
}

// Counts the blocks taken and not given back.
int blocksOut = 0;
// Takes and gives blocks through the global operator new and delete, counting in blocksOut. The
// block's size is passed on return but is not used here.
const BlockSource countedBlocks{[](std::size_t bytes) -> void* {
                                    ++blocksOut;
                                    return ::operator new(bytes);
                                },
                                [](void* block, std::size_t) {
                                    --blocksOut;
                                    ::operator delete(block);
                                }};

TEST(RequestGathering, GivesItsBlocksBackOnceTheConnectionsHaveGoneKeepingAFewSpare) {
    // The counter is a global that outlives each test, so it starts again from zero.
    blocksOut = 0;
    {
        // Neither bound is reached: 100 waiting requests of 5 bytes each stay far under 1<<20 and
        // 64.
        RequestGathering gathering(lineEnd, {64, 1 << 20}, countedBlocks);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(said(gathering.add("c:" + std::to_string(i), "GET /")), Waiting);
        // Each waiting connection holds one block.
        EXPECT_EQ(blocksOut, 100);
        for (int i = 0; i < 100; ++i) gathering.forget("c:" + std::to_string(i));
        // What remains after every connection has gone is the spare kept for reuse.
        const int spare = blocksOut;
        EXPECT_LE(spare, 8);
        for (int i = 0; i < 50; ++i) {  // a steady trickle of requests in two pieces takes nothing new
            EXPECT_EQ(said(gathering.add("d:1", "GET")), Waiting);
            EXPECT_EQ(said(gathering.add("d:1", " /\n")), "whole GET /\n");
            gathering.forget("d:1");
        }
        // The trickle reused the spare blocks, so the count has not moved.
        EXPECT_EQ(blocksOut, spare);
    }
    // Destroying the gathering gives back the spare blocks too.
    EXPECT_EQ(blocksOut, 0);
}

TEST(RequestGathering, WithoutMemoryToWaitWithARequestIsDroppedNeverJudgedOnAPart) {
    // The limits are left at their defaults, and the block source always fails: take returns
    // nullptr and give does nothing.
    RequestGathering gathering(lineEnd, {}, {[](std::size_t) -> void* { return nullptr; }, [](void*, std::size_t) {}});
    // With no block to keep "GET /" in, the request is not judged on this part. It waits, and its
    // connection is listed as dropped.
    EXPECT_EQ(said(gathering.add("a:1", "GET /")), Waiting);
    EXPECT_EQ(gathering.takeDropped(), std::vector<Text>{"a:1"});
    EXPECT_EQ(gathering.keptRequests(), 0u);
    // The dropped connection's later line end completes nothing.
    EXPECT_EQ(said(gathering.add("a:1", "\n")), Waiting);
}

}  // namespace
