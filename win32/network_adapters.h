// The PC's network adapters as the address choice needs them, read from the
// system's adapter and route tables (nothing is sent on the network).
#pragma once

#include <vector>

#include "core/address_choice.h"
#include "core/request_origin.h"

// Every adapter with IPv4, in the system's order; empty when the tables
// cannot be read.
std::vector<Adapter> listNetworkAdapters();

// What of the adapter tables the address line and the PC's names rest on: the
// addresses worth showing, best first, and the adapters' DNS suffixes. One
// look at the tables, no host-name look-up, so it never waits on the network
// and can be read often on the window thread: when it changes, the adapters
// are listed again.
struct AdapterTables {
    std::vector<Ipv4> candidates;
    std::vector<Text> suffixes;
    bool operator==(const AdapterTables& other) const {
        return candidates == other.candidates && suffixes == other.suffixes;
    }
    bool operator!=(const AdapterTables& other) const { return !(*this == other); }
};
AdapterTables summarizeAdapters(const std::vector<Adapter>& adapters);
AdapterTables readAdapterTables();

// The addresses to show, best first: the choice over the adapters, else the
// host-name look-up's address, else 127.0.0.1. Windows Sockets must be started.
std::vector<Text> reachableAddresses();

// What one listing of the adapters tells: the addresses to show, and the
// names and DNS suffixes by which browsers may reach this PC.
struct NetworkReading {
    std::vector<Text> addresses;
    PcNames pc;
    AdapterTables tables;  // what the listing rests on
};
NetworkReading readNetwork();
