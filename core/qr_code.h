// A QR code of a short text (the page's address), for a phone's camera: byte
// mode, error correction level M, the smallest version (1 to 40) that holds
// the text, and the mask with the lowest penalty.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct QrCode {
    int version = 0;  // 1 to 40
    int mask = 0;     // 0 to 7
    int size = 0;     // modules on a side: 17 + 4 x version
    std::vector<std::uint8_t> modules;  // size x size, top row first; 1 is dark

    bool isDark(int x, int y) const { return modules[static_cast<std::size_t>(y) * size + x] != 0; }
};

// The most bytes a code holds at level M (version 40).
constexpr std::size_t QrCodeMostBytes = 2331;

// The most bytes a version holds at level M, 0 for no version.
std::size_t qrCodeBytesHeld(int version);

// The code of the text's bytes, or nothing when the text is too long for any
// version: a text is never cut.
std::optional<QrCode> encodeQrCode(std::string_view text);

// The same with the version and the mask given, or nothing when the text does
// not fit that version. encodeQrCode picks them; this is what it compares.
std::optional<QrCode> encodeQrCode(std::string_view text, int version, int mask);

// The penalty of a finished code under the four rules that choose the mask:
// runs of one colour, 2 x 2 blocks, finder-like patterns, and the balance of
// dark and light.
int qrCodePenalty(const QrCode& code);
