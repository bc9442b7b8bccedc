// The open connections of the connection server.
//
// The server holds a few hundred connections at the most, so the entries sit
// in one flat array that look-ups scan: every connection that comes and goes
// then costs no allocation, where node-based indexes took several. Each entry
// knows the order of its last activity: idle ones are closed in that order,
// and one of them makes room when a new connection arrives at the limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ipv4_address.h"
#include "core/text.h"

class ClientTable {
public:
    using Socket = std::uintptr_t;
    struct Client {
        Socket socket;
        Text address;                  // "a.b.c.d:port"
        unsigned message;              // the notification message it was registered with
        std::uint64_t acceptedMs;
        std::uint64_t lastActivityMs;  // accepted, or bytes last came
        std::uint64_t lastActivity;    // order of acceptance or of the last bytes
        bool heard = false;            // bytes have come from it
        bool owed = false;             // the program owes it an answer: never taken to make room
        // Answered in full while its peer may still be sending: it only waits
        // for the peer to close, and goes first when room is needed.
        std::optional<std::uint64_t> finishingSinceMs;
    };

    // An entry found stays valid until the table next changes.
    void add(Socket socket, Text address, unsigned message, std::uint64_t nowMs);
    const Client* findBySocket(Socket socket) const;
    // The earliest accepted entry whose address equals this one exactly.
    const Client* findByAddress(std::string_view address) const;
    // Bytes came from the connection: it is idle from now on.
    void touch(Socket socket, std::uint64_t nowMs);
    // The program owes the connection an answer (a press or a shutdown whose
    // answer waits), or no longer does. An unknown socket changes nothing.
    void setOwed(Socket socket, bool owed);
    // The connection is answered in full and only waits for its peer to
    // close: it is no longer owed an answer, nor touched by what it sends.
    void setFinishing(Socket socket, std::uint64_t nowMs);
    // The entry with the oldest activity that is not owed an answer, or nullptr.
    const Client* idleLongest() const;
    // A finishing entry that has waited lingerMs for its peer, or nullptr.
    const Client* finishedLongEnough(std::uint64_t nowMs, std::uint64_t lingerMs) const;
    // The one to make room, or nullptr when none may go: a finishing one
    // first; else, among the connections of the hosts that hold the most (or
    // of every host, while none holds more than a browser keeps to one
    // server), the one idle the longest, whichever host it is from. Taken
    // last: a connection that has not yet had freshMs to send its request
    // (it has sent nothing), and last of all one whose request is arriving
    // (it sent bytes within freshMs). A flood from one machine then makes
    // room out of its own connections, and a flood from many takes neither
    // the phone's connection that is about to speak nor its press whose body
    // is on its way, however many connections the phone keeps open. A
    // connection owed an answer is never taken, nor counted for its host: a
    // press waiting for its answer beside its page's connections from the same
    // phone stays, and room comes from the others.
    const Client* toMakeRoom(std::uint64_t nowMs, std::uint64_t freshMs) const;

    // Browsers keep up to this many connections to one server: a host that
    // holds no more is a phone or a PC, and is not a flood's.
    static constexpr std::size_t BrowserConnectionsPerHost = 6;
    std::optional<Client> remove(Socket socket);
    // Every entry in acceptance order; the table is empty afterwards.
    std::vector<Client> takeAll();
    std::size_t size() const { return entries_.size(); }

private:
    struct HostConnections {
        Text host;  // "a.b.c.d"
        std::size_t connections;
        std::size_t takeable;  // of them, those not owed an answer
    };
    std::vector<Client> entries_;  // in the order of acceptance
    std::vector<HostConnections> hosts_;
    std::uint64_t activities_ = 0;
};

// A connection's address, as the server names it: its peer's "a.b.c.d:port".
Text clientAddress(Ipv4 host, std::uint16_t port);
// "a.b.c.d" of a connection's address "a.b.c.d:port".
std::string_view hostOfClient(std::string_view client);
