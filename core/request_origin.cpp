#include "core/request_origin.h"

#include <algorithm>
#include <optional>

#include "core/http_request.h"
#include "core/ipv4_address.h"

namespace {

constexpr std::size_t NotFound = std::string_view::npos;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool allOf(std::string_view text, bool (*test)(char)) { return std::all_of(text.begin(), text.end(), test); }

unsigned decimal(std::string_view digits) {
    unsigned number = 0;
    for (char digit : digits) number = number * 10 + static_cast<unsigned>(digit - '0');
    return number;
}

// "host[:port]", the host as written (a name, a dotted IPv4 address or a
// bracketed IPv6 one) and the port's number.
struct Authority {
    std::string_view host;
    unsigned port;
};

// Nothing when the text is no such authority; without a port, defaultPort.
std::optional<Authority> splitAuthority(std::string_view text, unsigned defaultPort) {
    std::size_t hostEnd = text.find(':');
    if (!text.empty() && text.front() == '[') {
        hostEnd = text.find(']');
        if (hostEnd == NotFound) return std::nullopt;
        ++hostEnd;
    }
    const std::string_view host = text.substr(0, hostEnd);
    if (host.empty()) return std::nullopt;
    if (hostEnd >= text.size()) return Authority{host, defaultPort};
    const std::string_view port = text.substr(hostEnd + 1);
    if (text[hostEnd] != ':' || port.empty() || port.size() > 5 || !allOf(port, isDigit)) return std::nullopt;
    return Authority{host, decimal(port)};
}

bool isIpv4Literal(std::string_view host) { return parseDottedAddress(host).has_value(); }

bool isIpv6Literal(std::string_view host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    const std::string_view inside = host.substr(1, host.size() - 2);
    return std::count(inside.begin(), inside.end(), ':') >= 2 &&
           allOf(inside, [](char c) { return hexDigitValue(c) >= 0 || c == ':' || c == '.'; });
}

bool withoutRootDot(std::string_view& name) {
    if (name.empty() || name.back() != '.') return false;
    name.remove_suffix(1);
    return true;
}

// A suffix of this PC's network, or one that no public DNS answers; as the
// network writes it or in any other letter case.
bool isSuffixOfThisNetwork(std::string_view suffix, const PcNames& pc) {
    for (std::string_view known : PrivateSuffixes)
        if (equalsIgnoringAsciiCase(suffix, known)) return true;
    for (std::string_view known : pc.suffixes) {
        withoutRootDot(known);
        if (!known.empty() && equalsIgnoringAsciiCase(suffix, known)) return true;
    }
    return false;
}

// One of the PC's names, alone or followed by a suffix of its network. Any
// other suffix may be a domain of an outsider's, who can point a name such as
// mypc.attacker.example at the PC's address.
bool isNameOfThisPc(std::string_view host, const PcNames& pc) {
    withoutRootDot(host);  // a name written with the root's dot
    if (equalsIgnoringAsciiCase(host, "localhost")) return true;
    for (const Text& name : pc.names) {
        if (name.empty() || host.size() < name.size() || !equalsIgnoringAsciiCase(host.substr(0, name.size()), name))
            continue;
        if (host.size() == name.size()) return true;
        if (host[name.size()] == '.' && isSuffixOfThisNetwork(host.substr(name.size() + 1), pc)) return true;
    }
    return false;
}

// "host[:port]" as written in Host or in a URL names this PC.
bool authorityNamesThisPc(std::string_view text, const PcNames& pc) {
    const std::optional<Authority> authority = splitAuthority(text, 80);
    return authority && (isIpv4Literal(authority->host) || isIpv6Literal(authority->host) ||
                         isNameOfThisPc(authority->host, pc));
}

// The authority of an "http://" or "https://" URL as written, and the
// scheme's port; nothing for other schemes.
struct UrlAuthority {
    std::string_view text;
    unsigned defaultPort;
};
std::optional<UrlAuthority> authorityTextOfUrl(std::string_view url) {
    for (const auto& [scheme, defaultPort] : {std::pair{std::string_view("http://"), 80u}, {"https://", 443u}}) {
        if (url.size() < scheme.size() || !equalsIgnoringAsciiCase(url.substr(0, scheme.size()), scheme)) continue;
        const std::string_view rest = url.substr(scheme.size());
        return UrlAuthority{rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size())), defaultPort};
    }
    return std::nullopt;
}

// "http://host[:port]" and whatever path follows; nothing for other schemes,
// and for a URL with credentials, which no page of ours is ever named by.
std::optional<Authority> authorityOfUrl(std::string_view url) {
    const std::optional<UrlAuthority> authority = authorityTextOfUrl(url);
    if (!authority || authority->text.find('@') != NotFound) return std::nullopt;
    return splitAuthority(authority->text, authority->defaultPort);
}

}  // namespace

Addressee addresseeOf(const RequestView& request, const PcNames& pc) {
    // A target in absolute form names the host it is meant for as well.
    if (const std::optional<UrlAuthority> target = authorityTextOfUrl(request.target);
        target && (target->text.find('@') != NotFound || !authorityNamesThisPc(target->text, pc)))
        return Addressee::AnotherHost;
    const HeaderLines& host = request.host;
    if (host.count == 0) return Addressee::ThisPc;
    if (host.count > 1 || !authorityNamesThisPc(host.first, pc)) return Addressee::AnotherHost;
    return Addressee::ThisPc;
}

Sender senderOf(const RequestView& request) {
    const HeaderLines& page = request.origin.count ? request.origin : request.referer;
    if (page.count == 0) return Sender::Unnamed;
    const HeaderLines& host = request.host;
    if (page.count > 1 || host.count != 1) return Sender::AnotherSite;
    const std::optional<Authority> pageAuthority = authorityOfUrl(page.first);  // "null" is none
    const std::optional<Authority> hostAuthority = splitAuthority(host.first, 80);
    const bool samePlace = pageAuthority && hostAuthority && pageAuthority->port == hostAuthority->port &&
                           equalsIgnoringAsciiCase(pageAuthority->host, hostAuthority->host);
    return samePlace ? Sender::ThisSite : Sender::AnotherSite;
}
