// The icons a browser asks a site for by address: the tab's, /favicon.ico,
// and the tile a phone puts on its home screen, /apple-touch-icon.png (or,
// from older phones, /apple-touch-icon-precomposed.png). Both editions
// answer them alike, ahead of their page.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "core/connections.h"
#include "core/http_request.h"
#include "core/text.h"

enum class SiteIcon { Favicon, TouchIcon };

struct SiteIconRequest {
    SiteIcon icon;
    bool headOnly;  // HEAD: the header block without the image
};

// What the request line asks for: a GET or HEAD (as browsers write them, in
// capitals) of one of the icons' paths exactly. A query string is ignored, as
// pages that change their icon add one to make browsers fetch it again.
std::optional<SiteIconRequest> requestedSiteIcon(const RequestView& request);

// The images, as the platform makes them; each is made once, when first asked for.
struct SiteIconImages {
    std::function<ByteData()> favicon;    // an ICO file
    std::function<ByteData()> touchIcon;  // a 180 x 180 PNG
};

// Each icon's whole answer, made when first asked for and kept: browsers may
// keep it a day. An image that could not be made is answered 404.
class SiteIcons {
public:
    explicit SiteIcons(SiteIconImages images = {}) : images_(std::move(images)) {}
    std::string_view answer(SiteIcon icon);
    // The header block alone, for HEAD.
    std::string_view headerBlock(SiteIcon icon);

private:
    SiteIconImages images_;
    std::optional<ByteData> answers_[2];
};

// Answers the request and closes the connection when it asks for an icon;
// false, doing nothing, when it does not.
bool answerSiteIconRequest(Connections& server, std::string_view client, const RequestView& request,
                           SiteIcons& icons);
