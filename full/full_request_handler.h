// The full edition's answers to browsers.
//
// A request is judged once whole. A press plays its chord at once; its answer
// (a redirect to the page, which then shows the song title as it stands after
// the press) waits in the state until the player has had a moment to act on
// the chord, without holding up anything meanwhile: the window sends it on
// with answerPressesDue once nextAnswerDueMs has come. A page request gets the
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

#include "core/connection_operations.h"
#include "core/request_gathering.h"
#include "core/site_icons.h"
#include "full/full_request.h"
#include "full/shutdown_throttle.h"

// The player gets a moment to act on the chord before the browser asks for the page.
constexpr int PauseAfterChordMs = 300;
// The longest a shutdown's answer waits for the command's end.
constexpr int ShutdownAnswerWaitMs = 5000;

// What the handler needs of the full edition's window and of the PC.
struct FullEditionOperations {
    ChordSynthesizer synthesizeChord;
    std::function<Text()> songTitleHtml;  // the picked window's title, ready for the page
    std::function<std::uint64_t()> nowMs;  // a steady clock
    // Starts the system's shutdown command (or finds the one started before
    // still running); false when it could not be started. Its end is told
    // with shutdownCommandEnded; the program ends once it ended with success.
    std::function<bool()> startShutdown;
};

// What the full edition keeps between events.
struct FullRequestState {
    explicit FullRequestState(BlockSource blocks = heapBlocks(), SiteIconImages iconImages = {})
        : gathering(headerBlockAndBodyEnd, {}, blocks), icons(std::move(iconImages)) {}
    RequestGathering gathering;
    PcNames pc;                              // the names this PC answers to
    SiteIcons icons;
    Text password{DefaultShutdownPassword};  // the shutdown password box, as typed
    ShutdownThrottle throttle;
    // The last page answer and the title it shows: while the song stays the
    // same, a page request is answered without composing the page again.
    Text pageTitleHtml;
    Text pageAnswer;
    // The presses whose answers wait for the end of their pause, in the order
    // they came: the pause is the same for all, so the first is the next due.
    struct WaitingAnswer {
        Text client;
        std::uint64_t dueMs;
    };
    std::deque<WaitingAnswer> waitingAnswers;
    // The accepted shutdowns whose answers wait for the command's end, oldest
    // first; dueMs is when waiting gives up.
    std::deque<WaitingAnswer> waitingShutdowns;
};

// DataArrival.
void fullRequestHandler(const ConnectionOperations& server, const FullEditionOperations& edition,
                        FullRequestState& state);
// When the first waiting answer is due, a press's or a shutdown's; nothing
// while none waits.
std::optional<std::uint64_t> nextAnswerDueMs(const FullRequestState& state);
// Each press whose pause is over by nowMs, oldest first: its browser is sent
// on to the page, and its connection closed.
void answerPressesDue(const ConnectionOperations& server, FullRequestState& state, std::uint64_t nowMs);
// Each shutdown whose answer has waited its longest by nowMs hears that the
// command has started and its result is not known yet, then the page.
void answerShutdownsOverdue(const ConnectionOperations& server, const FullEditionOperations& edition,
                            FullRequestState& state, std::uint64_t nowMs);
// The shutdown command has ended: every shutdown still waiting hears how,
// exit code 0 the done page, any other an alert naming the code and the page
// (the PC stays on; the phone can try again).
void shutdownCommandEnded(const ConnectionOperations& server, const FullEditionOperations& edition,
                          FullRequestState& state, std::uint32_t exitCode);
// ClientLeave: the connection's unfinished request goes with it, and so does
// its waiting answer (a press's or a shutdown's): a browser that has gone (it cancelled the navigation for
// a newer tap) has no one to answer, and its address may name a later connection.
void forgetFullClient(FullRequestState& state, std::string_view client);
