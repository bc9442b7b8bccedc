// An IPv4 address as the system hands it over, and its dotted form.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/text.h"

// The address a.b.c.d held as the number 0xaabbccdd.
using Ipv4 = std::uint32_t;

// "a.b.c.d", each byte in decimal.
Text dottedAddress(Ipv4 address);

// The address that "a.b.c.d" names: four decimal numbers of one to three
// digits, each at most 255, and nothing else; nothing for any other text.
std::optional<Ipv4> parseDottedAddress(std::string_view dotted);
