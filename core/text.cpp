/*
 * Byte-level search and comparison for GBK text. findText walks the haystack one character at a
 * time, taking two bytes after any lead byte, and tests each position with sameBytes, which folds
 * ASCII case through foldAscii only when asked. textView cuts received bytes at the first zero
 * byte, and bytesToText copies that view into a Text.
 */
#include "core/text.h"

#include <algorithm>

namespace {

// Any byte of 0x80 or above counts as a lead byte, so the scan steps over it and the byte after it
// together.
bool isLeadByte(unsigned char byte) { return byte >= 0x80; }

// Reads needle.size() bytes from at without bounds checks, so the caller must make sure that many
// remain.
bool sameBytes(const char* at, std::string_view needle, bool ignoreCase) {
    for (std::size_t i = 0; i < needle.size(); ++i) {
        auto a = static_cast<unsigned char>(at[i]);
        auto b = static_cast<unsigned char>(needle[i]);
        if (ignoreCase) {
            a = foldAscii(a);
            b = foldAscii(b);
        }
        if (a != b) return false;
    }
    return true;
}

}  // namespace

int findText(std::string_view haystack, std::string_view needle, int start, bool ignoreCase) {
    const std::size_t length = haystack.size();
    // A start of 0 or 1 both begin at the first byte; a start of 3 begins the scan at index 2.
    const std::size_t scanFrom = start > 1 ? static_cast<std::size_t>(start) - 1 : 0;
    std::size_t remaining = scanFrom < length ? length - scanFrom : 0;

    // The empty needle is found at the first byte, not at the start position.
    if (needle.empty()) return remaining > 0 ? 1 : -1;

    std::size_t at = scanFrom;
    while (remaining >= needle.size()) {
        // The result is 1-based, so a match at index 2 returns 3.
        if (sameBytes(haystack.data() + at, needle, ignoreCase)) return static_cast<int>(at) + 1;
        if (isLeadByte(static_cast<unsigned char>(haystack[at]))) {
            // A lead byte as the very last byte has no partner: nothing more to scan.
            if (at + 1 >= length) return -1;
            at += 2;
            remaining -= 2;
        } else {
            at += 1;
            remaining -= 1;
        }
    }
    return -1;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Lengths are compared first, so sameBytes never reads past the end of a.
    return a.size() == b.size() && sameBytes(a.data(), b, /*ignoreCase=*/true);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const unsigned char letter = foldAscii(static_cast<unsigned char>(c));
    return letter >= 'a' && letter <= 'f' ? letter - 'a' + 10 : -1;
}

Text bytesToText(std::string_view data) { return Text(textView(data)); }

// find returns npos when there is no zero byte, and min clamps that to size, so the whole view is
// kept.
std::string_view textView(std::string_view data) { return data.substr(0, std::min(data.find('\0'), data.size())); }
