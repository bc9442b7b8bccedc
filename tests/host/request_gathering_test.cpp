// Reading a request's parts, and keeping requests that arrive in pieces within
// their bounds.
#include <gtest/gtest.h>

#include <string>

#include "core/http_request.h"
#include "core/request_gathering.h"

namespace {

using namespace std::string_literals;

TEST(HttpRequest, ReadsTheMethodHeadersBodyAndFormFields) {
    const RequestView post = readRequest(
        "POST /x?y HTTP/1.1\r\nhost:  10.0.0.2 \r\ncontent-LENGTH:  9 \r\nOrigin:\r\nHOST: b\r\n\r\na=1&b=%41+extra");
    EXPECT_EQ(post.line, "POST /x?y HTTP/1.1");
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/x?y");
    EXPECT_EQ(post.host.count, 2u);
    EXPECT_EQ(post.host.first, "10.0.0.2");
    EXPECT_EQ(post.origin.count, 1u);
    EXPECT_EQ(post.origin.first, "");
    EXPECT_EQ(post.referer.count, 0u);
    EXPECT_FALSE(post.folded);
    EXPECT_EQ(post.body, "a=1&b=%41");  // cut to the Content-Length

    EXPECT_EQ(readRequest("GET\r\n").method, "GET");
    EXPECT_EQ(readRequest("GET\r\n").target, "");
    EXPECT_EQ(readRequest("GET http://10.0.0.2/ HTTP/1.1\r\n").target, "http://10.0.0.2/");
    EXPECT_EQ(readRequest("GET / HTTP/1.1\r\n\r\nHost: in the body").host.count, 0u);
    EXPECT_EQ(readRequest("POST / HTTP/1.0\n\nall of it").body, "all of it");
    EXPECT_EQ(readRequest("POST / HTTP/1.0\r\n").body, "");
    // A zero byte ends the request, as it ends a Text.
    const std::string withZero = "GET /a\0b HTTP/1.1\r\nHost: x\r\n\r\n"s;
    const RequestView cut = readRequest(withZero);
    EXPECT_EQ(cut.line, "GET /a");
    EXPECT_EQ(cut.host.count, 0u);
    // A line begun with a space or tab continues the field before it: never a field of its own.
    const RequestView folded =
        readRequest("GET / HTTP/1.1\r\nX-A: b\r\n Host: attacker.example\r\n\tOrigin: null\r\n\r\n");
    EXPECT_TRUE(folded.folded);
    EXPECT_EQ(folded.host.count, 0u);
    EXPECT_EQ(folded.origin.count, 0u);
    EXPECT_FALSE(readRequest("GET / HTTP/1.1\r\n\r\n body after the block").folded);

    EXPECT_EQ(formField("a=1&b=2&a=3", "a"), "1");
    EXPECT_EQ(formField("a=1&b=2", "b"), "2");
    EXPECT_EQ(formField("ab=1&b", "b"), "");
    EXPECT_EQ(formField("ab=1", "b"), std::nullopt);
    EXPECT_EQ(formField("", "b"), std::nullopt);
    EXPECT_EQ(formValue("a%26b+c%2f%zz%4"), "a&b c/%zz%4");
    EXPECT_EQ(formValue("ab%00cd"), "ab");  // a Text ends at a zero byte
}

TEST(HttpRequest, TellsWhereARequestEnds) {
    const std::string post = "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab";
    EXPECT_EQ(headerBlockAndBodyEnd(post, 0), post.size() + 2);
    EXPECT_EQ(headerBlockAndBodyEnd("GET / HTTP/1.1\r\nHost: x\r\n", 0), std::nullopt);
    EXPECT_EQ(headerBlockAndBodyEnd("GET / HTTP/1.1\n\n", 0), 16u);
    EXPECT_EQ(headerBlockAndBodyEnd("GET / HTTP/1.1\r\n\0"s, 0), 17u);  // nothing after a zero byte counts
    // A zero byte after the header block does not end it: the announced length still holds.
    const std::string zeroInBody = "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\na\0"s;
    EXPECT_EQ(headerBlockAndBodyEnd(zeroInBody, 0), zeroInBody.size() + 2);
    // The empty line found across the edge of what was scanned before.
    EXPECT_EQ(headerBlockAndBodyEnd("GET / HTTP/1.1\r\n\r\n", 16), 18u);
    EXPECT_EQ(headerBlockAndBodyEnd("GET / HTTP/1.1\r\n\r\n", 17), 18u);
    // An announced length beyond any bound is never reached.
    EXPECT_GT(*headerBlockAndBodyEnd("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 0), 1u << 30);
}

// The gathering knows no HTTP: a plain rule serves its tests, a request ends at
// its first line feed.
std::optional<std::size_t> lineEnd(std::string_view bytes, std::size_t scannedBefore) {
    const std::size_t end = bytes.find('\n', scannedBefore);
    return end == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(end + 1);
}

RequestGathering gatheringWithLimits(std::size_t perRequest, std::size_t total) {
    return RequestGathering(lineEnd, {perRequest, total});
}

TEST(RequestGathering, JudgesAWholeArrivalAsItCameAndKeepsOnlyUnfinishedOnes) {
    RequestGathering gathering(lineEnd);
    EXPECT_EQ(gathering.add("a:1", "GET / HTTP/1.1\r\n\r\n"), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(gathering.keptRequests(), 0u);
    EXPECT_EQ(gathering.add("a:1", "GET /"), std::nullopt);
    EXPECT_EQ(gathering.add("b:2", "GE"), std::nullopt);
    EXPECT_EQ(gathering.keptBytes(), 7u);
    EXPECT_EQ(gathering.add("a:1", " HTTP/1.1\r\nHost"), "GET / HTTP/1.1\r\nHost");
    EXPECT_EQ(gathering.keptBytes(), 2u);
    gathering.forget("b:2");
    EXPECT_EQ(gathering.keptBytes(), 0u);
    EXPECT_EQ(gathering.add("b:2", "T\n"), "T\n");  // what was forgotten stays forgotten
}

TEST(RequestGathering, JudgesWhatHasGatheredOnceARequestReachesItsBound) {
    RequestGathering gathering = gatheringWithLimits(10, 100);
    EXPECT_EQ(gathering.add("a:1", "GET /1234"), std::nullopt);
    EXPECT_EQ(gathering.add("a:1", "56789"), "GET /12345");
    EXPECT_EQ(gathering.add("b:2", std::string(25, 'x')), std::string(10, 'x'));
    EXPECT_EQ(gathering.keptBytes(), 0u);
}

TEST(RequestGathering, DropsTheOldestUnfinishedRequestsBeyondTheTotal) {
    RequestGathering gathering = gatheringWithLimits(10, 20);
    EXPECT_EQ(gathering.add("a:1", "aaaaaaa"), std::nullopt);
    EXPECT_EQ(gathering.add("b:2", "bbbbbbb"), std::nullopt);
    EXPECT_EQ(gathering.add("a:1", "a"), std::nullopt);  // still the oldest, though it grew last
    EXPECT_TRUE(gathering.takeDropped().empty());
    EXPECT_EQ(gathering.add("c:3", "cccccc"), std::nullopt);
    EXPECT_EQ(gathering.takeDropped(), std::vector<Text>{"a:1"});
    EXPECT_EQ(gathering.keptBytes(), 13u);
    EXPECT_TRUE(gathering.takeDropped().empty());
    EXPECT_EQ(gathering.add("a:1", "\n"), "\n");  // its kept bytes went with it
}

// Counts the blocks taken and not given back.
int blocksOut = 0;
const BlockSource countedBlocks{[](std::size_t bytes) -> void* {
                                    ++blocksOut;
                                    return ::operator new(bytes);
                                },
                                [](void* block, std::size_t) {
                                    --blocksOut;
                                    ::operator delete(block);
                                }};

TEST(RequestGathering, GivesItsBlocksBackOnceTheConnectionsHaveGoneKeepingAFewSpare) {
    blocksOut = 0;
    {
        RequestGathering gathering(lineEnd, {64, 1 << 20}, countedBlocks);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(gathering.add("c:" + std::to_string(i), "GET /"), std::nullopt);
        EXPECT_EQ(blocksOut, 100);
        for (int i = 0; i < 100; ++i) gathering.forget("c:" + std::to_string(i));
        const int spare = blocksOut;
        EXPECT_LE(spare, 8);
        for (int i = 0; i < 50; ++i) {  // a steady trickle of requests in two pieces takes nothing new
            EXPECT_EQ(gathering.add("d:1", "GET"), std::nullopt);
            EXPECT_EQ(gathering.add("d:1", " /\n"), "GET /\n");
        }
        EXPECT_EQ(blocksOut, spare);
    }
    EXPECT_EQ(blocksOut, 0);
}

TEST(RequestGathering, WithoutMemoryToWaitWithARequestIsJudgedAsItStands) {
    RequestGathering gathering(lineEnd, {}, {[](std::size_t) -> void* { return nullptr; }, [](void*, std::size_t) {}});
    EXPECT_EQ(gathering.add("a:1", "GET /"), "GET /");
    EXPECT_EQ(gathering.keptRequests(), 0u);
}

}  // namespace
