/*
 * Turns an Ipv4 number into its dotted text and back, taking the top byte first both ways, so that
 * a.b.c.d and 0xaabbccdd match.
 */
#include "core/ipv4_address.h"

#include <charconv>

Text dottedAddress(Ipv4 address) {
    Text dotted;  // at most 15 bytes: no allocation
    char digits[3];
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift < 24) dotted += '.';
        // to_chars writes one to three digits into the buffer and returns where they end, so 192
        // appends "192" and 7 appends "7".
        dotted.append(digits, std::to_chars(digits, digits + sizeof digits, address >> shift & 0xFF).ptr);
    }
    return dotted;
}

std::optional<Ipv4> parseDottedAddress(std::string_view dotted) {
    Ipv4 address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (dotted.empty() || dotted.front() != '.') return std::nullopt;
            dotted.remove_prefix(1);
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // At most three digits are read per part, so "1.2.3.1234" reads 123 and leaves "4", which
        // the final check refuses; "010" reads as 10.
        for (; digits < dotted.size() && digits < 3 && dotted[digits] >= '0' && dotted[digits] <= '9'; ++digits)
            value = value * 10 + static_cast<unsigned>(dotted[digits] - '0');
        if (digits == 0 || value > 255) return std::nullopt;
        dotted.remove_prefix(digits);
        address = address << 8 | value;
    }
    if (!dotted.empty()) return std::nullopt;
    return address;
}
