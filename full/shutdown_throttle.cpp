/*
 * Counts refusals in sliding windows: one shared by all addresses limits how many wrong passwords
 * are judged, and one per address blocks that address. A map finds each address's entry in a list
 * kept quietest first; refused reorders the list, and forgetOldAddresses trims it from the front.
 */
#include "full/shutdown_throttle.h"

#include <algorithm>

namespace {

// Times are oldest first, and one exactly a window old goes: with a 60 s window, a refusal at 1 s
// is dropped at 61 s.
void dropOlderThan(std::deque<std::uint64_t>& times, std::uint64_t nowMs, std::uint64_t windowMs) {
    while (!times.empty() && nowMs - times.front() >= windowMs) times.pop_front();
}

}  // namespace

bool ShutdownThrottle::mayJudge(std::string_view address, std::uint64_t nowMs) {
    dropOlderThan(judgedRefusals_, nowMs, limits_.windowMs);
    if (judgedRefusals_.size() >= limits_.judgedRefusalsInAll) return false;
    auto found = addresses_.find(Text(address));
    if (found == addresses_.end()) return true;
    const Address& entry = *found->second;
    // A blocked address stays refused until a window has passed since its last refusal; refused
    // then starts it afresh.
    return !(entry.blocked && nowMs - entry.lastRefusal < limits_.windowMs);
}

void ShutdownThrottle::refused(std::string_view address, std::uint64_t nowMs, bool judged) {
    if (judged) judgedRefusals_.push_back(nowMs);
    auto found = addresses_.find(Text(address));
    if (found == addresses_.end()) {
        byLastRefusal_.push_back(Address{Text(address), {}, 0, false});
        found = addresses_.emplace(Text(address), std::prev(byLastRefusal_.end())).first;
    } else {
        // Moving the entry to the back keeps the list ordered by last refusal, and splice leaves
        // the map's iterator valid.
        byLastRefusal_.splice(byLastRefusal_.end(), byLastRefusal_, found->second);
    }
    Address& entry = *found->second;
    // A quiet minute since the last refusal is a fresh start.
    if (nowMs - entry.lastRefusal >= limits_.windowMs) entry = Address{entry.address, {}, 0, false};
    dropOlderThan(entry.refusals, nowMs, limits_.windowMs);
    // While blocked the count only has to stay at the limit; it never needs more.
    if (entry.refusals.size() < limits_.refusalsPerAddress) entry.refusals.push_back(nowMs);
    entry.lastRefusal = nowMs;
    if (entry.refusals.size() >= limits_.refusalsPerAddress) entry.blocked = true;
    forgetOldAddresses(nowMs);
}

void ShutdownThrottle::forgetOldAddresses(std::uint64_t nowMs) {
    // The front is the quietest entry, so stopping at the first recent one is enough.
    while (!byLastRefusal_.empty() && (addresses_.size() > limits_.addressesKept ||
                                       nowMs - byLastRefusal_.front().lastRefusal >= limits_.windowMs)) {
        addresses_.erase(byLastRefusal_.front().address);
        byLastRefusal_.pop_front();
    }
}
