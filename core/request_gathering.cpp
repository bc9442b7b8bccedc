/*
 * Gathers each connection's request from its arrivals. An arrival that frames whole on its own is
 * judged in place, without a copy. Otherwise it is copied into a block of the per-request size and
 * kept under the client's key until verdict says whole or refused. Emptied blocks go to a short
 * spare list for reuse. Kept bytes count against the total, and past it the oldest keepings are
 * dropped and listed for takeDropped. A connection gets one verdict; after that its arrivals are
 * ignored until forget clears its mark.
 */
#include "core/request_gathering.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {
// Enough spare blocks for a few browsers' requests in pieces at once; more
// would hold memory after a flood has gone.
constexpr std::size_t MaxSpareBlocks = 8;
}  // namespace

BlockSource heapBlocks() {
    // The nothrow form gives nullptr when memory runs out, which is what take promises, so Kept's
    // check at the first keeping sees the failure.
    return {[](std::size_t bytes) -> void* { return ::operator new(bytes, std::nothrow); },
            [](void* block, std::size_t) { ::operator delete(block); }};
}

RequestGathering::Block::Block(const BlockSource& source, std::size_t bytes)
    : data_(static_cast<char*>(source.take(bytes))), source_(source), bytes_(bytes) {}

// The source is copied, but the other's pointer is nulled, so only one Block ever gives the memory
// back.
RequestGathering::Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), source_(other.source_), bytes_(other.bytes_) {}

RequestGathering::Block& RequestGathering::Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        // Any block held so far is given back before being replaced, so assigning over a full
        // Block loses nothing.
        if (data_) source_.give(data_, bytes_);
        data_ = std::exchange(other.data_, nullptr);
        source_ = other.source_;
        bytes_ = other.bytes_;
    }
    return *this;
}

RequestGathering::Block::~Block() {
    if (data_) source_.give(data_, bytes_);
}

RequestGathering::RequestGathering(FrameRequest frame, GatheringLimits limits, BlockSource blocks)
    : frame_(frame), limits_(limits), blocks_(blocks) {}

// Checks run in this order: a framing fault; a declared length past the bound, which is refused
// before its bytes come; enough bytes for the declared length; and, with no end found yet, the
// bound reached. With perRequest 65536, a length of 70000 is BodyTooLarge at once, and a length of
// 300 with 512 bytes come is Whole.
std::optional<GatheredRequest> RequestGathering::verdict(const RequestFrame& frame, std::size_t size) const {
    const auto refused = [](RequestFault fault) { return GatheredRequest{GatheredRequest::State::Refused, {}, fault}; };
    if (frame.fault) return refused(*frame.fault);
    if (frame.length && *frame.length > limits_.perRequest) return refused(RequestFault::BodyTooLarge);
    if (frame.length && *frame.length <= size) return GatheredRequest{GatheredRequest::State::Whole, {}, {}};
    if (!frame.length && size >= limits_.perRequest) return refused(RequestFault::HeaderTooLarge);
    return std::nullopt;
}

GatheredRequest RequestGathering::handedOut(std::string_view client, GatheredRequest verdict) {
    // The mark makes every later arrival on this client come back as Waiting, unread.
    judged_.emplace(client);
    return verdict;
}

