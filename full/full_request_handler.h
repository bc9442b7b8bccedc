// The full edition's answers to browsers.
//
// A request is judged once whole. A press plays at once. Its answer
// (a redirect to the page, which then shows the song title as it stands) goes
// as soon as the page can show what the press did: at once for a press that
// leaves the title as it is (the volume, "like") or when no window is picked;
// after a press that moves to another song, once the picked window's title has
// changed to a non-empty one, or at the latest after the press's bound. Such an
// answer waits in the state without holding up anything meanwhile: the window
// answers what is due with answerWaiting whenever it says to look again,
// which is every TitleLookIntervalMs while a press waits. A page request gets the
// control page with the song title; a shutdown press, its alert; a request for
// one of the site's icons, the icon. A request whose Host does not name this
// PC gets a refusal, and a press sent by a page of another site only the page.
//
// An accepted shutdown starts the system's shutdown command, and its answer
// waits, like a press's, until the command has ended (shutdownCommandEnded),
// so that the phone hears whether the PC is shutting down; past
// ShutdownAnswerWaitMs it hears that the command started and no more.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "core/connections.h"
#include "core/player.h"
#include "core/request_intake.h"
#include "full/full_request.h"
#include "full/shutdown_throttle.h"

// How often the title is looked at while a press's answer waits for it.
constexpr int TitleLookIntervalMs = 10;
// The longest a shutdown's answer waits for the command's end.
constexpr int ShutdownAnswerWaitMs = 5000;

// What the handler needs of the full edition's window and of the PC, beside
// the press's keys: the window implements it, tests record it.
class FullEditionPc : public Player {
public:
    // The picked window's title, ready for the page; empty when the window has
    // no title, nothing when no window is picked or the picked one has gone.
    virtual std::optional<Text> songTitleHtml() = 0;
    virtual std::uint64_t nowMs() = 0;  // a steady clock
    // Starts the system's shutdown command (or finds the one started before
    // still running); false when it could not be started. Its end is told
    // with shutdownCommandEnded; the program ends once it ended with success.
    virtual bool startShutdown() = 0;

protected:
    ~FullEditionPc() = default;
};

// What the full edition keeps between events, beside what both editions keep
// to take requests in (RequestIntake).
struct FullRequestState {
    Text password{DefaultShutdownPassword};  // the shutdown password box, as typed
    ShutdownThrottle throttle;
    // The last page answer and the title it shows: while the song stays the
    // same, a page request is answered without composing the page again.
    Text pageTitleHtml;
    Text pageAnswer;
    // The presses whose answers wait for the song title to change, in the
    // order they came. A press's wait starts when its keys go (they may wait
    // behind other requests to be read): from then on, dueMs is when waiting
    // gives up, and titleBefore the title as it was before the keys went.
    struct WaitingPress {
        Text client;
        std::uint64_t press;                  // its number, as the player is told of it
        std::optional<std::uint64_t> dueMs;   // nothing until its keys go
        Text titleBefore;
    };
    std::deque<WaitingPress> waitingPresses;
    std::uint64_t pressesTaken = 0;
    std::uint64_t nextTitleLookMs = 0;  // while a press waits
    // The accepted shutdowns whose answers wait for the command's end, oldest
    // first; dueMs is when waiting gives up.
    struct WaitingShutdown {
        Text client;
        std::uint64_t dueMs;
    };
    std::deque<WaitingShutdown> waitingShutdowns;
};

// DataArrival: takes the arrival in, and answers a whole request. server and
// pc are the window's: a press's keys may go after the event, and its wait
// then starts with them.
void fullRequestHandler(Connections& server, FullEditionPc& pc, RequestIntake& intake, FullRequestState& state);
// Answers every waiting answer that is due by nowMs (answerPressesDue,
// answerShutdownsOverdue), and says when to look again (nextAnswerDueMs):
// what the window does after each event and when its timer runs out.
std::optional<std::uint64_t> answerWaiting(Connections& server, FullEditionPc& pc, FullRequestState& state,
                                           std::uint64_t nowMs);
// When the waiting answers are to be looked at next: the next look at the
// title while a press waits, or the first shutdown's longest wait; nothing
// while none waits.
std::optional<std::uint64_t> nextAnswerDueMs(const FullRequestState& state);
// Looks at the title once, and answers each waiting press, oldest first, that
// has seen it change to a non-empty one, or whose bound has come by nowMs, or
// whose window has gone: its browser is sent on to the page, and its
// connection closed.
void answerPressesDue(Connections& server, FullEditionPc& pc, FullRequestState& state, std::uint64_t nowMs);
// Each shutdown whose answer has waited its longest by nowMs hears that the
// command has started and its result is not known yet, then the page.
void answerShutdownsOverdue(Connections& server, FullEditionPc& pc, FullRequestState& state, std::uint64_t nowMs);
// The shutdown command has ended: every shutdown still waiting hears how,
// exit code 0 the done page, any other an alert naming the code and the page
// (the PC stays on; the phone can try again).
void shutdownCommandEnded(Connections& server, FullEditionPc& pc, FullRequestState& state, std::uint32_t exitCode);
// ClientLeave: the connection's waiting answer (a press's or a shutdown's)
// goes with it: a browser that has gone (it cancelled the navigation for a
// newer tap) has no one to answer, and its address may name a later connection.
void forgetFullClient(FullRequestState& state, std::string_view client);
