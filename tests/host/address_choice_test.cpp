/*
 * Checks how adapter addresses are turned into what the page offers to a phone. candidateAddresses
 * must order every usable IPv4 address best first. addressesToShow must ask the host-name look-up
 * only when no adapter yields an address, and fall back to loopback after that. offersAnyNetwork
 * must treat loopback, link-local and unreadable text as no network. dottedAddress must write the
 * four bytes in decimal. The adapter cases form one table that a single test walks, with
 * SCOPED_TRACE naming the case that fails.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/address_choice.h"

namespace {

// Packs four octets most significant first, so ip(192, 168, 1, 23) is 0xC0A80117: 192 << 24 gives
// 0xC0000000, 168 << 16 gives 0x00A80000, and so on. An argument above 255 would spill into the
// next octet, so callers pass single bytes only.
constexpr Ipv4 ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

using K = AdapterKind;
// Named booleans so that each adapter(...) call in the table reads as hardware or software at that
// argument's place.
constexpr bool Hardware = true, Software = false;
// An empty optional means the adapter holds no default route at all. That differs from a metric of
// 0, which the virtual-adapter case uses as a real route.
constexpr std::optional<std::uint32_t> NoDefaultRoute;

// Fills Adapter in member order: kind, up, hardware, addresses, gateways, default-route metric,
// then a last member left value-initialised. Up is not in the same place as in the parameter list,
// and it defaults to true, so only the down-adapter case passes it.
Adapter adapter(AdapterKind kind, bool hardware, std::vector<Ipv4> addresses, std::vector<Ipv4> gateways,
                std::optional<std::uint32_t> defaultRouteMetric, bool up = true) {
    return {kind, up, hardware, std::move(addresses), std::move(gateways), defaultRouteMetric, {}};
}

// A home Wi-Fi behind its router, as most PCs have it.
Adapter homeWiFi(std::uint32_t metric = 600) {
    // The cases that pair this Wi-Fi at metric 600 give the other adapter a lower metric, yet
    // expect the Wi-Fi first; metric alone does not decide there.
    return adapter(K::WiFi, Hardware, {ip(192, 168, 1, 23)}, {ip(192, 168, 1, 1)}, metric);
}

// bestFirst is the whole expected output in order, not just the winner. A missing, extra or
// duplicated address fails the case just as a wrong order does.
struct AdapterSet {
    const char* name;
    std::vector<Adapter> adapters;
    std::vector<Ipv4> bestFirst;
};

const AdapterSet adapterSets[] = {
    {"tun VPN holding the default route with a lower metric beside the Wi-Fi",
     {homeWiFi(600), adapter(K::Other, Hardware, {ip(10, 8, 0, 6)}, {}, 50)},
     {ip(192, 168, 1, 23), ip(10, 8, 0, 6)}},
    {"host-only virtual-machine network listed before the Wi-Fi",
     {adapter(K::Ethernet, Hardware, {ip(192, 168, 56, 1)}, {}, NoDefaultRoute), homeWiFi()},
     {ip(192, 168, 1, 23), ip(192, 168, 56, 1)}},
    {"TAP VPN calling itself Ethernet, with a gateway, a private address and the lower metric",
     {adapter(K::Ethernet, Software, {ip(10, 8, 0, 6)}, {ip(10, 8, 0, 1)}, 5), homeWiFi(25)},
     {ip(192, 168, 1, 23), ip(10, 8, 0, 6)}},
    {"WireGuard-like virtual adapter with the default route",
     {adapter(K::Virtual, Software, {ip(10, 2, 0, 2)}, {}, 0), homeWiFi(35)},
     {ip(192, 168, 1, 23), ip(10, 2, 0, 2)}},
    {"WSL's virtual Ethernet without a gateway before the wired Ethernet",
     {adapter(K::Ethernet, Software, {ip(172, 27, 144, 1)}, {}, NoDefaultRoute),
      adapter(K::Ethernet, Hardware, {ip(192, 168, 0, 10)}, {ip(192, 168, 0, 1)}, 25)},
     {ip(192, 168, 0, 10), ip(172, 27, 144, 1)}},
    {"the PC's own network behind a virtual switch's adapter is still the one",
     {adapter(K::Ethernet, Software, {ip(172, 20, 0, 1)}, {}, NoDefaultRoute),
      adapter(K::Ethernet, Software, {ip(192, 168, 1, 40)}, {ip(192, 168, 1, 1)}, 15)},
     {ip(192, 168, 1, 40), ip(172, 20, 0, 1)}},
    {"PPP dial-up with a public address and its gateway beside the LAN",
     {adapter(K::Ppp, Software, {ip(203, 0, 113, 7)}, {ip(203, 0, 113, 1)}, 1),
      adapter(K::Ethernet, Hardware, {ip(10, 0, 0, 5)}, {ip(10, 0, 0, 1)}, 25)},
     {ip(10, 0, 0, 5), ip(203, 0, 113, 7)}},
    {"a default route without a gateway (point-to-point) is not a gateway",
     {adapter(K::Ethernet, Hardware, {ip(192, 168, 7, 2)}, {}, 1),
      adapter(K::Ethernet, Hardware, {ip(192, 168, 8, 2)}, {ip(192, 168, 8, 1)}, 100)},
     {ip(192, 168, 8, 2), ip(192, 168, 7, 2)}},
    {"the home network behind a virtual switch's adapter beside a mobile-broadband modem",
     {adapter(K::Other, Hardware, {ip(100, 72, 9, 14)}, {ip(100, 72, 9, 1)}, 10),
      adapter(K::Ethernet, Software, {ip(192, 168, 1, 40)}, {ip(192, 168, 1, 1)}, 15)},
     {ip(192, 168, 1, 40), ip(100, 72, 9, 14)}},
    {"a public address on the LAN adapter is shown when it is the one with the gateway",
     {adapter(K::Ethernet, Hardware, {ip(192, 168, 56, 1)}, {}, NoDefaultRoute),
      adapter(K::Ethernet, Hardware, {ip(198, 51, 100, 20)}, {ip(198, 51, 100, 1)}, 25)},
     {ip(198, 51, 100, 20), ip(192, 168, 56, 1)}},
    {"wired and Wi-Fi to the same router: the lower metric first",
     {homeWiFi(50), adapter(K::Ethernet, Hardware, {ip(192, 168, 1, 24)}, {ip(192, 168, 1, 1)}, 25)},
     {ip(192, 168, 1, 24), ip(192, 168, 1, 23)}},
    {"equal in every way: the system's order",
     {adapter(K::Ethernet, Hardware, {ip(172, 16, 0, 9), ip(172, 31, 255, 9)}, {ip(172, 16, 0, 1)}, 25),
      adapter(K::Ethernet, Hardware, {ip(172, 16, 5, 9)}, {ip(172, 16, 0, 1)}, 25)},
     {ip(172, 16, 0, 9), ip(172, 31, 255, 9), ip(172, 16, 5, 9)}},
    {"a gateway of 0.0.0.0 is no gateway",
     {adapter(K::Ethernet, Hardware, {ip(10, 5, 5, 5)}, {ip(0, 0, 0, 0)}, NoDefaultRoute),
      adapter(K::Ethernet, Hardware, {ip(192, 169, 0, 5)}, {ip(192, 169, 0, 1)}, 25)},
     {ip(192, 169, 0, 5), ip(10, 5, 5, 5)}},
    {"172.16/12 ends before 172.32",
     {adapter(K::Ethernet, Hardware, {ip(172, 32, 0, 5)}, {ip(172, 32, 0, 1)}, 25),
      adapter(K::Ethernet, Hardware, {ip(172, 31, 0, 5)}, {ip(172, 31, 0, 1)}, 25)},
     {ip(172, 31, 0, 5), ip(172, 32, 0, 5)}},
    {"adapters that are down, loopback addresses and link-local addresses are left out",
     {adapter(K::WiFi, Hardware, {ip(192, 168, 1, 23)}, {ip(192, 168, 1, 1)}, 1, /*up=*/false),
      adapter(K::Loopback, Software, {ip(127, 0, 0, 1), ip(10, 255, 255, 254)}, {}, NoDefaultRoute),
      adapter(K::Ethernet, Hardware, {ip(169, 254, 10, 20), ip(169, 254, 200, 1), ip(127, 0, 1, 1), ip(0, 0, 0, 0), ip(10, 1, 2, 3)}, {},
              NoDefaultRoute)},
     {ip(10, 1, 2, 3)}},
    {"an address on two adapters counts once, in its better place",
     {adapter(K::Other, Hardware, {ip(10, 9, 9, 9)}, {}, NoDefaultRoute),
      adapter(K::Ethernet, Hardware, {ip(10, 9, 9, 9)}, {ip(10, 9, 9, 1)}, 25)},
     {ip(10, 9, 9, 9)}},
    {"link-local only", {adapter(K::Ethernet, Hardware, {ip(169, 254, 1, 2)}, {}, NoDefaultRoute)}, {}},
    {"nothing but loopback", {adapter(K::Loopback, Software, {ip(127, 0, 0, 1)}, {}, NoDefaultRoute)}, {}},
    {"no adapters", {}, {}},
};

