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

// What a connection's bytes so far come to, read plainly line by line as RFC
// 9112 frames a request, with nothing kept past the bound: still coming, whole
// at a length, or refused with an HTTP status (400 bytes no browser sends, 431
// a header block past the bound, 413 an announced body past it, 501 a transfer
// coding, 505 a version other than 1.x).
struct Framed {
    enum Kind { Coming, Whole, Refused } kind = Coming;
    std::size_t length = 0;  // Whole
    int status = 0;          // Refused
};

inline bool isTokenCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}
inline bool isToken(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!isTokenCharacter(c)) return false;
    return true;
}
inline bool isAllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The status a request line (CR already taken off) is refused with, or 0.
inline int requestLineStatus(const std::string& line) {
    const std::size_t first = line.find(' '), second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return 400;
    const std::string method = line.substr(0, first), target = line.substr(first + 1, second - first - 1),
                      version = line.substr(second + 1);
    const bool isVersion = version.size() == 8 && version.compare(0, 5, "HTTP/") == 0 && version[5] >= '0' &&
                           version[5] <= '9' && version[6] == '.' && version[7] >= '0' && version[7] <= '9';
    if (!isToken(method) || target.empty() || target.find('\t') != std::string::npos || !isVersion) return 400;
    return version[5] == '1' ? 0 : 505;
}

NOT_EXPLORED inline Framed frame(const std::string& sent, std::size_t bound) {
    const std::string seen = sent.substr(0, bound);
    // The header block ends at the first LF that LF or CRLF follows.
    std::size_t blockEnd = std::string::npos, bodyStart = 0;
    for (std::size_t at = seen.find('\n'); at != std::string::npos; at = seen.find('\n', at + 1)) {
        if (seen.compare(at + 1, 1, "\n") == 0) {
            blockEnd = at + 1, bodyStart = at + 2;
            break;
        }
        if (seen.compare(at + 1, 2, "\r\n") == 0) {
            blockEnd = at + 1, bodyStart = at + 3;
            break;
        }
    }
    if (seen.substr(0, blockEnd).find('\0') != std::string::npos) return {Framed::Refused, 0, 400};
    if (blockEnd == std::string::npos) return seen.size() >= bound ? Framed{Framed::Refused, 0, 431} : Framed{};

    const std::string block = seen.substr(0, blockEnd);
    bool transferCoding = false;
    int contentLengths = 0;
    std::size_t announced = 0;
    for (std::size_t start = 0, lineNumber = 0; start < block.size(); ++lineNumber) {
        const std::size_t end = block.find('\n', start);
        std::string line = block.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return {Framed::Refused, 0, 400};
        if (lineNumber == 0) {
            if (const int status = requestLineStatus(line)) return {Framed::Refused, 0, status};
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || !isToken(line.substr(0, colon))) return {Framed::Refused, 0, 400};
        const std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
        value.erase(value.find_last_not_of(" \t") + 1);
        if (name.size() == 17 && contains(name, "transfer-encoding", true)) transferCoding = true;
        if (name.size() != 14 || !contains(name, "content-length", true)) continue;
        if (++contentLengths > 1 || !isAllDigits(value)) return {Framed::Refused, 0, 400};
        for (char digit : value) announced = std::min<std::size_t>(announced * 10 + (digit - '0'), std::size_t(1) << 40);
    }
    if (transferCoding) return {Framed::Refused, 0, 501};
    const std::size_t length = bodyStart + announced;
    if (length > bound) return {Framed::Refused, 0, 413};
    return sent.size() >= length ? Framed{Framed::Whole, length, 0} : Framed{};
}

// Which of the site's icons a request asks for: a request line that begins
// with GET or HEAD, a space and an icon's path, which a space, a query string
// or the line's end follows.
struct AskedIcon {
    bool asked = false, touchIcon = false, headOnly = false;
};
NOT_EXPLORED inline AskedIcon askedIcon(std::string_view request) {
    const std::string text = untilZero(request);
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    for (const std::string method : {"GET ", "HEAD "})
        for (const std::string path : {"/favicon.ico", "/apple-touch-icon.png", "/apple-touch-icon-precomposed.png"}) {
            const std::string start = method + path;
            if (line.compare(0, start.size(), start) != 0) continue;
            if (line.size() == start.size() || line[start.size()] == ' ' || line[start.size()] == '?')
                return {true, path != "/favicon.ico", method == "HEAD "};
        }
    return {};
}

}  // namespace reference
