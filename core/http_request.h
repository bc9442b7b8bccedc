// What the editions read of a browser's request: where it ends, its parts
// read once, and the fields of a form. Byte-wise over the request as it
// arrived; nothing here allocates but formValue.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/text.h"

// Why a connection's request is refused whole, never judged: bytes that no
// browser sends are refused rather than guessed at, and a request is judged
// on all of its bytes or not at all, so that no request hides inside another.
enum class RequestFault {
    Malformed,           // not framed as RFC 9112 frames a request (400)
    HeaderTooLarge,      // the header block does not end within the bound (431)
    BodyTooLarge,        // the body its Content-Length announces does not fit the bound (413)
    TransferCoding,      // a body sent in chunks (or any transfer coding), which is not taken (501)
    UnsupportedVersion,  // HTTP/2's preface, or any version but 1.x (505)
};

// What a connection's first bytes say of its request: still arriving (no
// length and no fault), whole once `length` bytes have come (the header block
// and the body its Content-Length announces, which may still be on its way),
// or refused. The bound on its size is the gathering's to judge.
struct RequestFrame {
    std::optional<std::size_t> length;
    std::optional<RequestFault> fault;
};

// Frames a request from the bytes so far. scannedBefore says how many of them
// an earlier call has looked at already, so that a request that arrives in
// many pieces is scanned once, not once per piece.
using FrameRequest = RequestFrame (*)(std::string_view bytes, std::size_t scannedBefore);

// HTTP/1.x as RFC 9112 frames a request, and as strictly as browsers write
// one: a request line of method, target and HTTP/1.x; header lines of a name
// followed at once by a colon, none folded over several lines, no bare CR and
// no control byte; at most one Content-Length, all digits; no
// Transfer-Encoding. A zero byte in the header block is refused as soon as it
// comes. Lines may end with a bare LF, as RFC 9112 lets a server take.
RequestFrame frameHttpRequest(std::string_view bytes, std::size_t scannedBefore);

// How many header lines of one name (any case) the header block holds, and
// the first one's value without the spaces around it: a header that must say
// one thing, said twice, says nothing certain.
struct HeaderLines {
    std::size_t count = 0;
    std::string_view first;
};

// A whole request read once, up to a zero byte if one came: the words of its
// request line, the header lines the rules judge by, and the body. Every rule
// and judge reads this view, never the bytes again. Only a request that
// frameHttpRequest has found whole and sound is ever judged.
struct RequestView {
    std::string_view line;    // the request line, up to its first CR or LF
    std::string_view method;  // its first word, as sent (case kept)
    std::string_view target;  // its second word: the path, or a whole URL (absolute form)
    HeaderLines host;
    HeaderLines origin;
    HeaderLines referer;
    std::string_view body;  // after the header block, as long as Content-Length announces (none without it)
};
RequestView readRequest(std::string_view request);

// The raw value of the first field of that name in form data
// (name=value&name=value...); nothing when no field has that name.
std::optional<std::string_view> formField(std::string_view form, std::string_view name);

// A form value decoded: "%XX" becomes the byte, "+" a space; a Text, so it
// ends at a decoded zero byte.
Text formValue(std::string_view raw);
