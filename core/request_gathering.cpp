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
    return {[](std::size_t bytes) -> void* { return ::operator new(bytes, std::nothrow); },
            [](void* block, std::size_t) { ::operator delete(block); }};
}

RequestGathering::Block::Block(const BlockSource& source, std::size_t bytes)
    : data_(static_cast<char*>(source.take(bytes))), source_(source), bytes_(bytes) {}

RequestGathering::Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), source_(other.source_), bytes_(other.bytes_) {}

RequestGathering::Block& RequestGathering::Block::operator=(Block&& other) noexcept {
    if (this != &other) {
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

RequestGathering::RequestGathering(FindRequestEnd findEnd, GatheringLimits limits, BlockSource blocks)
    : findEnd_(findEnd), limits_(limits), blocks_(blocks) {}

std::optional<std::string_view> RequestGathering::add(std::string_view client, std::string_view arrival) {
    recycle(std::move(whole_));
    auto found = kept_.empty() ? kept_.end() : kept_.find(Text(client));
    if (found == kept_.end()) {
        // The usual road: a request that arrives whole is judged as it came.
        const std::optional<std::size_t> end = findEnd_(arrival, 0);
        if ((end && *end <= arrival.size()) || arrival.size() >= limits_.perRequest)
            return arrival.substr(0, limits_.perRequest);
        Kept kept{takeBlock(), arrival.size(), arrival.size(), end, ++keepings_};
        if (!kept.block) return arrival;  // no memory to wait with: judged as it stands
        std::memcpy(kept.block.data(), arrival.data(), arrival.size());
        keptBytes_ += arrival.size();
        kept_.emplace(Text(client), std::move(kept));
        dropOldestBeyondTotal();
        return std::nullopt;
    }

    Kept& kept = found->second;
    const std::string_view taken = arrival.substr(0, limits_.perRequest - kept.size);
    std::memcpy(kept.block.data() + kept.size, taken.data(), taken.size());
    kept.size += taken.size();
    keptBytes_ += taken.size();
    if (!kept.end) kept.end = findEnd_(kept.bytes(), kept.scanned);
    kept.scanned = kept.size;

    if ((kept.end && *kept.end <= kept.size) || kept.size >= limits_.perRequest) {
        keptBytes_ -= kept.size;
        const std::size_t size = kept.size;
        whole_ = std::move(kept.block);
        kept_.erase(found);
        return std::string_view(whole_.data(), size);
    }
    dropOldestBeyondTotal();
    return std::nullopt;
}

std::vector<Text> RequestGathering::takeDropped() { return std::exchange(dropped_, {}); }

void RequestGathering::forget(std::string_view client) {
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
    if (spare_.size() < MaxSpareBlocks) spare_.push_back(std::move(block));
    else Block(std::move(block));  // given back to the source here
}

void RequestGathering::dropOldestBeyondTotal() {
    while (keptBytes_ > limits_.total && !kept_.empty()) {
        auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                       [](const auto& a, const auto& b) { return a.second.started < b.second.started; });
        dropped_.push_back(oldest->first);
        keptBytes_ -= oldest->second.size;
        recycle(std::move(oldest->second.block));
        kept_.erase(oldest);
    }
}
