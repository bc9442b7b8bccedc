// Slows the guessing of the shutdown password down to hours.
//
// Per address: after a few refused shutdowns within a minute, every shutdown
// from that address is refused, unjudged, until a minute passes without a
// refusal from it. For all addresses together: only so many wrong passwords a
// minute are judged at all; the rest are refused unjudged. So trying every
// four-digit password takes hours from any number of machines, nothing
// changes for the owner when nobody guesses, and the right password works
// again at most a minute after an attack stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <string_view>
#include <unordered_map>

#include "core/text.h"

class ShutdownThrottle {
public:
    struct Limits {
        std::size_t refusalsPerAddress = 5;
        std::size_t judgedRefusalsInAll = 20;
        std::uint64_t windowMs = 60'000;
        std::size_t addressesKept = 1024;  // the oldest are forgotten beyond this
    };

    ShutdownThrottle() = default;
    explicit ShutdownThrottle(Limits limits) : limits_(limits) {}

    // Whether a shutdown from this address may have its password judged now.
    bool mayJudge(std::string_view address, std::uint64_t nowMs);
    // A shutdown from this address was refused: its password was judged wrong,
    // or it was not judged at all.
    void refused(std::string_view address, std::uint64_t nowMs, bool judged);

private:
    struct Address {
        Text address;
        std::deque<std::uint64_t> refusals;  // within the window
        std::uint64_t lastRefusal = 0;
        bool blocked = false;
    };
    using Entry = std::list<Address>::iterator;

    void forgetOldAddresses(std::uint64_t nowMs);

    Limits limits_;
    std::list<Address> byLastRefusal_;  // the quietest first
    std::unordered_map<Text, Entry> addresses_;
    std::deque<std::uint64_t> judgedRefusals_;  // of all addresses, within the window
};
