// An IPv4 address as the system hands it over, and its dotted form.
#pragma once

#include <cstdint>

#include "core/text.h"

// The address a.b.c.d held as the number 0xaabbccdd.
using Ipv4 = std::uint32_t;

// "a.b.c.d", each byte in decimal.
Text dottedAddress(Ipv4 address);
