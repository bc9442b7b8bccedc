#include "core/client_table.h"

#include <algorithm>

namespace {
// "a.b.c.d" of "a.b.c.d:port".
std::string_view hostOf(std::string_view address) { return address.substr(0, address.rfind(':')); }
}  // namespace

void ClientTable::add(Socket socket, Text address, unsigned message, std::uint64_t nowMs) {
    entries_.push_back({socket, std::move(address), message, nowMs, ++accepted_});
    Entry entry = std::prev(entries_.end());
    bySocket_[socket] = entry;
    byAddress_[entry->address].push_back(entry);
    ++connectionsOfHost_[Text(hostOf(entry->address))];
}

const ClientTable::Client* ClientTable::findBySocket(Socket socket) const {
    auto found = bySocket_.find(socket);
    return found == bySocket_.end() ? nullptr : &*found->second;
}

const ClientTable::Client* ClientTable::findByAddress(std::string_view address) const {
    if (address.empty()) return nullptr;
    auto found = byAddress_.find(Text(address));
    return found == byAddress_.end() ? nullptr : &*found->second.front();
}

void ClientTable::touch(Socket socket, std::uint64_t nowMs) {
    auto found = bySocket_.find(socket);
    if (found == bySocket_.end()) return;
    found->second->lastActivityMs = nowMs;
    entries_.splice(entries_.end(), entries_, found->second);
}

const ClientTable::Client* ClientTable::idleLongest() const { return entries_.empty() ? nullptr : &entries_.front(); }

const ClientTable::Client* ClientTable::idleLongestOfBusiestHost() const {
    if (entries_.empty()) return nullptr;
    const auto busiest = std::max_element(connectionsOfHost_.begin(), connectionsOfHost_.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const Client& client : entries_)
        if (hostOf(client.address) == busiest->first) return &client;
    return &entries_.front();
}

std::optional<ClientTable::Client> ClientTable::remove(Socket socket) {
    auto found = bySocket_.find(socket);
    if (found == bySocket_.end()) return std::nullopt;
    Entry entry = found->second;
    bySocket_.erase(found);

    auto sameAddress = byAddress_.find(entry->address);
    auto& entriesOfAddress = sameAddress->second;
    entriesOfAddress.erase(std::find(entriesOfAddress.begin(), entriesOfAddress.end(), entry));
    if (entriesOfAddress.empty()) byAddress_.erase(sameAddress);
    auto host = connectionsOfHost_.find(Text(hostOf(entry->address)));
    if (--host->second == 0) connectionsOfHost_.erase(host);

    Client removed = std::move(*entry);
    entries_.erase(entry);
    return removed;
}

std::vector<ClientTable::Client> ClientTable::takeAll() {
    std::vector<Client> all(std::make_move_iterator(entries_.begin()), std::make_move_iterator(entries_.end()));
    std::sort(all.begin(), all.end(), [](const Client& a, const Client& b) { return a.accepted < b.accepted; });
    entries_.clear();
    bySocket_.clear();
    byAddress_.clear();
    connectionsOfHost_.clear();
    return all;
}
