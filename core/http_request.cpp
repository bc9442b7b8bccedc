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

// Calls visit(name, value) for each header line of the block, in order; a
// line that continues the one before it (refused by the framing) is never a
// field of its own. Names and values come without the spaces around them.
template <typename Visit>
void forEachHeaderLine(std::string_view block, Visit visit) {
    // Header lines follow the request line.
    for (std::size_t newline = block.find('\n'); newline != NotFound; newline = block.find('\n', newline + 1)) {
        std::string_view line = block.substr(newline + 1);
        line = line.substr(0, std::min(line.find('\n'), line.size()));
        if (isContinuation(line)) continue;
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// RFC 9110's token characters: a method's and a field name's.
bool isTokenCharacter(char c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || isDigit(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != NotFound;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

// A control byte other than the tab, which separates words in field values.
bool isControl(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; }

// "HTTP/1.1" and the like: nothing when the text is no version at all, else
// whether it is one of HTTP/1.
std::optional<bool> isHttp1Version(std::string_view version) {
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !isDigit(version[5]) || version[6] != '.' ||
        !isDigit(version[7]))
        return std::nullopt;
    return version[5] == '1';
}

// method SP target SP HTTP/1.x, each word made of what the RFC lets it hold.
std::optional<RequestFault> faultOfRequestLine(std::string_view line) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == NotFound ? NotFound : line.find(' ', first + 1);
    if (second == NotFound) return RequestFault::Malformed;  // HTTP/0.9's, with no version
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::optional<bool> http1 = isHttp1Version(line.substr(second + 1));
    if (!isToken(method) || target.empty() || target.find('\t') != NotFound || !http1) return RequestFault::Malformed;
    if (!*http1) return RequestFault::UnsupportedVersion;
    return std::nullopt;
}

struct HeaderBlockVerdict {
    std::optional<RequestFault> fault;
    std::size_t contentLength = 0;
};

// The request line and the header lines up to the empty line: each line ends
// with LF, a CR only right before it.
HeaderBlockVerdict judgeHeaderBlock(std::string_view block) {
    const auto refused = [](RequestFault fault) { return HeaderBlockVerdict{fault}; };
    bool first = true, transferCoding = false;
    std::optional<std::size_t> contentLength;
    for (std::size_t start = 0; start < block.size();) {
        const std::size_t lineEnd = std::min(block.find('\n', start), block.size());
        std::string_view line = block.substr(start, lineEnd - start);
        start = lineEnd + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::any_of(line.begin(), line.end(), isControl)) return refused(RequestFault::Malformed);  // a bare CR too
        if (first) {
            first = false;
            if (const std::optional<RequestFault> fault = faultOfRequestLine(line)) return refused(*fault);
            continue;
        }
        // Folded over lines, or a space before the colon, hides a field from
        // one reader and not another.
        const std::size_t colon = line.find(':');
        if (colon == NotFound || !isToken(line.substr(0, colon))) return refused(RequestFault::Malformed);
        const std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
        if (equalsIgnoringAsciiCase(name, "Transfer-Encoding")) transferCoding = true;
        if (!equalsIgnoringAsciiCase(name, "Content-Length")) continue;
        if (contentLength || value.empty() || !std::all_of(value.begin(), value.end(), isDigit))
            return refused(RequestFault::Malformed);
        contentLength = lengthFromDigits(value);
    }
    if (transferCoding) return refused(RequestFault::TransferCoding);
    return {std::nullopt, contentLength.value_or(0)};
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

RequestFrame frameHttpRequest(std::string_view bytes, std::size_t scannedBefore) {
    // The empty line may have begun in the bytes already scanned.
    const std::size_t from = scannedBefore > 2 ? scannedBefore - 2 : 0;
    const std::optional<HeaderEnd> end = findHeaderEnd(bytes, from);
    // A zero byte in the header block is refused at once, without waiting for its end.
    if (bytes.substr(0, end ? end->blockEnd : bytes.size()).find('\0', from) != NotFound)
        return {std::nullopt, RequestFault::Malformed};
    if (!end) return {};
    const HeaderBlockVerdict verdict = judgeHeaderBlock(bytes.substr(0, end->blockEnd));
    if (verdict.fault) return {std::nullopt, verdict.fault};
    return {end->bodyStart + verdict.contentLength, std::nullopt};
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
        });

    // Without Content-Length a request has no body: what follows is no part of it.
    if (end && contentLength) {
        const std::string_view body = request.substr(end->bodyStart);
        view.body = body.substr(0, std::min(lengthFromDigits(*contentLength), body.size()));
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
