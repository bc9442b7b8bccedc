// judging_benchmark: what judging one request costs each edition natively,
// without the platform around it, so that the benchmark can tell the judging
// apart from the system calls per request.
//
//   judging_benchmark REQUEST_FILE...
//
// For each file (one raw request), the time of one judgeSimpleRequest and of one
// judgeFullRequest. The last line is one JSON array with the figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "full/full_request.h"
#include "lite/simple_request_handler.h"

namespace {

constexpr std::string_view Password = "7395";
const PcNames ThisPc{.names = {"MYPC"}};

// Nanoseconds per call: the batch grows until it takes 20 ms, then the
// fastest of seven batches counts (a busy machine only ever adds time).
template <typename Judge>
double nanosecondsPerCall(Judge judge) {
    using Clock = std::chrono::steady_clock;
    const auto batch = [&](long calls) {
        const auto start = Clock::now();
        for (long i = 0; i < calls; ++i) judge();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    long calls = 1000;
    while (batch(calls) < 2e7 && calls < (1L << 40)) calls *= 2;
    double fastest = batch(calls);
    for (int i = 1; i < 7; ++i) fastest = std::min(fastest, batch(calls));
    return fastest / static_cast<double>(calls);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: judging_benchmark REQUEST_FILE...\n", stderr);
        return 2;
    }
    std::string json = "[";
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "judging_benchmark: cannot read %s\n", argv[i]);
            return 2;
        }
        const std::string request{std::istreambuf_iterator<char>(file), {}};
        // What each judgement found goes into the output, so the calls cannot be optimised away.
        const PlayerCommand* simpleRow = nullptr;
        FullJudgement full{FullOutcome::NoAnswer};
        const double simpleNs = nanosecondsPerCall([&] { simpleRow = judgeSimpleRequest(readRequest(request), ThisPc).pressed; });
        const double fullNs = nanosecondsPerCall([&] { full = judgeFullRequest(readRequest(request), Password, ThisPc); });
        const std::string simpleFound = simpleRow ? std::string(simpleRow->name) : "none";
        std::printf("%s (%zu bytes): simple %.0f ns (finds %s), full %.0f ns (outcome %d)\n", argv[i], request.size(),
                    simpleNs, simpleFound.c_str(), fullNs, static_cast<int>(full.outcome));
        char entry[512];
        std::snprintf(entry, sizeof entry, "%s{\"file\":\"%s\",\"bytes\":%zu,\"simpleNs\":%.1f,\"fullNs\":%.1f}",
                      i > 1 ? "," : "", argv[i], request.size(), simpleNs, fullNs);
        json += entry;
    }
    std::printf("%s]\n", json.c_str());
}
