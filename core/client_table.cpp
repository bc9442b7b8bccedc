#include "core/client_table.h"

#include <algorithm>
#include <utility>

namespace {

// "a.b.c.d" of "a.b.c.d:port".
std::string_view hostOf(std::string_view address) { return address.substr(0, address.rfind(':')); }

template <typename Entries>
auto findSocket(Entries& entries, std::uintptr_t socket) {
    return std::find_if(entries.begin(), entries.end(), [socket](const auto& client) { return client.socket == socket; });
}

template <typename Hosts>
auto findHost(Hosts& hosts, std::string_view host) {
    return std::find_if(hosts.begin(), hosts.end(), [host](const auto& entry) { return entry.host == host; });
}

template <typename Accepts>
const ClientTable::Client* idleLongestOf(const std::vector<ClientTable::Client>& entries, Accepts accepts) {
    const ClientTable::Client* idle = nullptr;
    for (const ClientTable::Client& client : entries)
        if (accepts(client) && (!idle || client.lastActivity < idle->lastActivity)) idle = &client;
    return idle;
}

}  // namespace

void ClientTable::add(Socket socket, Text address, unsigned message, std::uint64_t nowMs) {
    const std::string_view host = hostOf(address);
    auto sameHost = findHost(hosts_, host);
    if (sameHost == hosts_.end()) hosts_.push_back({Text(host), 1});
    else ++sameHost->connections;
    entries_.push_back({socket, std::move(address), message, nowMs, ++accepted_, ++activities_});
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
    if (found == entries_.end()) return;
    found->lastActivityMs = nowMs;
    found->lastActivity = ++activities_;
}

const ClientTable::Client* ClientTable::idleLongest() const {
    return idleLongestOf(entries_, [](const Client&) { return true; });
}

const ClientTable::Client* ClientTable::idleLongestOfBusiestHost() const {
    if (entries_.empty()) return nullptr;
    const auto busiest = std::max_element(hosts_.begin(), hosts_.end(),
                                          [](const auto& a, const auto& b) { return a.connections < b.connections; });
    const std::string_view host = busiest->host;
    return idleLongestOf(entries_, [host](const Client& client) { return hostOf(client.address) == host; });
}

std::optional<ClientTable::Client> ClientTable::remove(Socket socket) {
    auto found = findSocket(entries_, socket);
    if (found == entries_.end()) return std::nullopt;
    auto sameHost = findHost(hosts_, hostOf(found->address));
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
