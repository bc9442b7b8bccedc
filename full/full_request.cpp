#include "full/full_request.h"

#include "core/http_request.h"

namespace {

// The form's first psw_s field, decoded, is the password typed.
bool passwordMatches(std::string_view form, std::string_view password) {
    const std::optional<std::string_view> typed = formField(form, "psw_s");
    if (!typed) return false;
    return password.empty() || formValue(*typed) == password;
}

}  // namespace

FullJudgement judgeFullRequest(const RequestView& request, std::string_view password, const PcNames& pc) {
    switch (addresseeOf(request, pc)) {
        case Addressee::AnotherHost: return {FullOutcome::WrongHost};
        case Addressee::ThisPc: break;
    }
    const std::string_view method = request.method;
    if (method == "GET") return {FullOutcome::PageRequest};
    if (method != "POST") return {FullOutcome::NoAnswer};

    // Browsers name the page in Origin with every POST (an opaque "null" for
    // a page that hides where it comes from); a POST that names no page is a
    // script's, sent on purpose.
    const bool crossSite = senderOf(request) == Sender::AnotherSite;
    const std::string_view form = request.body;
    const std::optional<std::string_view> pressed = formField(form, "run_s");
    if (!pressed) return {FullOutcome::NoAnswer};
    for (const PlayerCommand& row : PlayerCommands)
        if (*pressed == row.token) return {FullOutcome::PlayCommand, &row, false, crossSite};
    if (*pressed == ShutdownToken)
        return {FullOutcome::ShutdownPress, nullptr, passwordMatches(form, password), crossSite};
    return {FullOutcome::NoAnswer};
}
