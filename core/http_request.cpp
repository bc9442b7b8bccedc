#include "core/http_request.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

constexpr std::size_t NotFound = std::string_view::npos;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

struct HeaderEnd {
    std::size_t blockEnd;  // where the empty line starts
    std::size_t bodyStart;
};

// Browsers end lines with CRLF; a bare LF is taken too.
std::optional<HeaderEnd> findHeaderEnd(std::string_view bytes, std::size_t from = 0) {
    for (std::size_t at = bytes.find('\n', from); at != NotFound; at = bytes.find('\n', at + 1)) {
        if (at + 1 < bytes.size() && bytes[at + 1] == '\n') return HeaderEnd{at + 1, at + 2};
        if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') return HeaderEnd{at + 1, at + 3};
    }
    return std::nullopt;
}

bool isContinuation(std::string_view line) { return !line.empty() && (line.front() == ' ' || line.front() == '\t'); }

// Calls visit(name, value) for each header line of the block, in order, and
// folded() for each line that continues the one before it, which is never a
// field of its own. Names and values come without the spaces around them.
template <typename Visit, typename Folded>
void forEachHeaderLine(std::string_view block, Visit visit, Folded folded) {
    // Header lines follow the request line.
    for (std::size_t newline = block.find('\n'); newline != NotFound; newline = block.find('\n', newline + 1)) {
        std::string_view line = block.substr(newline + 1);
        line = line.substr(0, std::min(line.find('\n'), line.size()));
        if (isContinuation(line)) {
            folded();
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon != NotFound) visit(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
}

// The announced body length; a value that does not fit counts as "more than
// will ever be kept".
std::size_t lengthFromDigits(std::string_view value) {
    constexpr std::size_t Huge = std::size_t(1) << 40;
    std::size_t length = 0;
    for (char digit : value) {
        if (digit < '0' || digit > '9') break;
        length = std::min(length * 10 + static_cast<std::size_t>(digit - '0'), Huge);
    }
    return length;
}

// The first Content-Length line's value, if the block has one.
std::optional<std::string_view> contentLengthLine(std::string_view headerBlock) {
    std::optional<std::string_view> first;
    forEachHeaderLine(
        headerBlock,
        [&first](std::string_view name, std::string_view value) {
            if (!first && equalsIgnoringAsciiCase(name, "Content-Length")) first = value;
        },
        [] {});
    return first;
}

// The request line's words: the method, then the target.
std::pair<std::string_view, std::string_view> methodAndTarget(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == NotFound) return {line, {}};
    const std::string_view rest = line.substr(space + 1);
    return {line.substr(0, space), rest.substr(0, std::min(rest.find(' '), rest.size()))};
}

// The header lines a request is judged by, and where each is kept.
constexpr std::pair<std::string_view, HeaderLines RequestView::*> JudgedHeaders[] = {
    {"Host", &RequestView::host},
    {"Origin", &RequestView::origin},
    {"Referer", &RequestView::referer},
};

}  // namespace

std::optional<std::size_t> headerBlockAndBodyEnd(std::string_view bytes, std::size_t scannedBefore) {
    // The empty line may have begun in the bytes already scanned.
    const std::size_t from = scannedBefore > 2 ? scannedBefore - 2 : 0;
    const std::optional<HeaderEnd> end = findHeaderEnd(bytes, from);
    // A zero byte counts only before the header block ends: look no further.
    const std::size_t zero = bytes.substr(0, end ? end->blockEnd : bytes.size()).find('\0', from);
    if (zero != NotFound) return zero + 1;
    if (!end) return std::nullopt;
    const std::optional<std::string_view> length = contentLengthLine(bytes.substr(0, end->blockEnd));
    return end->bodyStart + (length ? lengthFromDigits(*length) : 0);
}

RequestView readRequest(std::string_view request) {
    request = textView(request);
    RequestView view;
    view.line = request.substr(0, std::min(request.find_first_of("\r\n"), request.size()));
    std::tie(view.method, view.target) = methodAndTarget(view.line);

    const std::optional<HeaderEnd> end = findHeaderEnd(request);
    const std::string_view block = request.substr(0, end ? end->blockEnd : request.size());
    std::optional<std::string_view> contentLength;
    forEachHeaderLine(
        block,
        [&](std::string_view name, std::string_view value) {
            for (const auto& [judged, member] : JudgedHeaders)
                if (equalsIgnoringAsciiCase(name, judged) && (view.*member).count++ == 0) (view.*member).first = value;
            if (!contentLength && equalsIgnoringAsciiCase(name, "Content-Length")) contentLength = value;
        },
        [&view] { view.folded = true; });

    if (end) {
        const std::string_view body = request.substr(end->bodyStart);
        view.body = contentLength ? body.substr(0, std::min(lengthFromDigits(*contentLength), body.size())) : body;
    }
    return view;
}

std::optional<std::string_view> formField(std::string_view form, std::string_view name) {
    while (!form.empty()) {
        const std::size_t fieldEnd = std::min(form.find('&'), form.size());
        const std::string_view field = form.substr(0, fieldEnd);
        const std::size_t equals = field.find('=');
        if (field.substr(0, std::min(equals, field.size())) == name)
            return equals == NotFound ? std::string_view() : field.substr(equals + 1);
        form.remove_prefix(std::min(fieldEnd + 1, form.size()));
    }
    return std::nullopt;
}

Text formValue(std::string_view raw) {
    Text decoded;
    decoded.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw[at] == '+') {
            decoded += ' ';
        } else if (raw[at] == '%' && at + 2 < raw.size() && hexDigitValue(raw[at + 1]) >= 0 &&
                   hexDigitValue(raw[at + 2]) >= 0) {
            decoded += static_cast<char>(hexDigitValue(raw[at + 1]) * 16 + hexDigitValue(raw[at + 2]));
            at += 2;
        } else {
            decoded += raw[at];
        }
    }
    return bytesToText(decoded);  // a Text never holds a zero byte
}
