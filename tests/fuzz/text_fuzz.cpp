// Fuzz target: the text search and conversions that every request match rests
// on, and the reading of a request's parts that every rule judges by, held
// against plain restatements of their rules.
//
// The payload is a request; each arrival is a piece of it. The whole request
// is the haystack, each piece and each table token a needle, searched from the
// piece's own offset as well; each piece also goes through the conversions.
// The payload is read as a request, and each piece too.

// ---- The code under test: re-point here when its interfaces move. ----------
#include "core/http_request.h"
#include "core/player_commands.h"
#include "core/text.h"
#include "core/text_conversions.h"

namespace tested {
int find(std::string_view haystack, std::string_view needle, int start, bool ignoreCase) {
    return findText(haystack, needle, start, ignoreCase);
}
Text toText(std::string_view bytes) { return bytesToText(bytes); }
std::int32_t toInt(std::string_view text) { return textToInt(text); }
Text fromInt(std::int32_t value) { return intToText(value); }
int compare(std::string_view a, std::string_view b) { return compareText(a, b); }
Text join(std::string_view a, std::string_view b) { return concatText({a, b}); }
Text encode(std::string_view gbk) { return percentEncodeGbk(gbk); }
RequestView read(std::string_view request) { return readRequest(request); }
const auto& commands = PlayerCommands;
}  // namespace tested
// ------------------------------------------------------------------------------

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reference_text.h"

namespace {

void checkFind(std::string_view haystack, std::string_view needle, int start, bool ignoreCase) {
    const int found = tested::find(haystack, needle, start, ignoreCase);
    const int expected = reference::find(haystack, needle, start, ignoreCase);
    if (found != expected)
        std::fprintf(stderr, "find: %d, expected %d (start %d, ignoreCase %d, needle %zu bytes)\n", found, expected,
                     start, ignoreCase, needle.size());
    FUZZ_CHECK(found == expected);
}

bool isAscii(std::string_view text) {
    for (unsigned char byte : text)
        if (byte >= 0x80) return false;
    return true;
}

// Each printable ASCII character in its full-width form, each space as the
// ideographic space: what a Chinese input method types for the same number.
std::string toFullWidth(std::string_view ascii) {
    std::string wide;
    for (unsigned char byte : ascii) {
        if (byte == ' ') wide += "\xA1\xA1";
        else if (byte >= 0x21 && byte <= 0x7E) wide += {'\xA3', static_cast<char>(byte + 0x80)};
        else wide += static_cast<char>(byte);
    }
    return wide;
}

// atoi's rule where the C library computes it exactly (up to 18 digits),
// brought to 32 bits the way the conversion wraps.
bool libraryValue(const std::string& ascii, std::int32_t& value) {
    const char* at = ascii.c_str();
    while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
    if (*at == '+' || *at == '-') ++at;
    if (std::strspn(at, "0123456789") > 18) return false;
    errno = 0;
    const long long parsed = std::strtoll(ascii.c_str(), nullptr, 10);
    if (errno) return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(parsed));
    return true;
}

void checkConversions(std::string_view piece, std::string_view next) {
    const Text text = tested::toText(piece);
    FUZZ_CHECK(text == reference::untilZero(piece));

    const std::int32_t value = tested::toInt(text);
    if (isAscii(text)) {
        std::int32_t expected;
        if (libraryValue(text, expected)) FUZZ_CHECK(value == expected);
        FUZZ_CHECK(tested::toInt(toFullWidth(text)) == value);
    }
    std::int32_t raw = 0;
    std::memcpy(&raw, piece.data(), std::min(piece.size(), sizeof raw));
    for (std::int32_t number : {value, raw}) {
        const Text written = tested::fromInt(number);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d", static_cast<int>(number));
        FUZZ_CHECK(written == expected);
        FUZZ_CHECK(tested::toInt(written) == number);
    }

    const Text other = tested::toText(next);
    const int order = tested::compare(text, other);
    const int bytes = std::strcmp(text.c_str(), other.c_str());  // unsigned bytes, up to the zero
    FUZZ_CHECK(order == (bytes < 0 ? -1 : bytes > 0 ? 1 : 0));
    FUZZ_CHECK(tested::compare(other, text) == -order);
    FUZZ_CHECK(tested::join(text, other) == text + other);

    const Text encoded = tested::encode(text);
    FUZZ_CHECK(encoded.size() == 3 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char expected[4];
        std::snprintf(expected, sizeof expected, "%%%02X", static_cast<unsigned char>(text[i]));
        FUZZ_CHECK(encoded.compare(3 * i, 3, expected) == 0);
    }
}

