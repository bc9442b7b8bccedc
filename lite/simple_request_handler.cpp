/*
 * Judges a whole request by the PC's names and by the page it came from. It answers with an icon,
 * the page, a redirect after a press, or a refusal, and closes the connection before the press
 * plays.
 */
#include "lite/simple_request_handler.h"

#include "core/answer.h"
#include "core/http_request.h"
#include "core/request_intake.h"
#include "lite/simple_control_page.h"

const PlayerCommand* findSimpleCommand(const RequestView& request) {
    if (findText(request.line, "GET", 1, /*ignoreCase=*/true) == -1) return nullptr;
    // Rows are tried in PlayerCommands order, and the first whose token appears in the request
    // line wins.
    for (const PlayerCommand& row : PlayerCommands)
        if (findText(request.line, row.token) != -1) return &row;
    return nullptr;
}

SimpleJudgement judgeSimpleRequest(const RequestView& request, const PcNames& pc) {
    // The Host is judged first, so a request for another host is refused whatever it presses.
    switch (addresseeOf(request, pc)) {
        case Addressee::AnotherHost: return {SimpleRefusal::AnotherHost, nullptr};
        case Addressee::ThisPc: break;
    }
    const PlayerCommand* pressed = findSimpleCommand(request);
    if (!pressed) return {SimpleRefusal::None, nullptr};
    switch (senderOf(request)) {
        case Sender::ThisSite: return {SimpleRefusal::None, pressed};
        case Sender::AnotherSite: return {SimpleRefusal::None, nullptr};  // another site's page presses nothing
        case Sender::Unnamed: break;
    }
    // Only a press whose sender is Unnamed reaches this refusal.
    return {SimpleRefusal::PressWithoutPage, nullptr};
}

void simpleRequestHandler(Connections& server, Player& player, RequestIntake& intake) {
    // Composed once, on the first call, and reused for every later page answer.
    static const Text pageAnswer = composeAnswer({SimpleControlPage});

    const Text client = server.getCurrentClient();
    const std::optional<std::string_view> whole = takeWholeRequest(server, intake, client);
    if (!whole) return;  // the rest is still on its way, refused, or after the one request

    const RequestView request = readRequest(*whole);
    const auto [refusal, pressed] = judgeSimpleRequest(request, intake.pc);
    // Only a request that is neither refused nor a press may get an icon; when one is sent,
    // nothing below runs.
    if (refusal == SimpleRefusal::None && !pressed && answerSiteIconRequest(server, client, request, intake.icons))
        return;
    switch (refusal) {
        case SimpleRefusal::AnotherHost: server.sendData(client, forbiddenAnswer(intake.pc)); break;
        case SimpleRefusal::PressWithoutPage: server.sendData(client, PressWithoutPageAnswer); break;
        case SimpleRefusal::None: server.sendData(client, pressed ? RedirectAnswer : std::string_view(pageAnswer)); break;
    }
    server.disconnectClient(client);
    // The browser has its answer before the player hears the press.
    if (pressed) player.playPress(*pressed, {});
}
