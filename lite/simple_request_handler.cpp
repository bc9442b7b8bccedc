#include "lite/simple_request_handler.h"

#include "core/answer.h"
#include "core/http_request.h"
#include "lite/simple_control_page.h"

const PlayerCommand* findSimpleCommand(std::string_view request) {
    const std::string_view line = textView(requestLine(request));
    if (findText(line, "GET", 1, /*ignoreCase=*/true) == -1) return nullptr;
    for (const PlayerCommand& row : PlayerCommands)
        if (findText(line, row.token) != -1) return &row;
    return nullptr;
}

SimpleJudgement judgeSimpleRequest(std::string_view request, const PcNames& pc) {
    request = textView(request);
    if (!hostNamesThisPc(request, pc)) return {false, nullptr};
    const PlayerCommand* pressed = findSimpleCommand(request);
    // Another site's page presses nothing.
    return {true, pressed && !sentByAnotherSite(request) ? pressed : nullptr};
}

void simpleRequestHandler(const ConnectionOperations& server, const ChordSynthesizer& synthesizeChord,
                          SimpleRequestState& state) {
    static const Text pageAnswer = composeAnswer({SimpleControlPage});

    const Text client = server.getCurrentClient();
    const std::optional<std::string_view> whole = state.gathering.add(client, server.getReceivedData());
    for (const Text& dropped : state.gathering.takeDropped()) server.disconnectClient(dropped);
    if (!whole) return;  // the header block is still on its way

    const SimpleJudgement judgement = judgeSimpleRequest(*whole, state.pc);
    const PlayerCommand* pressed = judgement.pressed;
    if (judgement.hostNamesThisPc && !pressed && answerSiteIconRequest(server, client, *whole, state.icons)) return;
    server.sendData(client, !judgement.hostNamesThisPc ? ForbiddenAnswer
                            : pressed                  ? RedirectAnswer
                                                       : std::string_view(pageAnswer));
    server.disconnectClient(client);
    // The browser has its answer before the player hears the chord.
    if (pressed) synthesizeChord(pressed->keys[0], pressed->keys[1], pressed->keys[2]);
}

void forgetSimpleClient(SimpleRequestState& state, std::string_view client) { state.gathering.forget(client); }
