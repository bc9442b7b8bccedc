#include "core/address_choice.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>

namespace {

bool inBlock(Ipv4 address, Ipv4 block, int prefixLength) {
    // A zero prefix gets an all-zero mask directly, so every address is in the block, instead of
    // shifting by the full 32.
    const Ipv4 mask = prefixLength == 0 ? 0 : ~Ipv4{0} << (32 - prefixLength);
    return (address & mask) == block;
}

bool isPrivate(Ipv4 address) {
    return inBlock(address, 0x0A000000, 8) || inBlock(address, 0xAC100000, 12) || inBlock(address, 0xC0A80000, 16);
}

bool isShowable(Ipv4 address) {
    return address != 0 && !inBlock(address, 0x7F000000, 8) && !inBlock(address, 0xA9FE0000, 16);
}

bool isLanKind(AdapterKind kind) { return kind == AdapterKind::Ethernet || kind == AdapterKind::WiFi; }

bool hasGateway(const Adapter& adapter) {
    return std::any_of(adapter.gateways.begin(), adapter.gateways.end(), [](Ipv4 gateway) { return gateway != 0; });
}

struct Candidate {
    Ipv4 address;
    bool withGateway, onLan, hardware;
    std::uint32_t metric;
    std::size_t adapterPlace, addressPlace;

    // Smaller is better.
    auto rank() const {
        // Each flag is negated so that true sorts first. Tuples compare field by field, so a
        // gateway outweighs every later field. The two places make every rank distinct, which
        // keeps the unstable sort's result fixed.
        return std::make_tuple(!withGateway, !onLan, !hardware, metric, adapterPlace, addressPlace);
    }
};

}  // namespace

std::vector<Ipv4> candidateAddresses(const std::vector<Adapter>& adapters) {
    std::vector<Candidate> candidates;
    for (std::size_t place = 0; place < adapters.size(); ++place) {
        const Adapter& adapter = adapters[place];
        if (!adapter.up || adapter.kind == AdapterKind::Loopback) continue;
        const bool withGateway = hasGateway(adapter);
        // An adapter with no default route gets the largest metric, so it sorts after any adapter
        // that has one.
        const std::uint32_t metric = adapter.defaultRouteMetric.value_or(std::numeric_limits<std::uint32_t>::max());
        for (std::size_t at = 0; at < adapter.addresses.size(); ++at) {
            const Ipv4 address = adapter.addresses[at];
            if (!isShowable(address)) continue;
            candidates.push_back({address, withGateway, isLanKind(adapter.kind) && isPrivate(address),
                                  adapter.hardware, metric, place, at});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.rank() < b.rank(); });

    std::vector<Ipv4> best;
    // The sort has already put the best-ranked copy of a repeated address first, and only that
    // copy is kept.
    for (const Candidate& candidate : candidates)
        if (std::find(best.begin(), best.end(), candidate.address) == best.end()) best.push_back(candidate.address);
    return best;
}

std::vector<Text> addressesToShow(const std::vector<Adapter>& adapters, const std::function<Text()>& hostNameAddress) {
    std::vector<Text> shown;
    for (Ipv4 address : candidateAddresses(adapters)) shown.push_back(dottedAddress(address));
    if (shown.empty()) {
        Text looked = hostNameAddress();
        shown.push_back(looked.empty() ? Text("127.0.0.1") : std::move(looked));
    }
    return shown;
}

bool offersAnyNetwork(const std::vector<Text>& dotted) {
    return std::any_of(dotted.begin(), dotted.end(), [](const Text& text) {
        const std::optional<Ipv4> address = parseDottedAddress(text);
        // Unreadable text yields no address and counts as unreachable.
        return address && isShowable(*address);
    });
}
