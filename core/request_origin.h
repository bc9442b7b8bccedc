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

#include "core/text.h"

// The names this PC answers to besides its addresses: its DNS host name and
// its NetBIOS name, as a browser writes them in Host (ASCII).
struct PcNames {
    std::vector<Text> names;
};

// Whether the request's Host line names this PC: no Host line at all (HTTP/1.0),
// an IPv4 literal, a bracketed IPv6 literal, localhost, or one of the PC's
// names in any letter case, alone or followed by a dot and a suffix
// (mypc.lan); each with an optional port. A repeated Host line names nothing.
bool hostNamesThisPc(std::string_view request, const PcNames& pc);

// Whether a page of another site sent the request: its Origin names another
// host or port than its Host (an opaque "null" origin included), or, without
// an Origin line, its Referer does. Without either it was typed or bookmarked.
bool sentByAnotherSite(std::string_view request);
