/*
 * Reads the system's IPv4 adapter and route tables into Adapter records: kind, up, hardware, DNS
 * suffix, usable addresses, gateways and best default-route metric. listNetworkAdapters does the
 * one reading; readNetwork builds the addresses, the PC's names and the tables from a single
 * listing, so the three agree.
 */
#include "win32/network_adapters.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <map>
#include <memory>

#include "win32/failure_trace.h"
#include "win32/host_address.h"

namespace {

// Any type not listed here becomes Other.
AdapterKind kindOf(IFTYPE type) {
    switch (type) {
        case IF_TYPE_ETHERNET_CSMACD:
        case IF_TYPE_FASTETHER:
        case IF_TYPE_FASTETHER_FX:
        case IF_TYPE_GIGABITETHERNET: return AdapterKind::Ethernet;
        case IF_TYPE_IEEE80211: return AdapterKind::WiFi;
        case IF_TYPE_SOFTWARE_LOOPBACK: return AdapterKind::Loopback;
        case IF_TYPE_TUNNEL: return AdapterKind::Tunnel;
        case IF_TYPE_PPP: return AdapterKind::Ppp;
        case IF_TYPE_PROP_VIRTUAL: return AdapterKind::Virtual;
    }
    return AdapterKind::Other;
}

std::optional<Ipv4> ipv4Of(const SOCKADDR* address) {
    if (!address || address->sa_family != AF_INET) return std::nullopt;
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

// The lowest route metric of the default routes through each interface. The
// per-adapter gateway alone misses a point-to-point VPN's on-link default route.
std::map<ULONG64, std::uint32_t> defaultRouteMetrics() {
    std::map<ULONG64, std::uint32_t> metrics;
    MIB_IPFORWARD_TABLE2* routes = nullptr;
    // On failure the map is empty, so no adapter gets a defaultRouteMetric.
    if (const DWORD error = GetIpForwardTable2(AF_INET, &routes); error != NO_ERROR) {
        traceFailedCall(L"GetIpForwardTable2", L"AF_INET", error);
        return metrics;
    }
    for (ULONG i = 0; i < routes->NumEntries; ++i) {
        const MIB_IPFORWARD_ROW2& route = routes->Table[i];
        if (route.DestinationPrefix.PrefixLength != 0 || route.DestinationPrefix.Prefix.si_family != AF_INET) continue;
        const auto [entry, added] = metrics.emplace(route.InterfaceLuid.Value, route.Metric);
        // Example: default routes of metric 25 and 5 through one interface leave 5.
        if (!added) entry->second = std::min<std::uint32_t>(entry->second, route.Metric);
    }
    FreeMibTable(routes);
    return metrics;
}

// Virtual adapters (VPNs, virtual switches) have no hardware behind them, even
// those that report the Ethernet type.
bool isHardware(NET_LUID luid) {
    // A failed look-up counts as no hardware.
    MIB_IF_ROW2 row{};
    row.InterfaceLuid = luid;
    return GetIfEntry2(&row) == NO_ERROR && row.InterfaceAndOperStatusFlags.HardwareInterface;
}

bool isUsable(const IP_ADAPTER_UNICAST_ADDRESS& address) {
    // Tentative, duplicate or invalid addresses answer nobody.
    return address.DadState == IpDadStatePreferred || address.DadState == IpDadStateDeprecated;
}

Adapter adapterFrom(const IP_ADAPTER_ADDRESSES& listed, const std::map<ULONG64, std::uint32_t>& routeMetrics) {
    Adapter adapter;
    adapter.kind = kindOf(listed.IfType);
    adapter.up = listed.OperStatus == IfOperStatusUp;
    adapter.hardware = isHardware(listed.Luid);
    adapter.dnsSuffix = asciiName(listed.DnsSuffix ? listed.DnsSuffix : L"");
    // Addresses that are not IPv4 or not usable are dropped, and the rest keep the system's order.
    for (const IP_ADAPTER_UNICAST_ADDRESS* address = listed.FirstUnicastAddress; address; address = address->Next)
        if (const auto ipv4 = ipv4Of(address->Address.lpSockaddr); ipv4 && isUsable(*address))
            adapter.addresses.push_back(*ipv4);
    for (const IP_ADAPTER_GATEWAY_ADDRESS* gateway = listed.FirstGatewayAddress; gateway; gateway = gateway->Next)
        if (const auto ipv4 = ipv4Of(gateway->Address.lpSockaddr)) adapter.gateways.push_back(*ipv4);
    // What the system compares is the route's metric plus the interface's.
    if (const auto metric = routeMetrics.find(listed.Luid.Value); metric != routeMetrics.end())
        adapter.defaultRouteMetric = metric->second + listed.Ipv4Metric;
    return adapter;
}

}  // namespace

std::vector<Adapter> listNetworkAdapters() {
    // Only unicast addresses and gateways are read, so anycast, multicast, DNS servers and
    // friendly names are left out of the table.
    constexpr ULONG Flags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                            GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    // The table may grow between the call that sizes it and the next one.
    ULONG size = 16 * 1024;
    std::unique_ptr<ULONGLONG[]> buffer;  // 8-byte aligned, as the structures need
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // ERROR_BUFFER_OVERFLOW sets size to what the table needs, so the next attempt allocates that
    // much. Four overflows in a row end as a traced failure.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        // The extra element covers a size that is not a multiple of eight: 100 bytes gives 12 + 1
        // = 13 elements, or 104 bytes.
        buffer = std::make_unique<ULONGLONG[]>(size / sizeof(ULONGLONG) + 1);
        result = GetAdaptersAddresses(AF_INET, Flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
    if (result != NO_ERROR) {
        traceFailedCall(L"GetAdaptersAddresses", L"AF_INET", result);
        return {};
    }

    const std::map<ULONG64, std::uint32_t> routeMetrics = defaultRouteMetrics();
    std::vector<Adapter> adapters;
    for (const auto* listed = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get()); listed; listed = listed->Next)
        adapters.push_back(adapterFrom(*listed, routeMetrics));
    return adapters;
}

std::vector<Text> reachableAddresses() { return readNetwork().addresses; }

// The suffixes hold one entry per adapter in the listing's order, so two readings compare equal
// only when they list the same adapters in the same order.
AdapterTables summarizeAdapters(const std::vector<Adapter>& adapters) {
    AdapterTables tables{candidateAddresses(adapters), {}};
    for (const Adapter& adapter : adapters) tables.suffixes.push_back(adapter.dnsSuffix);
    return tables;
}

AdapterTables readAdapterTables() { return summarizeAdapters(listNetworkAdapters()); }

NetworkReading readNetwork() {
    const std::vector<Adapter> adapters = listNetworkAdapters();
    // The host-name look-up is passed as a function, so addressesToShow decides whether it runs.
    return {addressesToShow(adapters, [] { return hostIPv4Address(localHostName()); }), thisPcNames(adapters),
            summarizeAdapters(adapters)};
}