GatheredRequest RequestGathering::add(std::string_view client, std::string_view arrival) {
    // The block behind the previous Whole view is reused only now, which is why that view lasts
    // until the next call.
    recycle(std::move(whole_));
    if (!judged_.empty() && judged_.count(Text(client))) return {};  // one request per connection
    auto found = kept_.empty() ? kept_.end() : kept_.find(Text(client));
    if (found == kept_.end()) {
        // The usual road: a request that arrives whole is judged as it came.
        // A header block longer than the bound is refused, wherever it ends.
        arrival = arrival.substr(0, limits_.perRequest);
        const RequestFrame frame = frame_(arrival, 0);
        if (std::optional<GatheredRequest> whole = verdict(frame, arrival.size())) {
            // Bytes past the declared length are cut off here and never judged.
            if (frame.length) whole->request = arrival.substr(0, *frame.length);
            return handedOut(client, *whole);
        }
        // The last field is a rising count, so a smaller value marks an older keeping for
        // dropOldestBeyondTotal.
        Kept kept{takeBlock(), arrival.size(), arrival.size(), frame.length, ++keepings_};
        if (!kept.block) {  // no memory to wait with: dropped, never judged on a part
            dropped_.emplace_back(client);
            // The connection gets its mark, so its later pieces are ignored; takeDropped reports
            // it for closing.
            return handedOut(client, {});
        }
        std::memcpy(kept.block.data(), arrival.data(), arrival.size());
        keptBytes_ += arrival.size();
        kept_.emplace(Text(client), std::move(kept));
        dropOldestBeyondTotal();
        return {};
    }

    Kept& kept = found->second;
    // A piece is cut to what the block still holds. The earlier verdict left size below
    // perRequest, so the subtraction cannot wrap.
    const std::string_view taken = arrival.substr(0, limits_.perRequest - kept.size);
    std::memcpy(kept.block.data() + kept.size, taken.data(), taken.size());
    kept.size += taken.size();
    keptBytes_ += taken.size();
    RequestFrame frame{kept.end, std::nullopt};
    // Once the end is known, framing is not repeated. Before that, the framer is given how far the
    // earlier calls scanned.
    if (!kept.end) frame = frame_(kept.bytes(), kept.scanned);
    kept.end = frame.length;
    kept.scanned = kept.size;

    std::optional<GatheredRequest> whole = verdict(frame, kept.size);
    if (!whole) {
        dropOldestBeyondTotal();
        return {};
    }
    // The request leaves the kept total whether it came whole or was refused.
    keptBytes_ -= kept.size;
    if (frame.length && whole->state == GatheredRequest::State::Whole) {
        // The block moves to whole_, so the returned view stays valid after the Kept entry is
        // erased.
        whole_ = std::move(kept.block);
        whole->request = std::string_view(whole_.data(), *frame.length);
    } else {
        recycle(std::move(kept.block));
    }
    kept_.erase(found);
    return handedOut(client, *whole);
}

std::vector<Text> RequestGathering::takeDropped() { return std::exchange(dropped_, {}); }

void RequestGathering::forget(std::string_view client) {
    // Clearing the mark lets a later connection under the same key start afresh.
    if (!judged_.empty()) judged_.erase(Text(client));
    if (kept_.empty()) return;
    auto found = kept_.find(Text(client));
    if (found == kept_.end()) return;
    keptBytes_ -= found->second.size;
    recycle(std::move(found->second.block));
    kept_.erase(found);
}

RequestGathering::Block RequestGathering::takeBlock() {
    if (spare_.empty()) return Block(blocks_, limits_.perRequest);
    Block block = std::move(spare_.back());
    spare_.pop_back();
    return block;
}

void RequestGathering::recycle(Block&& block) {
    if (!block) return;
    // Past eight spares, the temporary Block destroyed at the end of this statement gives the
    // memory back to the source.
    if (spare_.size() < MaxSpareBlocks) spare_.push_back(std::move(block));
    else Block(std::move(block));  // given back to the source here
}

void RequestGathering::dropOldestBeyondTotal() {
    // Each pass looks through every keeping for the oldest, dropping one request at a time until
    // the total fits.
    while (keptBytes_ > limits_.total && !kept_.empty()) {
        auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                       [](const auto& a, const auto& b) { return a.second.started < b.second.started; });
        dropped_.push_back(oldest->first);
        // A dropped connection is marked judged, so pieces it sends before being closed are
        // ignored.
        judged_.insert(oldest->first);
        keptBytes_ -= oldest->second.size;
        recycle(std::move(oldest->second.block));
        kept_.erase(oldest);
    }
}
