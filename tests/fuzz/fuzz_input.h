// What every fuzz target reads from its input: raw request bytes cut into
// arrivals on a few connections, with the cuts chosen by the input itself.
//
// Layout: one byte, whose low three bits plus 1 are the number of arrivals n
// and whose top bit lets arrivals repeat; then n descriptors of three bytes
// (flags, length low byte, length high byte); then the payload, the raw bytes
// as the connections send them. Arrival i takes the next (length modulo
// 16 KiB) bytes of the payload, the last arrival all that is left. So
// "\0\0\0\0" followed by a request is that request in one arrival on
// connection 0, and the payload stays one run of bytes that the fuzzer's
// dictionary entries can land in.
//
// Flags: bits 0-1 the connection (0-3); bit 2, the peer closes the connection
// after this arrival; bits 3-5, where repeats are let, how often the arrival
// repeats its bytes (once for 0-3, then 4, 64, 1024, 16384 times, while the
// repeats of the whole input add up to 80 KiB at most): requests past the
// size limits from small inputs, while every run stays fast; bits 6-7 left to
// the target.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

struct Arrival {
    int connection;
    bool peerClosesAfter;
    int repeat;                // how many times the piece arrives, one after the other
    unsigned targetBits;       // 0-3, the target's own choice
    std::string_view piece;    // the bytes once
    std::size_t payloadOffset; // where the piece starts in the payload

    std::string bytes() const {
        std::string all;
        all.reserve(piece.size() * static_cast<std::size_t>(repeat));
        for (int i = 0; i < repeat; ++i) all += piece;
        return all;
    }
};

struct FuzzInput {
    std::string_view payload;
    std::vector<Arrival> arrivals;
};

inline FuzzInput splitIntoArrivals(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto take = [&input](std::size_t count) {
        const std::string_view taken = input.substr(0, count);
        input.remove_prefix(taken.size());
        return taken;
    };
    auto byteAt = [](std::string_view bytes, std::size_t at) {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u;
    };

    const std::string_view count = take(1);
    const std::size_t arrivalCount = 1 + (byteAt(count, 0) & 7);
    const bool mayRepeat = byteAt(count, 0) & 0x80;
    const std::string_view descriptors = take(3 * arrivalCount);
    constexpr std::size_t repeats[8] = {1, 1, 1, 1, 4, 64, 1024, 16384};
    std::size_t repeatBudget = 80 * 1024;
    FuzzInput split{input, {}};
    std::size_t offset = 0;
    for (std::size_t i = 0; i < arrivalCount; ++i) {
        const unsigned flags = byteAt(descriptors, 3 * i);
        const std::size_t length = (byteAt(descriptors, 3 * i + 1) | byteAt(descriptors, 3 * i + 2) << 8) % 16384;
        const bool last = i + 1 == arrivalCount;
        const std::string_view piece = last ? input : take(length);
        if (last) input = {};
        std::size_t repeat = mayRepeat ? repeats[(flags >> 3) & 7] : 1;
        if (repeat > 1) {
            repeat = std::min(repeat, 1 + repeatBudget / std::max<std::size_t>(piece.size(), 1));
            repeatBudget -= (repeat - 1) * piece.size();
        }
        split.arrivals.push_back(
            {static_cast<int>(flags & 3), (flags & 4) != 0, static_cast<int>(repeat), flags >> 6, piece, offset});
        offset += piece.size();
    }
    return split;
}

// A broken expectation: print it and abort, so that libFuzzer keeps the input.
// Unlike assert, it holds in every build type.
[[noreturn]] inline void fuzzCheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : fuzzCheckFailed(#condition, __FILE__, __LINE__))
