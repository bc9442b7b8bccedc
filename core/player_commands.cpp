#include "core/player_commands.h"

namespace {
constexpr std::uint8_t Control = 0x11;  // the generic codes, not left/right variants
constexpr std::uint8_t Alt = 0x12;

// The media keys' virtual-key codes, as the system numbers them.
constexpr std::uint8_t NoMediaKey = 0, MediaVolumeDown = 0xAE, MediaVolumeUp = 0xAF, MediaNextTrack = 0xB0,
                       MediaPreviousTrack = 0xB1, MediaPlayPause = 0xB3;
// One tap of a volume key moves the system's volume by 2 of 100: five make a
// step a phone user can hear.
constexpr int VolumeTaps = 5;

// The window's controls by their roles, as the table names them: under Clang
// the table is compiled from a GBK copy, where the controls' names in the
// layouts would not read as identifiers.
#define CONTROL(name, role) [[maybe_unused]] constexpr ControlId role = ControlId::name;
#include "core/control_ids.def"
#undef CONTROL

// Writes three bytes for each byte of gbk, from out on.
constexpr void percentEncodeInto(std::string_view gbk, char* out) {
    constexpr char hexDigits[] = "0123456789ABCDEF";
    for (const char byte : gbk) {
        const auto bits = static_cast<unsigned char>(byte);
        *out++ = '%';
        *out++ = hexDigits[bits >> 4];
        *out++ = hexDigits[bits & 0x0F];
    }
}

// A label's token, made as the program is compiled, kept in static storage for
// the table to view.
template <std::size_t LabelSize>
struct TokenBytes {
    char bytes[3 * (LabelSize - 1)];
    constexpr std::string_view view() const { return {bytes, sizeof bytes}; }
};

template <std::size_t LabelSize>
constexpr TokenBytes<LabelSize> tokenOf(const char (&label)[LabelSize]) {
    TokenBytes<LabelSize> token{};
    percentEncodeInto({label, LabelSize - 1}, token.bytes);
    return token;
}

// Each row's token, as PreviousTrackToken and so on.
#define PLAYER_COMMAND(name, label, ...) constexpr auto name##Token = tokenOf(label);
#include "core/player_commands.def"
#undef PLAYER_COMMAND

}  // namespace

// Compiled with GBK as the execution character set: the labels are GBK bytes.
const std::array<PlayerCommand, PlayerCommandCount> PlayerCommands = {{
#define PLAYER_COMMAND(name, label, letter, chordText, mediaKey, taps, titleWaitMs, column, row, chordLabel, \
                       captionButton)                                                                        \
    {#name, label, name##Token.view(), {Control, Alt, letter}, chordText, {mediaKey, taps}, titleWaitMs,     \
     {column, row, chordLabel, captionButton}},
#include "core/player_commands.def"
#undef PLAYER_COMMAND
}};

Text percentEncodeGbk(std::string_view gbk) {
    Text encoded(3 * gbk.size(), '%');
    percentEncodeInto(gbk, encoded.data());
    return encoded;
}
