#include "full/full_request.h"

#include "core/http_request.h"

namespace {

// The form's first psw_s field, decoded, is the password typed.
bool passwordMatches(std::string_view form, std::string_view password) {
    const std::optional<std::string_view> typed = formField(form, "psw_s");
    if (!typed) return false;
    return password.empty() || formValue(*typed) == password;
}

// Browsers name the page a form was posted from in Origin ("http://host[:port]",
// or "null" for pages without one); the request itself names the host it was
// sent to in Host. A page of another site can make the owner's browser post to
// the PC's address, but cannot make the two agree.
bool postedFromAnotherSite(std::string_view request) {
    const std::optional<std::string_view> origin = headerValue(request, "Origin");
    if (!origin) return false;
    const std::optional<std::string_view> host = headerValue(request, "Host");
    std::string_view originHost = *origin;
    for (std::string_view scheme : {"http://", "https://"})
        if (originHost.substr(0, scheme.size()) == scheme) originHost.remove_prefix(scheme.size());
    if (!host || originHost.size() != host->size()) return true;
    for (std::size_t i = 0; i < originHost.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
        if (lower(originHost[i]) != lower((*host)[i])) return true;
    }
    return false;
}

}  // namespace

FullJudgement judgeFullRequest(std::string_view request, std::string_view password) {
    const std::string_view method = requestMethod(request);
    if (method == "GET") return {FullOutcome::PageRequest};
    if (method != "POST") return {FullOutcome::NoAnswer};

    const std::string_view form = requestBody(request);
    const std::optional<std::string_view> pressed = formField(form, "run_s");
    if (!pressed) return {FullOutcome::NoAnswer};
    for (const PlayerCommand& row : PlayerCommands)
        if (*pressed == row.token) return {FullOutcome::PlayCommand, &row};
    if (*pressed == ShutdownToken)
        return {FullOutcome::ShutdownPress, nullptr, passwordMatches(form, password), postedFromAnotherSite(request)};
    return {FullOutcome::NoAnswer};
}
