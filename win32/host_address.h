// The PC's name and the address at which browsers on the network reach it.
#pragma once

#include <string_view>
#include <vector>

#include "core/address_choice.h"
#include "core/request_origin.h"
#include "core/text.h"

// Empty when the name cannot be read. Windows Sockets must be started.
Text localHostName();
// The first IPv4 address the resolver gives for the name, dotted; empty on failure.
Text hostIPv4Address(std::string_view hostName);

// A name as a browser writes it in Host: ASCII, a name in other letters
// punycoded; empty when it cannot be converted.
Text asciiName(std::wstring_view name);

// The names browsers may reach this PC by: its DNS host name and its NetBIOS
// name, and the DNS suffixes of its network (the primary one and those of the
// adapters given), each as ASCII; a name that cannot be read is left out.
PcNames thisPcNames(const std::vector<Adapter>& adapters);
