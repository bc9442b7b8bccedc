// The PC's name and the address at which browsers on the network reach it.
#pragma once

#include "core/request_origin.h"
#include "core/text.h"

// Empty when the name cannot be read. Windows Sockets must be started.
Text localHostName();
// The first IPv4 address the resolver gives for the name, dotted; empty on failure.
Text hostIPv4Address(std::string_view hostName);

// The names browsers may reach this PC by: its DNS host name and its NetBIOS
// name, each as ASCII (a name in other letters as the browser sends it,
// punycoded); a name that cannot be read is left out.
PcNames thisPcNames();
