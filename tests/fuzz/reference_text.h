// Plain restatements of the text rules, written for checking and not for
// speed: the fuzz targets hold the real code against them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The checks are no part of what the fuzzer explores: no coverage feedback
// from them, which would only slow every run.
#define NOT_EXPLORED __attribute__((no_sanitize("coverage"), noinline))

namespace reference {

inline unsigned char foldAscii(unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte; }

inline const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

NOT_EXPLORED inline bool occursAt(std::string_view haystack, std::size_t at, std::string_view needle, bool ignoreCase) {
    if (at + needle.size() > haystack.size()) return false;
    // Pointers, not operator[]: its bounds check would trace a comparison per byte.
    const unsigned char *window = bytesOf(haystack) + at, *wanted = bytesOf(needle);
    for (std::size_t i = 0; i < needle.size(); ++i) {
        unsigned char a = window[i], b = wanted[i];
        if (ignoreCase) a = foldAscii(a), b = foldAscii(b);
        if (a != b) return false;
    }
    return true;
}

// The first occurrence at a character start, 1-based, or -1. Character starts
// are found by walking from the scan's first byte: a byte of 0x80 or above and
// the byte after it are one character. The empty needle is at 1 whenever any
// byte is left to scan.
NOT_EXPLORED inline int find(std::string_view haystack, std::string_view needle, long long start = 1, bool ignoreCase = false) {
    const std::size_t from = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
    if (needle.empty()) return from < haystack.size() ? 1 : -1;
    for (std::size_t at = from; at < haystack.size(); at += bytesOf(haystack)[at] >= 0x80 ? 2 : 1)
        if (occursAt(haystack, at, needle, ignoreCase)) return static_cast<int>(at) + 1;
    return -1;
}

inline bool contains(std::string_view haystack, std::string_view needle, bool ignoreCase = false) {
    return find(haystack, needle, 1, ignoreCase) != -1;
}

// The bytes before the first zero byte.
inline std::string untilZero(std::string_view bytes) { return std::string(bytes).c_str(); }

}  // namespace reference
