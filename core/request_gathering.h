// The pieces of each connection's one request, kept until the request is whole.
//
// A browser may write a request in several pieces (the header block, then
// the body; or a slow link cuts it anywhere), and each piece arrives as an
// event of its own. The editions judge a request only once it is whole, so
// where it was cut never changes the verdict. A connection carries one
// request: once it has been handed out whole or refused, whatever else the
// connection sends is dropped unread, so that no request can hide inside or
// after another. What is kept has bounds: per request (a request that does
// not fit is refused whole, never judged on a part) and for all connections
// together (past it the oldest unfinished request is dropped and its
// connection is to be closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/http_request.h"
#include "core/text.h"

struct GatheringLimits {
    std::size_t perRequest = 64 * 1024;
    std::size_t total = 16 * 1024 * 1024;
};

// Where the bytes of unfinished requests are kept: one block of the
// per-request bound each, taken and given back whole. The Win32 layer takes
// them straight from the system's virtual memory, so that they go back to the
// system once a flood of unfinished requests has gone, instead of staying in
// a heap cut up by requests of every size.
struct BlockSource {
    void* (*take)(std::size_t bytes);  // nullptr when there is no memory
    void (*give)(void* block, std::size_t bytes);
};
BlockSource heapBlocks();

// What a connection's bytes so far come to.
struct GatheredRequest {
    // Waiting: more is to come, or the connection's request was handed out
    // (or refused) before and these bytes are dropped.
    enum class State { Waiting, Whole, Refused };
    State state = State::Waiting;
    std::string_view request;  // Whole: exactly its bytes, valid until the next call
    RequestFault fault{};      // Refused: why
};

class RequestGathering {
public:
    explicit RequestGathering(FrameRequest frame, GatheringLimits limits = GatheringLimits(),
                              BlockSource blocks = heapBlocks());

    GatheredRequest add(std::string_view client, std::string_view arrival);
    // The connections whose unfinished requests were dropped to stay within
    // the total (or for want of memory) since the last call; each of them is
    // to be closed.
    std::vector<Text> takeDropped();
    // The connection has gone: its kept bytes and its mark go too.
    void forget(std::string_view client);

    std::size_t keptBytes() const { return keptBytes_; }
    std::size_t keptRequests() const { return kept_.size(); }

private:
    // One block from the source, given back when its owner goes.
    class Block {
    public:
        Block() = default;
        Block(const BlockSource& source, std::size_t bytes);
        Block(Block&& other) noexcept;
        Block& operator=(Block&& other) noexcept;
        ~Block();
        char* data() const { return data_; }
        explicit operator bool() const { return data_ != nullptr; }

    private:
        char* data_ = nullptr;
        BlockSource source_{};
        std::size_t bytes_ = 0;
    };

    struct Kept {
        Block block;
        std::size_t size = 0;
        std::size_t scanned = 0;
        std::optional<std::size_t> end;
        std::uint64_t started = 0;
        std::string_view bytes() const { return {block.data(), size}; }
    };

    // The verdict on a request framed so, with size bytes of it come; nothing
    // while it is to wait for more.
    std::optional<GatheredRequest> verdict(const RequestFrame& frame, std::size_t size) const;
    GatheredRequest handedOut(std::string_view client, GatheredRequest verdict);
    Block takeBlock();
    void recycle(Block&& block);
    void dropOldestBeyondTotal();

    FrameRequest frame_;
    GatheringLimits limits_;
    BlockSource blocks_;
    std::unordered_map<Text, Kept> kept_;
    std::unordered_set<Text> judged_;  // open connections whose request was handed out or refused
    std::uint64_t keepings_ = 0;
    std::size_t keptBytes_ = 0;
    Block whole_;              // the last request made whole from pieces
    std::vector<Block> spare_;  // a few emptied blocks, so that a steady trickle of
                                // requests in pieces takes nothing new
    std::vector<Text> dropped_;
};
