#include "core/ipv4_address.h"

#include <charconv>

Text dottedAddress(Ipv4 address) {
    Text dotted;  // at most 15 bytes: no allocation
    char digits[3];
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift < 24) dotted += '.';
        dotted.append(digits, std::to_chars(digits, digits + sizeof digits, address >> shift & 0xFF).ptr);
    }
    return dotted;
}
