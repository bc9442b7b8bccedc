// Conversions between Text and integers, joining, length and comparison.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/text.h"

// Full-width digits, signs and spaces fold to ASCII first, so a handle typed
// with a Chinese input method still reads; then atoi's rules in the "C" locale,
// wrapping modulo 2^32 instead of clamping.
std::int32_t textToInt(std::string_view text);

// "%d" of the value.
Text intToText(std::int32_t value);

int textLength(std::string_view text);

// The longest start of the GBK text that fits in maxBytes and ends between two
// characters: a cut never keeps the first byte of a two-byte character without
// its second. (A lead byte is 0x81 to 0xFE; the byte after it belongs to it.)
std::string_view cutAtCharacter(std::string_view gbk, std::size_t maxBytes);

// -1, 0 or 1, bytes compared as unsigned; a prefix sorts first.
int compareText(std::string_view a, std::string_view b);

// The parts of each list in order, measured once each, in one allocation.
template <typename... PartLists>
Text joinTexts(const PartLists&... partLists) {
    std::size_t length = 0;
    const auto measure = [&length](const auto& parts) {
        for (std::string_view part : parts) length += part.size();
    };
    (measure(partLists), ...);
    Text joined;
    joined.reserve(length);
    const auto append = [&joined](const auto& parts) {
        for (std::string_view part : parts) joined += part;
    };
    (append(partLists), ...);
    return joined;
}

inline Text concatText(std::initializer_list<std::string_view> parts) { return joinTexts(parts); }