// Compares dotted strings rather than raw integers, so a failure prints readable addresses. The
// loop keeps going after a failing case, so one run reports every table entry that breaks.
TEST(CandidateAddresses, PutTheAddressAPhoneReachesFirst) {
    for (const AdapterSet& set : adapterSets) {
        SCOPED_TRACE(set.name);
        std::vector<std::string> expected, actual;
        for (Ipv4 address : set.bestFirst) expected.push_back(dottedAddress(address));
        for (Ipv4 address : candidateAddresses(set.adapters)) actual.push_back(dottedAddress(address));
        EXPECT_EQ(actual, expected);
    }
}

// lookUp builds a callable that counts how often it is asked, so the test can prove the possibly
// slow look-up is skipped when an adapter already answers.
TEST(AddressesToShow, FallBackToTheHostNameLookUpOnlyWhenNoAdapterOffersOne) {
    int lookUps = 0;
    auto lookUp = [&lookUps](Text answer) {
        // Captures the counter by reference and the answer by value, so each returned callable
        // keeps its own answer while every call adds to the same count.
        return [&lookUps, answer] {
            ++lookUps;
            return answer;
        };
    };
    EXPECT_EQ(addressesToShow({homeWiFi()}, lookUp("10.0.0.1")), std::vector<Text>{"192.168.1.23"});
    EXPECT_EQ(lookUps, 0) << "the look-up may wait on the network: not asked when an adapter answers";

    const std::vector<Adapter> linkLocalOnly = {adapter(K::Ethernet, Hardware, {ip(169, 254, 1, 2)}, {}, NoDefaultRoute)};
    EXPECT_EQ(addressesToShow(linkLocalOnly, lookUp("10.0.0.1")), std::vector<Text>{"10.0.0.1"});
    // With no adapters and nothing from the look-up, the loopback address is still shown, so the
    // list is never empty.
    EXPECT_EQ(addressesToShow({}, lookUp("")), std::vector<Text>{"127.0.0.1"});
    // Two calls: one for the link-local-only adapter and one for the empty adapter list; the
    // first, answered by the Wi-Fi, made none.
    EXPECT_EQ(lookUps, 2);
}

