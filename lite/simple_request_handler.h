// How the simple edition answers: once a request's header block has arrived,
// the page goes out (for a press, a redirect to the page), the connection
// closes, and only then does the press play. A request whose Host does not
// name this PC gets a refusal; a press plays only when it names the page it
// was sent from, and that page is this PC's.
#pragma once

#include <string_view>

#include "core/connections.h"
#include "core/player.h"
#include "core/player_commands.h"
#include "core/request_intake.h"
#include "core/request_origin.h"

// The row a request presses, or nullptr. Only the request line counts: the
// method word may stand anywhere in it, in any case, and so must the token,
// because browsers repeat the previous press's address in header lines such
// as Referer.
const PlayerCommand* findSimpleCommand(const RequestView& request);

// What a whole request gets: a refusal (its Host does not name this PC, or it
// is a press that names no page it came from), the page, or a press of that
// row. A press sent by a page of another site gets the page and plays nothing.
enum class SimpleRefusal { None, AnotherHost, PressWithoutPage };
struct SimpleJudgement {
    SimpleRefusal refusal;
    const PlayerCommand* pressed;
};
SimpleJudgement judgeSimpleRequest(const RequestView& request, const PcNames& pc);

// DataArrival: takes the arrival in, and answers a whole request, closes, then
// plays the pressed row. A request for this PC that presses nothing gets the
// icon it asks for, else the page. The simple edition keeps nothing of its own.
void simpleRequestHandler(Connections& server, Player& player, RequestIntake& intake);
