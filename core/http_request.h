// What the editions read of a browser's request: where it ends, its parts
// read once, and the fields of a form. Byte-wise over the request as it
// arrived; nothing here allocates but formValue.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/text.h"

// Where a request ends, told from its first bytes: the length it is whole at,
// or nothing while the bytes so far do not tell. scannedBefore says how many
// of the bytes an earlier call has looked at already, so that a request that
// arrives in many pieces is scanned once, not once per piece.
using FindRequestEnd = std::optional<std::size_t> (*)(std::string_view bytes, std::size_t scannedBefore);

// The header block and as many body bytes as its Content-Length announces
// (any method). A zero byte before the end of the header block ends it too.
std::optional<std::size_t> headerBlockAndBodyEnd(std::string_view bytes, std::size_t scannedBefore);

// How many header lines of one name (any case) the header block holds, and
// the first one's value without the spaces around it: a header that must say
// one thing, said twice, says nothing certain.
struct HeaderLines {
    std::size_t count = 0;
    std::string_view first;
};

// A whole request read once, up to a zero byte if one came: the words of its
// request line, the header lines the rules judge by, and the body. Every rule
// and judge reads this view, never the bytes again.
struct RequestView {
    std::string_view line;    // the request line, up to its first CR or LF
    std::string_view method;  // its first word, as sent (case kept)
    std::string_view target;  // its second word: the path, or a whole URL (absolute form)
    // A header line starts with a space or tab: the obsolete folding of a
    // field's value over several lines. Such a line is never read as a field
    // of its own.
    bool folded = false;
    HeaderLines host;
    HeaderLines origin;
    HeaderLines referer;
    std::string_view body;  // after the header block, cut to the announced Content-Length
};
RequestView readRequest(std::string_view request);

// The raw value of the first field of that name in form data
// (name=value&name=value...); nothing when no field has that name.
std::optional<std::string_view> formField(std::string_view form, std::string_view name);

// A form value decoded: "%XX" becomes the byte, "+" a space; a Text, so it
// ends at a decoded zero byte.
Text formValue(std::string_view raw);
