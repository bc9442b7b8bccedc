// Whom a request may act for: the name it was sent to, and the page that sent it.
//
// Any web page the owner visits can make the owner's browser send requests to
// the PC. Two checks keep such pages from pressing or shutting down:
// - A page can point a name of its own at the PC's address (DNS rebinding);
//   the browser then names that foreign host in Host, and takes the PC for the
//   page's own site. So a request is served only when its Host names this PC:
//   an IP literal, localhost, or the PC's own name, the forms a user types.
// - A page of another site can post a form or load an image at the PC's own
//   address; the browser then names that page in Origin (or, without Origin,
//   in Referer). Such a request presses nothing.
#pragma once

#include <string_view>
#include <vector>

#include "core/http_request.h"
#include "core/text.h"

// The names this PC answers to besides its addresses: its DNS host name and
// its NetBIOS name, as a browser writes them in Host (ASCII), and the DNS
// suffixes its network gives it (the primary one and each adapter's), by
// which a name such as mypc.corp.example reaches it.
struct PcNames {
    std::vector<Text> names{};
    std::vector<Text> suffixes{};
    // The address the window shows (dotted), by which a refusal of another
    // name tells the way in; empty while the PC has no network.
    Text address{};
};

// Suffixes that no public DNS answers, so no outsider can own a name under
// them: a name of this PC followed by one of them is this PC's.
inline constexpr std::string_view PrivateSuffixes[] = {"local", "home.arpa", "internal", "localdomain", "lan", "home"};

// Whom a request is addressed to.
enum class Addressee { ThisPc, AnotherHost };

// The request names this PC when its Host line does: no Host line at all
// (HTTP/1.0), an IPv4 literal, a bracketed IPv6 literal, localhost, or one of
// the PC's names in any letter case, alone or followed by a dot and a suffix
// of its network or a private one (mypc.lan); each with an optional port. A
// repeated Host line names nothing. A target in absolute form
// (GET http://host/ HTTP/1.1) must name this PC as well.
Addressee addresseeOf(const RequestView& request, const PcNames& pc);

// Who sent the request, as its Origin or, without one, its Referer names the
// page: a page of this site (the same host and port as Host), a page of
// another site (an opaque "null" origin, a repeated Origin and a missing or
// repeated Host included), or nobody named (typed, bookmarked, a page that
// hides where it comes from, or a browser set to send no Referer).
enum class Sender { ThisSite, AnotherSite, Unnamed };
Sender senderOf(const RequestView& request);
