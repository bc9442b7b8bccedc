#include "full/full_request_handler.h"

#include <algorithm>

#include "core/answer.h"
#include "core/client_table.h"
#include "full/control_pages.h"

namespace {

void answerAndClose(const ConnectionOperations& server, std::string_view client, std::string_view answer) {
    server.sendData(client, answer);
    server.disconnectClient(client);
}

// Refused unjudged: a page of another site, or an address (or all of them)
// that has guessed too often; otherwise the password decides. The alert that
// refuses it says which; nothing when the shutdown is accepted.
std::optional<std::string_view> refusalOfShutdown(const FullJudgement& judgement, FullRequestState& state,
                                                 std::string_view client, std::uint64_t nowMs) {
    if (judgement.crossSite) return AnotherSitePage;
    const std::string_view address = hostOfClient(client);
    if (!state.throttle.mayJudge(address, nowMs)) {
        state.throttle.refused(address, nowMs, /*judged=*/false);
        return TooManyTriesPage;
    }
    if (judgement.passwordMatches) return std::nullopt;
    state.throttle.refused(address, nowMs, /*judged=*/true);
    return WrongPasswordPage;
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

    const RequestView request = readRequest(*whole);
    const FullJudgement judgement = judgeFullRequest(request, state.password, state.pc);
    // An icon is asked for with a GET or HEAD, never with a press (a POST).
    const bool refused = judgement.outcome == FullOutcome::WrongHost || judgement.outcome == FullOutcome::Malformed;
    if (!refused && answerSiteIconRequest(server, client, request, state.icons)) return;
    switch (judgement.outcome) {
        case FullOutcome::WrongHost:
            answerAndClose(server, client, ForbiddenAnswer);
            break;
        case FullOutcome::Malformed:
            answerAndClose(server, client, BadRequestAnswer);
            break;
        case FullOutcome::PlayCommand: {
            if (judgement.crossSite) {  // another site's page presses nothing
                answerAndClose(server, client, controlPageAnswer(state, edition.songTitleHtml()));
                break;
            }
            const auto& keys = judgement.command->keys;
            edition.synthesizeChord(keys[0], keys[1], keys[2]);
            state.waitingAnswers.push_back({client, edition.nowMs() + PauseAfterChordMs});
            break;
        }
        case FullOutcome::ShutdownPress: {
            const std::optional<std::string_view> refusal = refusalOfShutdown(judgement, state, client, edition.nowMs());
            // The answer waits for the command's end, so that it can say whether the PC shuts down.
            if (!refusal && edition.startShutdown()) {
                state.waitingShutdowns.push_back({client, edition.nowMs() + ShutdownAnswerWaitMs});
                break;
            }
            answerAndClose(server, client,
                           composeAnswer({refusal.value_or(ShutdownFailedPage), buildControlPage(edition.songTitleHtml())}));
            break;
        }
        case FullOutcome::PageRequest:
            answerAndClose(server, client, controlPageAnswer(state, edition.songTitleHtml()));
            break;
        case FullOutcome::NoAnswer:
            break;  // the connection stays open
    }
}

std::optional<std::uint64_t> nextAnswerDueMs(const FullRequestState& state) {
    std::optional<std::uint64_t> due;
    // Each queue waits the same for all it holds: its first is its next due.
    for (const auto* waiting : {&state.waitingAnswers, &state.waitingShutdowns})
        if (!waiting->empty()) due = std::min(due.value_or(waiting->front().dueMs), waiting->front().dueMs);
    return due;
}

void answerPressesDue(const ConnectionOperations& server, FullRequestState& state, std::uint64_t nowMs) {
    auto& waiting = state.waitingAnswers;
    while (!waiting.empty() && waiting.front().dueMs <= nowMs) {
        // Out of the queue first: closing the connection forgets the client.
        const Text client = std::move(waiting.front().client);
        waiting.pop_front();
        answerAndClose(server, client, RedirectAnswer);
    }
}

void answerShutdownsOverdue(const ConnectionOperations& server, const FullEditionOperations& edition,
                            FullRequestState& state, std::uint64_t nowMs) {
    auto& waiting = state.waitingShutdowns;
    if (waiting.empty() || waiting.front().dueMs > nowMs) return;
    const Text answer = composeAnswer({ShutdownUnknownPage, buildControlPage(edition.songTitleHtml())});
    while (!waiting.empty() && waiting.front().dueMs <= nowMs) {
        const Text client = std::move(waiting.front().client);
        waiting.pop_front();
        answerAndClose(server, client, answer);
    }
}

void shutdownCommandEnded(const ConnectionOperations& server, const FullEditionOperations& edition,
                          FullRequestState& state, std::uint32_t exitCode) {
    auto& waiting = state.waitingShutdowns;
    if (waiting.empty()) return;
    const Text answer = exitCode == 0 ? composeAnswer({ShutdownDonePage})
                                      : composeAnswer({shutdownCommandFailedPage(exitCode),
                                                       buildControlPage(edition.songTitleHtml())});
    while (!waiting.empty()) {
        const Text client = std::move(waiting.front().client);
        waiting.pop_front();
        answerAndClose(server, client, answer);
    }
}

void forgetFullClient(FullRequestState& state, std::string_view client) {
    state.gathering.forget(client);
    for (auto* waiting : {&state.waitingAnswers, &state.waitingShutdowns})
        waiting->erase(std::remove_if(waiting->begin(), waiting->end(),
                                      [client](const FullRequestState::WaitingAnswer& answer) { return answer.client == client; }),
                       waiting->end());
}
