#include "core/client_table.h"

#include <algorithm>
#include <utility>

#include "core/text_conversions.h"

Text clientAddress(Ipv4 host, std::uint16_t port) { return concatText({dottedAddress(host), ":", intToText(port)}); }

std::string_view hostOfClient(std::string_view client) { return client.substr(0, client.rfind(':')); }

namespace {

template <typename Entries>
auto findSocket(Entries& entries, std::uintptr_t socket) {
    return std::find_if(entries.begin(), entries.end(), [socket](const auto& client) { return client.socket == socket; });
}

template <typename Hosts>
auto findHost(Hosts& hosts, std::string_view host) {
    return std::find_if(hosts.begin(), hosts.end(), [host](const auto& entry) { return entry.host == host; });
}

}  // namespace

void ClientTable::add(Socket socket, Text address, unsigned message, std::uint64_t nowMs) {
    const std::string_view host = hostOfClient(address);
    auto sameHost = findHost(hosts_, host);
    if (sameHost == hosts_.end()) {
        hosts_.push_back({Text(host), 1, 1});
    } else {
        ++sameHost->connections;
        ++sameHost->takeable;
    }
    entries_.push_back({socket, std::move(address), message, nowMs, nowMs, ++activities_, false, false, std::nullopt});
}

const ClientTable::Client* ClientTable::findBySocket(Socket socket) const {
    auto found = findSocket(entries_, socket);
    return found == entries_.end() ? nullptr : &*found;
}

const ClientTable::Client* ClientTable::findByAddress(std::string_view address) const {
    if (address.empty()) return nullptr;
    // The first match is the earliest: entries stand in the order of acceptance.
    auto found = std::find_if(entries_.begin(), entries_.end(), [address](const Client& c) { return c.address == address; });
    return found == entries_.end() ? nullptr : &*found;
}

void ClientTable::touch(Socket socket, std::uint64_t nowMs) {
    auto found = findSocket(entries_, socket);
    if (found == entries_.end() || found->finishingSinceMs) return;
    found->lastActivityMs = nowMs;
    found->lastActivity = ++activities_;
    found->heard = true;
}

void ClientTable::setOwed(Socket socket, bool owed) {
    auto found = findSocket(entries_, socket);
    if (found == entries_.end() || found->owed == owed) return;
    found->owed = owed;
    auto sameHost = findHost(hosts_, hostOfClient(found->address));
    if (owed) --sameHost->takeable;
    else ++sameHost->takeable;
}

void ClientTable::setFinishing(Socket socket, std::uint64_t nowMs) {
    setOwed(socket, false);
    auto found = findSocket(entries_, socket);
    if (found != entries_.end() && !found->finishingSinceMs) found->finishingSinceMs = nowMs;
}

const ClientTable::Client* ClientTable::finishedLongEnough(std::uint64_t nowMs, std::uint64_t lingerMs) const {
    for (const Client& client : entries_)
        if (client.finishingSinceMs && nowMs - *client.finishingSinceMs >= lingerMs) return &client;
    return nullptr;
}

const ClientTable::Client* ClientTable::idleLongest() const {
    const Client* idle = nullptr;
    for (const Client& client : entries_)
        if (!client.owed && (!idle || client.lastActivity < idle->lastActivity)) idle = &client;
    return idle;
}

const ClientTable::Client* ClientTable::toMakeRoom(std::uint64_t nowMs, std::uint64_t freshMs) const {
    // A connection that has had its whole answer waits for nothing of ours.
    for (const Client& client : entries_)
        if (client.finishingSinceMs) return &client;
    std::size_t most = 0;
    for (const HostConnections& host : hosts_) most = std::max(most, host.takeable);
    if (most == 0) return nullptr;  // nothing, or only connections owed an answer
    // Usually one host holds the most (a flood from one machine), or none
    // holds more than a browser does (a flood from many): then every host's
    // connections are candidates, and no entry's host needs looking up.
    std::vector<std::string_view> busiest;
    const bool floodFromOne = most > BrowserConnectionsPerHost;
    if (floodFromOne)
        for (const HostConnections& host : hosts_)
            if (host.takeable == most) busiest.push_back(host.host);
    const auto isCandidate = [&](const Client& client) {
        if (client.owed) return false;
        return !floodFromOne || std::find(busiest.begin(), busiest.end(), hostOfClient(client.address)) != busiest.end();
    };
    // Smaller goes first: a connection that has had its time to speak and is
    // silent, then one about to speak, then one in the middle of its request;
    // within each, the longest idle.
    const auto order = [&](const Client& client) {
        const bool aboutToSpeak = !client.heard && nowMs - client.acceptedMs < freshMs;
        const bool speaking = client.heard && nowMs - client.lastActivityMs < freshMs;
        return std::pair{speaking ? 2 : aboutToSpeak ? 1 : 0, client.lastActivity};
    };
    const Client* chosen = nullptr;
    for (const Client& client : entries_)
        if (isCandidate(client) && (!chosen || order(client) < order(*chosen))) chosen = &client;
    return chosen;
}

std::optional<ClientTable::Client> ClientTable::remove(Socket socket) {
    auto found = findSocket(entries_, socket);
    if (found == entries_.end()) return std::nullopt;
    auto sameHost = findHost(hosts_, hostOfClient(found->address));
    if (!found->owed) --sameHost->takeable;
    if (--sameHost->connections == 0) {
        std::swap(*sameHost, hosts_.back());
        hosts_.pop_back();
    }
    Client removed = std::move(*found);
    entries_.erase(found);
    return removed;
}

std::vector<ClientTable::Client> ClientTable::takeAll() {
    hosts_.clear();
    return std::exchange(entries_, {});
}
