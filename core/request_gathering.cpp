#include "core/request_gathering.h"

#include <algorithm>
#include <utility>

namespace {
// Enough spare buffers for a few browsers' requests in pieces at once; more
// would hold memory after a flood has gone.
constexpr std::size_t MaxSpareBuffers = 8;
}  // namespace

RequestGathering::RequestGathering(FindRequestEnd findEnd, GatheringLimits limits) : findEnd_(findEnd), limits_(limits) {}

std::optional<std::string_view> RequestGathering::add(std::string_view client, std::string_view arrival) {
    auto found = kept_.empty() ? kept_.end() : kept_.find(Text(client));
    if (found == kept_.end()) {
        // The usual road: a request that arrives whole is judged as it came.
        const std::optional<std::size_t> end = findEnd_(arrival, 0);
        if ((end && *end <= arrival.size()) || arrival.size() >= limits_.perRequest)
            return arrival.substr(0, limits_.perRequest);
        Kept kept{takeBuffer(), arrival.size(), end, ++keepings_};
        kept.bytes.append(arrival);
        keptBytes_ += arrival.size();
        kept_.emplace(Text(client), std::move(kept));
        dropOldestBeyondTotal();
        return std::nullopt;
    }

    Kept& kept = found->second;
    const std::string_view taken = arrival.substr(0, limits_.perRequest - kept.bytes.size());
    if (kept.bytes.capacity() < kept.bytes.size() + taken.size())
        kept.bytes.reserve(std::min(limits_.perRequest, std::max(2 * kept.bytes.capacity(), kept.bytes.size() + taken.size())));
    kept.bytes.append(taken);
    keptBytes_ += taken.size();
    if (!kept.end) kept.end = findEnd_(kept.bytes, kept.scanned);
    kept.scanned = kept.bytes.size();

    if ((kept.end && *kept.end <= kept.bytes.size()) || kept.bytes.size() >= limits_.perRequest) {
        keptBytes_ -= kept.bytes.size();
        recycle(std::move(whole_));
        whole_ = std::move(kept.bytes);
        kept_.erase(found);
        return std::string_view(whole_);
    }
    dropOldestBeyondTotal();
    return std::nullopt;
}

std::vector<Text> RequestGathering::takeDropped() { return std::exchange(dropped_, {}); }

void RequestGathering::forget(std::string_view client) {
    if (kept_.empty()) return;
    auto found = kept_.find(Text(client));
    if (found == kept_.end()) return;
    keptBytes_ -= found->second.bytes.size();
    recycle(std::move(found->second.bytes));
    kept_.erase(found);
}

Text RequestGathering::takeBuffer() {
    if (spare_.empty()) return Text();
    Text buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

void RequestGathering::recycle(Text&& buffer) {
    if (buffer.capacity() == 0 || spare_.size() >= MaxSpareBuffers) return;  // freed with it
    buffer.clear();
    spare_.push_back(std::move(buffer));
}

void RequestGathering::dropOldestBeyondTotal() {
    while (keptBytes_ > limits_.total && !kept_.empty()) {
        auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                       [](const auto& a, const auto& b) { return a.second.started < b.second.started; });
        dropped_.push_back(oldest->first);
        keptBytes_ -= oldest->second.bytes.size();
        recycle(std::move(oldest->second.bytes));
        kept_.erase(oldest);
    }
}
