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

FullJudgement judgeFullRequest(std::string_view request, std::string_view password, const PcNames& pc) {
    if (!hostNamesThisPc(request, pc)) return {FullOutcome::WrongHost};
    const std::string_view method = requestMethod(request);
    if (method == "GET") return {FullOutcome::PageRequest};
    if (method != "POST") return {FullOutcome::NoAnswer};

    const std::string_view form = requestBody(request);
    const std::optional<std::string_view> pressed = formField(form, "run_s");
    if (!pressed) return {FullOutcome::NoAnswer};
    for (const PlayerCommand& row : PlayerCommands)
        if (*pressed == row.token) return {FullOutcome::PlayCommand, &row, false, sentByAnotherSite(request)};
    if (*pressed == ShutdownToken)
        return {FullOutcome::ShutdownPress, nullptr, passwordMatches(form, password), sentByAnotherSite(request)};
    return {FullOutcome::NoAnswer};
}
