// How both editions take in a connection's one request, the first step of
// every DataArrival: the arrival joins what the connection has sent so far;
// a request refused whole (bytes no browser sends, or too large for the
// bounds) gets its refusal here and its connection is finished; a whole one
// goes on to the edition's judge. Whatever a connection sends after its
// request is never judged.
#pragma once

#include <optional>
#include <string_view>

#include "core/connections.h"
#include "core/request_gathering.h"
#include "core/request_origin.h"
#include "core/site_icons.h"
#include "core/text.h"

// What both editions keep to take requests in and judge whom they are for:
// the requests still arriving, the names this PC answers to, and the site's
// icons, which both answer alike ahead of their page.
struct RequestIntake {
    explicit RequestIntake(BlockSource blocks = heapBlocks(), SiteIconImages iconImages = {})
        : gathering(frameHttpRequest, {}, blocks), icons(std::move(iconImages)) {}
    RequestGathering gathering;
    PcNames pc;
    SiteIcons icons;
};

// The client's request once it has come whole, valid until the gathering's
// next call; nothing while more is to come, and for everything after.
std::optional<std::string_view> takeWholeRequest(Connections& server, RequestIntake& intake, const Text& client);
