#include "full/full_request_handler.h"

#include "core/answer.h"
#include "full/control_pages.h"

namespace {

void answerAndClose(const ConnectionOperations& server, std::string_view client, std::string_view answer) {
    server.sendData(client, answer);
    server.disconnectClient(client);
}

// Refused unjudged: a page of another site, or an address (or all of them)
// that has guessed too often; otherwise the password decides.
bool shutdownAccepted(const FullJudgement& judgement, FullRequestState& state, std::string_view client,
                      std::uint64_t nowMs) {
    if (judgement.crossSite) return false;
    const std::string_view address = addressOfClient(client);
    if (!state.throttle.mayJudge(address, nowMs)) {
        state.throttle.refused(address, nowMs, /*judged=*/false);
        return false;
    }
    if (judgement.passwordMatches) return true;
    state.throttle.refused(address, nowMs, /*judged=*/true);
    return false;
}

const Text& controlPageAnswer(FullRequestState& state, Text titleHtml) {
    if (state.pageAnswer.empty() || titleHtml != state.pageTitleHtml) {
        state.pageAnswer = composeAnswer({buildControlPage(titleHtml)});
        state.pageTitleHtml = std::move(titleHtml);
    }
    return state.pageAnswer;
}

}  // namespace

void fullRequestHandler(const ConnectionOperations& server, const FullEditionOperations& edition,
                        FullRequestState& state) {
    const Text client = server.getCurrentClient();
    const std::optional<std::string_view> whole = state.gathering.add(client, server.getReceivedData());
    for (const Text& dropped : state.gathering.takeDropped()) server.disconnectClient(dropped);
    if (!whole) return;  // the rest is still on its way

    const FullJudgement judgement = judgeFullRequest(textView(*whole), state.password);
    switch (judgement.outcome) {
        case FullOutcome::PlayCommand: {
            const auto& keys = judgement.command->keys;
            edition.synthesizeChord(keys[0], keys[1], keys[2]);
            edition.answerAfterPause(client);
            break;
        }
        case FullOutcome::ShutdownPress:
            if (shutdownAccepted(judgement, state, client, edition.nowMs())) {
                // The browser has its answer before the PC begins to shut down.
                answerAndClose(server, client, composeAnswer({ShutdownDonePage}));
                edition.startShutdown();
                edition.requestExit();
            } else {
                answerAndClose(server, client,
                               composeAnswer({WrongPasswordPage, buildControlPage(edition.songTitleHtml())}));
            }
            break;
        case FullOutcome::PageRequest:
            answerAndClose(server, client, controlPageAnswer(state, edition.songTitleHtml()));
            break;
        case FullOutcome::NoAnswer:
            break;  // the connection stays open
    }
}

void answerPressAfterPause(const ConnectionOperations& server, std::string_view client) {
    answerAndClose(server, client, RedirectAnswer);
}

void forgetFullClient(FullRequestState& state, std::string_view client) { state.gathering.forget(client); }