std::string trimmedReference(std::string text, const char* fromFront, const char* fromBack) {
    text.erase(0, std::min(text.find_first_not_of(fromFront), text.size()));
    text.erase(text.find_last_not_of(fromBack) + 1);
    return text;
}

bool sameNameIgnoringCase(std::string a, std::string b) {
    for (std::string* name : {&a, &b})
        for (char& c : *name) c = static_cast<char>(reference::foldAscii(static_cast<unsigned char>(c)));
    return a == b;
}

// The request read line by line: the request line's words; each header line
// up to the empty line that ends the block (a line begun with a space or tab
// continues the one before it and is no field); the body after the block, cut
// to the first Content-Length's digits, and none without a Content-Length.
void checkReading(std::string_view bytes) {
    const std::string text = reference::untilZero(bytes);
    const RequestView view = tested::read(bytes);
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    FUZZ_CHECK(view.line == line);
    const std::size_t space = line.find(' ');
    FUZZ_CHECK(view.method == line.substr(0, space));
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    FUZZ_CHECK(view.target == rest.substr(0, rest.find(' ')));

    struct Counted {
        const char* name;
        const HeaderLines& read;
        std::size_t count = 0;
        std::string first;
    } counted[] = {{"Host", view.host, 0, {}}, {"Origin", view.origin, 0, {}}, {"Referer", view.referer, 0, {}}};
    bool ended = false;
    std::optional<std::string> contentLength;
    std::size_t at = text.find('\n');
    for (; at != std::string::npos; at = text.find('\n', at + 1)) {
        const std::string headerLine = text.substr(at + 1, text.find('\n', at + 1) - (at + 1));
        const bool last = text.find('\n', at + 1) == std::string::npos;
        if (!last && (headerLine.empty() || headerLine == "\r")) {
            ended = true;
            at += 1 + headerLine.size() + 1;
            break;
        }
        if (!headerLine.empty() && (headerLine[0] == ' ' || headerLine[0] == '\t')) continue;
        const std::size_t colon = headerLine.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = trimmedReference(headerLine.substr(0, colon), " \t", " \t\r");
        const std::string value = trimmedReference(headerLine.substr(colon + 1), " \t", " \t\r");
        for (Counted& header : counted)
            if (sameNameIgnoringCase(name, header.name) && header.count++ == 0) header.first = value;
        if (!contentLength && sameNameIgnoringCase(name, "Content-Length")) contentLength = value;
    }
    for (const Counted& header : counted) {
        FUZZ_CHECK(header.read.count == header.count);
        FUZZ_CHECK(header.read.first == header.first);
    }
    std::string body;
    if (ended && contentLength) {
        body = text.substr(std::min(at, text.size()));
        std::string digits = contentLength->substr(0, contentLength->find_first_not_of("0123456789"));
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        if (digits.size() < 12) body = body.substr(0, std::stoull("0" + digits));  // longer: more than any body
    }
    FUZZ_CHECK(view.body == body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = splitIntoArrivals(data, size);
    const Text request = tested::toText(input.payload);

    for (std::size_t i = 0; i < input.arrivals.size(); ++i) {
        const Arrival& arrival = input.arrivals[i];
        const bool ignoreCase = arrival.targetBits & 1;
        const Text needle = tested::toText(arrival.piece);
        // From the piece's own place, and from a start made of the piece's first
        // two bytes (zero, negative and past the end included).
        const int ownPlace = static_cast<int>(arrival.payloadOffset) + 1;
        std::int16_t madeUp = 0;
        std::memcpy(&madeUp, arrival.piece.data(), std::min<std::size_t>(arrival.piece.size(), sizeof madeUp));
        for (int start : {1, ownPlace, int{madeUp}}) checkFind(request, needle, start, ignoreCase);
        // Every piece's first bytes too: short needles find more.
        checkFind(request, needle.substr(0, 3), ownPlace, ignoreCase);

        const Arrival& next = input.arrivals[(i + 1) % input.arrivals.size()];
        checkConversions(arrival.piece, next.piece);
        checkReading(arrival.piece);
    }
    checkReading(input.payload);
    for (const PlayerCommand& row : tested::commands) {
        checkFind(request, row.token, 1, false);
        FUZZ_CHECK(tested::encode(row.label) == row.token);
    }
    for (const char* word : {"GET", "POST", "psw_s="}) {
        checkFind(request, word, 1, false);
        checkFind(request, word, 1, true);
    }
    return 0;
}
