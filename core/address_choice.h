// Which of the PC's IPv4 addresses a phone on the same network can reach.
//
// A PC often has more adapters than its Wi-Fi or Ethernet: VPNs (which usually
// take the default route with a lower metric), virtual machines' host-only
// networks, WSL's and Hyper-V's virtual Ethernet. The one a phone reaches is
// nearly always on the adapter that leads to the home router: it has a default
// gateway, a private address, and is a real Wi-Fi or Ethernet interface.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/ipv4_address.h"
#include "core/text.h"

// What the system says an adapter is. A VPN may still call itself Ethernet
// (the older TAP drivers do), which is why hardware is asked for separately.
enum class AdapterKind { Ethernet, WiFi, Loopback, Tunnel, Ppp, Virtual, Other };

struct Adapter {
    AdapterKind kind = AdapterKind::Other;
    bool up = false;
    // The system knows a device behind it, not a driver that makes one up
    // (VPN adapters, virtual switches' adapters).
    bool hardware = false;
    std::vector<Ipv4> addresses;  // its usable unicast addresses, in the system's order
    std::vector<Ipv4> gateways;   // its default gateways
    // The whole metric of the best default route through it (route and
    // interface metric added), if any default route goes through it.
    std::optional<std::uint32_t> defaultRouteMetric;
    Text dnsSuffix;  // the DNS suffix its network gives it (ASCII), if any
};

// Every address worth showing, best first: those of adapters that are up and
// not loopback, leaving out loopback and link-local (169.254/16) addresses.
// Best is, in this order of weight: an adapter with a default gateway; a
// private address (10/8, 172.16/12, 192.168/16) on a Wi-Fi or Ethernet
// adapter; a hardware adapter; the lower default-route metric; the adapter's
// place in the list. An address listed twice counts once. A point-to-point
// VPN's default route has no gateway, so it gives its adapter no precedence.
std::vector<Ipv4> candidateAddresses(const std::vector<Adapter>& adapters);

// The addresses to show, dotted, best first. When no adapter offers one, the
// host-name look-up's address stands alone (asked only then: it may wait on
// the network), and when that is empty too, 127.0.0.1.
std::vector<Text> addressesToShow(const std::vector<Adapter>& adapters, const std::function<Text()>& hostNameAddress);

// Whether a phone could reach the PC at one of these dotted addresses: false
// when each is a loopback (127/8), link-local (169.254/16) or unreadable
// address, as when the PC is connected to no network.
bool offersAnyNetwork(const std::vector<Text>& dotted);
