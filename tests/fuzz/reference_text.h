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

// Whether the bytes make a whole request: the header block has ended (an empty
// line, after CRLF or a bare LF) and as many body bytes as Content-Length says
// have followed; or a zero byte came before the header block ended.
NOT_EXPLORED inline bool looksWhole(const std::string& sent) {
    std::size_t blockEnd = std::string::npos, bodyStart = 0;
    for (std::size_t at = sent.find('\n'); at != std::string::npos; at = sent.find('\n', at + 1)) {
        if (sent.compare(at + 1, 1, "\n") == 0) {
            blockEnd = at + 1, bodyStart = at + 2;
            break;
        }
        if (sent.compare(at + 1, 2, "\r\n") == 0) {
            blockEnd = at + 1, bodyStart = at + 3;
            break;
        }
    }
    const std::size_t zero = sent.find('\0');
    if (zero != std::string::npos && zero < blockEnd) return true;
    if (blockEnd == std::string::npos) return false;
    // The announced length: the first header line named Content-Length, any case.
    std::size_t announced = 0;
    const std::string block = sent.substr(0, blockEnd);
    for (std::size_t line = block.find('\n'); line != std::string::npos; line = block.find('\n', line + 1)) {
        const std::size_t colon = block.find(':', line + 1);
        const std::size_t lineEnd = block.find('\n', line + 1);
        if (colon == std::string::npos || colon > lineEnd) continue;
        if (block[line + 1] == ' ' || block[line + 1] == '\t') continue;  // continues the line before: no field
        std::string name = block.substr(line + 1, colon - line - 1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r')) name.pop_back();
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
        if (name.size() != 14 || !contains(name, "content-length", true)) continue;
        std::size_t at = colon + 1;
        while (at < block.size() && (block[at] == ' ' || block[at] == '\t')) ++at;
        for (; at < block.size() && block[at] >= '0' && block[at] <= '9' && announced < (1u << 30); ++at)
            announced = announced * 10 + static_cast<std::size_t>(block[at] - '0');
        break;
    }
    return sent.size() - bodyStart >= announced;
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
