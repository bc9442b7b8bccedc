// The PC's network adapters as the address choice needs them, read from the
// system's adapter and route tables (nothing is sent on the network).
#pragma once

#include <vector>

#include "core/address_choice.h"
#include "core/request_origin.h"

// Every adapter with IPv4, in the system's order; empty when the tables
// cannot be read.
std::vector<Adapter> listNetworkAdapters();

// Whether an adapter offers an address worth showing: the adapter and route
// tables alone, no host-name look-up, so it never waits on the network.
bool adaptersOfferAnAddress();

// The addresses to show, best first: the choice over the adapters, else the
// host-name look-up's address, else 127.0.0.1. Windows Sockets must be started.
std::vector<Text> reachableAddresses();

// What one listing of the adapters tells: the addresses to show, and the
// names and DNS suffixes by which browsers may reach this PC.
struct NetworkReading {
    std::vector<Text> addresses;
    PcNames pc;
};
NetworkReading readNetwork();
