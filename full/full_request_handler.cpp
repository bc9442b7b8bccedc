#include "full/full_request_handler.h"

#include <algorithm>
#include <vector>

#include "core/answer.h"
#include "core/client_table.h"
#include "core/request_intake.h"
#include "full/control_pages.h"

namespace {

void answerAndClose(Connections& server, std::string_view client, std::string_view answer) {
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

// Answers the waiting connections at the front of the queue while they are
// due, oldest first. Each leaves the queue before it is closed: closing a
// connection forgets its client.
template <typename Queue, typename IsDue>
void answerFrontWhileDue(Connections& server, Queue& waiting, std::string_view answer, IsDue isDue) {
    while (!waiting.empty() && isDue(waiting.front())) {
        const Text client = std::move(waiting.front().client);
        waiting.pop_front();
        answerAndClose(server, client, answer);
    }
}

// The page shows an empty title line for a window that is not there.
Text pageTitleHtml(FullEditionPc& pc) { return pc.songTitleHtml().value_or(Text()); }

const Text& controlPageAnswer(FullRequestState& state, Text titleHtml) {
    if (state.pageAnswer.empty() || titleHtml != state.pageTitleHtml) {
        state.pageAnswer = composeAnswer({buildControlPage(titleHtml)});
        state.pageTitleHtml = std::move(titleHtml);
    }
    return state.pageAnswer;
}

// The answer to a press is due once the title shows the player's move: a
// change to a non-empty title (a player may empty it while it loads the next
// song), the window gone, or the press's bound come; never before its keys went.
bool pressAnswerDue(const FullRequestState::WaitingPress& press, const std::optional<Text>& title, std::uint64_t nowMs) {
    if (!press.dueMs) return false;
    return !title || nowMs >= *press.dueMs || (!title->empty() && *title != press.titleBefore);
}

bool anyPressTimed(const FullRequestState& state) {
    return std::any_of(state.waitingPresses.begin(), state.waitingPresses.end(),
                       [](const auto& press) { return press.dueMs.has_value(); });
}

auto waitingPress(FullRequestState& state, std::uint64_t number) {
    return std::find_if(state.waitingPresses.begin(), state.waitingPresses.end(),
                        [number](const auto& press) { return press.press == number; });
}

// The press's keys are about to go: the title as it is now is what the
// player's move is to change. With no window picked, or the picked one
// gone, there is nothing to wait for: the browser is sent on first, and asks
// for the page while the press plays. A press whose browser has gone
// meanwhile plays all the same.
void readTitleBeforeKeys(Connections& server, FullEditionPc& pc, FullRequestState& state, std::uint64_t number) {
    const auto press = waitingPress(state, number);
    if (press == state.waitingPresses.end()) return;
    std::optional<Text> title = pc.songTitleHtml();
    if (title) {
        press->titleBefore = std::move(*title);
        return;
    }
    const Text client = std::move(press->client);
    state.waitingPresses.erase(press);
    answerAndClose(server, client, RedirectAnswer);
}

// The keys have gone: the press's bound counts from now.
void startWaiting(FullEditionPc& pc, FullRequestState& state, std::uint64_t number, int boundMs) {
    const auto press = waitingPress(state, number);
    if (press == state.waitingPresses.end()) return;
    const std::uint64_t now = pc.nowMs();
    if (!anyPressTimed(state)) state.nextTitleLookMs = now + TitleLookIntervalMs;
    press->dueMs = now + static_cast<std::uint64_t>(boundMs);
}

}  // namespace

void fullRequestHandler(Connections& server, FullEditionPc& pc, RequestIntake& intake, FullRequestState& state) {
    const Text client = server.getCurrentClient();
    const std::optional<std::string_view> whole = takeWholeRequest(server, intake, client);
    if (!whole) return;  // the rest is still on its way, refused, or after the one request

    const RequestView request = readRequest(*whole);
    const FullJudgement judgement = judgeFullRequest(request, state.password, intake.pc);
    // An icon is asked for with a GET or HEAD, never with a press (a POST).
    if (judgement.outcome != FullOutcome::WrongHost && answerSiteIconRequest(server, client, request, intake.icons))
        return;
    switch (judgement.outcome) {
        case FullOutcome::WrongHost:
            answerAndClose(server, client, forbiddenAnswer(intake.pc));
            break;
        case FullOutcome::PlayCommand: {
            if (judgement.crossSite) {  // another site's page presses nothing
                answerAndClose(server, client, controlPageAnswer(state, pageTitleHtml(pc)));
                break;
            }
            const int boundMs = judgement.command->titleWaitMs;
            if (boundMs == 0) {
                // The title stays as it is: the browser is sent on first, so it
                // asks for the page while the press plays.
                answerAndClose(server, client, RedirectAnswer);
                pc.playPress(*judgement.command, {});
                break;
            }
            const std::uint64_t press = ++state.pressesTaken;
            state.waitingPresses.push_back({client, press, std::nullopt, {}});
            server.keepForAnswer(client);
            pc.playPress(*judgement.command,
                         {[&server, &pc, &state, press] { readTitleBeforeKeys(server, pc, state, press); },
                          [&pc, &state, press, boundMs] { startWaiting(pc, state, press, boundMs); }});
            break;
        }
        case FullOutcome::ShutdownPress: {
            const std::optional<std::string_view> refusal = refusalOfShutdown(judgement, state, client, pc.nowMs());
            // The answer waits for the command's end, so that it can say whether the PC shuts down.
            if (!refusal && pc.startShutdown()) {
                state.waitingShutdowns.push_back({client, pc.nowMs() + ShutdownAnswerWaitMs});
                server.keepForAnswer(client);
                break;
            }
            answerAndClose(server, client,
                           composeAnswer({refusal.value_or(ShutdownFailedPage), buildControlPage(pageTitleHtml(pc))}));
            break;
        }
        case FullOutcome::PageRequest:
            answerAndClose(server, client, controlPageAnswer(state, pageTitleHtml(pc)));
            break;
        case FullOutcome::NoAnswer:
            break;  // the connection stays open; whatever else it sends is dropped
    }
}

std::optional<std::uint64_t> answerWaiting(Connections& server, FullEditionPc& pc, FullRequestState& state,
                                           std::uint64_t nowMs) {
    const std::optional<std::uint64_t> due = nextAnswerDueMs(state);
    if (!due || *due > nowMs) return due;
    answerPressesDue(server, pc, state, nowMs);
    answerShutdownsOverdue(server, pc, state, nowMs);
    return nextAnswerDueMs(state);
}

std::optional<std::uint64_t> nextAnswerDueMs(const FullRequestState& state) {
    std::optional<std::uint64_t> due;
    const auto earliest = [&due](std::uint64_t ms) { due = std::min(due.value_or(ms), ms); };
    if (anyPressTimed(state)) earliest(state.nextTitleLookMs);
    for (const auto& press : state.waitingPresses)
        if (press.dueMs) earliest(*press.dueMs);
    // Every shutdown waits as long: the first is the next due.
    if (!state.waitingShutdowns.empty()) earliest(state.waitingShutdowns.front().dueMs);
    return due;
}

void answerPressesDue(Connections& server, FullEditionPc& pc, FullRequestState& state, std::uint64_t nowMs) {
    auto& waiting = state.waitingPresses;
    if (!anyPressTimed(state)) return;
    const std::optional<Text> title = pc.songTitleHtml();
    std::vector<Text> due;
    // Out of the queue first, in arrival order: closing a connection forgets its client.
    for (auto press = waiting.begin(); press != waiting.end();) {
        if (pressAnswerDue(*press, title, nowMs)) {
            due.push_back(std::move(press->client));
            press = waiting.erase(press);
        } else {
            ++press;
        }
    }
    state.nextTitleLookMs = nowMs + TitleLookIntervalMs;
    for (const Text& client : due) answerAndClose(server, client, RedirectAnswer);
}

void answerShutdownsOverdue(Connections& server, FullEditionPc& pc, FullRequestState& state, std::uint64_t nowMs) {
    auto& waiting = state.waitingShutdowns;
    if (waiting.empty() || waiting.front().dueMs > nowMs) return;
    const Text answer = composeAnswer({ShutdownUnknownPage, buildControlPage(pageTitleHtml(pc))});
    answerFrontWhileDue(server, waiting, answer, [nowMs](const auto& shutdown) { return shutdown.dueMs <= nowMs; });
}

void shutdownCommandEnded(Connections& server, FullEditionPc& pc, FullRequestState& state, std::uint32_t exitCode) {
    auto& waiting = state.waitingShutdowns;
    if (waiting.empty()) return;
    const Text answer = exitCode == 0 ? composeAnswer({ShutdownDonePage})
                                      : composeAnswer({shutdownCommandFailedPage(exitCode),
                                                       buildControlPage(pageTitleHtml(pc))});
    answerFrontWhileDue(server, waiting, answer, [](const auto&) { return true; });
}

void forgetFullClient(FullRequestState& state, std::string_view client) {
    const auto ofClient = [client](const auto& waiting) { return waiting.client == client; };
    const auto forget = [&ofClient](auto& queue) {
        queue.erase(std::remove_if(queue.begin(), queue.end(), ofClient), queue.end());
    };
    forget(state.waitingPresses);
    forget(state.waitingShutdowns);
}
