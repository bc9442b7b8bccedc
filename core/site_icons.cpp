/*
 * Answers the site's icon paths apart from the page. A GET or HEAD request for one of the listed
 * paths, with any query stripped, is matched to an icon. The answer for that icon is composed once
 * from the image maker it was given and cached. A missing maker or an empty image caches a 404
 * instead. Either answer is sent whole, or only its header block for HEAD, and the client is then
 * disconnected.
 */
#include "core/site_icons.h"

#include <algorithm>
#include <array>

#include "core/answer.h"
#include "core/http_request.h"
#include "core/text_conversions.h"

namespace {

struct IconAddress {
    std::string_view path;
    SiteIcon icon;
};

// Two touch-icon paths share one image. Matching is exact and case-sensitive.
constexpr IconAddress IconAddresses[] = {
    {"/favicon.ico", SiteIcon::Favicon},
    {"/apple-touch-icon.png", SiteIcon::TouchIcon},
    {"/apple-touch-icon-precomposed.png", SiteIcon::TouchIcon},
};

// Indexed by the icon's enum value, so this order has to follow the enum's order.
constexpr std::string_view ContentTypes[] = {"image/x-icon", "image/png"};

constexpr std::string_view NotFoundAnswer =
    "HTTP/1.0 404 Not Found\r\n"
    "Content-Length: 0\r\n"
    "Cache-Control: no-store\r\n"
    NOT_IN_FRAMES_LINES
    "Connection: close\r\n"
    "\r\n";

ByteData composeIconAnswer(SiteIcon icon, const ByteData& image) {
    // An icon with no image gets a 404, which is cached like a found image.
    if (image.empty()) return ByteData(NotFoundAnswer);
    return joinTexts(std::array<std::string_view, 6>{
        "HTTP/1.0 200 OK\r\nContent-Type: ", ContentTypes[static_cast<int>(icon)],
        "\r\nContent-Length: ", intToText(static_cast<std::int32_t>(image.size())),
        "\r\nCache-Control: max-age=86400\r\n" NOT_IN_FRAMES_LINES "Connection: close\r\n\r\n", image});
}

}  // namespace

std::optional<SiteIconRequest> requestedSiteIcon(const RequestView& request) {
    const std::string_view method = request.method;
    if (method != "GET" && method != "HEAD") return std::nullopt;
    const std::string_view path = request.target.substr(0, request.target.find('?'));
    for (const IconAddress& address : IconAddresses)
        if (path == address.path) return SiteIconRequest{address.icon, method == "HEAD"};
    return std::nullopt;
}

std::string_view SiteIcons::answer(SiteIcon icon) {
    std::optional<ByteData>& answer = answers_[static_cast<int>(icon)];
    if (!answer) {
        const std::function<ByteData()>& make = icon == SiteIcon::Favicon ? images_.favicon : images_.touchIcon;
        // The maker is called only on the first request for each icon; every later request reuses
        // the bytes cached here.
        answer = composeIconAnswer(icon, make ? make() : ByteData());
    }
    return *answer;
}

std::string_view SiteIcons::headerBlock(SiteIcon icon) {
    const std::string_view whole = answer(icon);
    // Both composed answers contain the blank line, so find never fails here and the slice ends
    // just after it.
    return whole.substr(0, whole.find("\r\n\r\n") + 4);
}

bool answerSiteIconRequest(Connections& server, std::string_view client, const RequestView& request,
                           SiteIcons& icons) {
    const std::optional<SiteIconRequest> asked = requestedSiteIcon(request);
    // A false result tells the caller the request is not for an icon and still needs answering.
    if (!asked) return false;
    server.sendData(client, asked->headOnly ? icons.headerBlock(asked->icon) : icons.answer(asked->icon));
    server.disconnectClient(client);
    return true;
}
