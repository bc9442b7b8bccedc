// What the editions read of a browser's request: where its parts end, its
// method, a header's value and the fields of a form. Byte-wise over the
// request as it arrived; nothing here allocates but formValue.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/text.h"

// The request line: up to its first CR or LF.
std::string_view requestLine(std::string_view request);

// The first word of the request line, as sent (case kept).
std::string_view requestMethod(std::string_view request);

// The second word of the request line: the path, or a whole URL (absolute form).
std::string_view requestTarget(std::string_view request);

// Where a request ends, told from its first bytes: the length it is whole at,
// or nothing while the bytes so far do not tell. scannedBefore says how many
// of the bytes an earlier call has looked at already, so that a request that
// arrives in many pieces is scanned once, not once per piece.
using FindRequestEnd = std::optional<std::size_t> (*)(std::string_view bytes, std::size_t scannedBefore);

// The header block and as many body bytes as its Content-Length announces
// (any method). A zero byte before the end of the header block ends it too.
std::optional<std::size_t> headerBlockAndBodyEnd(std::string_view bytes, std::size_t scannedBefore);

// Whether a header line starts with a space or tab: the obsolete folding of a
// field's value over several lines. Such a line is never read as a field of
// its own by the functions below.
bool hasFoldedHeaderLine(std::string_view request);

// The value of the first header line of that name (any case), without the
// spaces around it; nothing when no such line stands in the header block.
std::optional<std::string_view> headerValue(std::string_view request, std::string_view name);

// How many header lines of that name (any case) the header block holds, and
// the first one's value: a header that must say one thing, said twice, says
// nothing certain.
struct HeaderLines {
    std::size_t count = 0;
    std::string_view first;
};
HeaderLines headerLines(std::string_view request, std::string_view name);

// The body after the header block, cut to the announced Content-Length.
std::string_view requestBody(std::string_view request);

// The raw value of the first field of that name in form data
// (name=value&name=value...); nothing when no field has that name.
std::optional<std::string_view> formField(std::string_view form, std::string_view name);

// A form value decoded: "%XX" becomes the byte, "+" a space; a Text, so it
// ends at a decoded zero byte.
Text formValue(std::string_view raw);
