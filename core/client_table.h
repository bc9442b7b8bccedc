// The open connections of the connection server.
//
// Look-ups go through hash indexes (by socket for notifications, by address
// for handlers). The entries stand in the order of their last activity, so
// that the connection idle the longest is always at hand: idle ones are
// closed in that order, and one of them makes room when a new connection
// arrives at the limit.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text.h"

class ClientTable {
public:
    using Socket = std::uintptr_t;
    struct Client {
        Socket socket;
        Text address;                  // "a.b.c.d:port"
        unsigned message;              // the notification message it was registered with
        std::uint64_t lastActivityMs;  // accepted, or bytes last came
        std::uint64_t accepted;        // order of acceptance
    };

    void add(Socket socket, Text address, unsigned message, std::uint64_t nowMs);
    const Client* findBySocket(Socket socket) const;
    // The earliest accepted entry whose address equals this one exactly.
    const Client* findByAddress(std::string_view address) const;
    // Bytes came from the connection: it is idle from now on.
    void touch(Socket socket, std::uint64_t nowMs);
    // The entry with the oldest activity, or nullptr when the table is empty.
    const Client* idleLongest() const;
    // The one to make room: the entry idle the longest of the peer host that
    // holds the most connections. A flood from one machine then makes room
    // out of its own connections, not a phone's.
    const Client* idleLongestOfBusiestHost() const;
    std::optional<Client> remove(Socket socket);
    // Every entry in acceptance order; the table is empty afterwards.
    std::vector<Client> takeAll();
    std::size_t size() const { return entries_.size(); }

private:
    using Entry = std::list<Client>::iterator;
    std::list<Client> entries_;  // the longest idle first
    std::unordered_map<Socket, Entry> bySocket_;
    // Live TCP peers never share an address; the list only keeps the rule
    // "earliest entry wins" true should the platform ever hand out a duplicate.
    std::unordered_map<Text, std::vector<Entry>> byAddress_;
    std::unordered_map<Text, std::size_t> connectionsOfHost_;
    std::uint64_t accepted_ = 0;
};