// One routable entry is enough, even beside a link-local one. Text that fails to parse as four
// decimal bytes, with too few or too many parts or an octet of 256, counts as no network rather
// than an error.
TEST(OffersAnyNetwork, OnlyLoopbackOrLinkLocalAddressesMeanThePcIsNotConnected) {
    struct Case {
        std::vector<Text> shown;
        bool connected;
    };
    const Case cases[] = {
        {{"127.0.0.1"}, false},  // the fallback when nothing answers
        {{"127.0.1.1"}, false},  // a host-name look-up that names the loopback
        {{"169.254.7.9"}, false},
        {{}, false},
        {{"0.0.0.0"}, false},
        {{"192.168.1.23"}, true},
        {{"169.254.7.9", "10.0.0.1"}, true},
        {{"1.2.3"}, false},  // unreadable: nothing to open
        {{"1.2.3.4.5"}, false},
        {{"256.1.1.1"}, false},
        {{"8.8.8.8"}, true},
    };
    for (const Case& c : cases) {
        // Names each case by its first shown address; an empty list gets "(none)" so that front()
        // is never called on it.
        SCOPED_TRACE(c.shown.empty() ? std::string("(none)") : std::string(c.shown.front()));
        EXPECT_EQ(offersAnyNetwork(c.shown), c.connected);
    }
}

TEST(DottedAddress, WritesEachByteInDecimal) {
    EXPECT_EQ(dottedAddress(ip(192, 168, 1, 23)), "192.168.1.23");
    EXPECT_EQ(dottedAddress(ip(255, 255, 255, 255)), "255.255.255.255");
    EXPECT_EQ(dottedAddress(0), "0.0.0.0");
    EXPECT_EQ(dottedAddress(ip(10, 0, 128, 7)), "10.0.128.7");
}

}  // namespace
