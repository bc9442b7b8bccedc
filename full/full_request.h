// How the full edition judges a request: a press of a player button, a press
// of the shutdown button, a page request, or nothing it answers.
//
// The control page's form posts its fields run_s (the pressed button's label)
// and psw_s (the typed password). A press and a shutdown are read from those
// fields of a POST's body only: an address, a Referer or any other header line
// never presses anything.
#pragma once

#include <string_view>

#include "core/player_commands.h"
#include "core/request_origin.h"

// The shutdown button's label "关机" as a browser posts it.
inline constexpr std::string_view ShutdownToken = "%B9%D8%BB%FA";

// The password the window starts with, and that its hint names.
inline constexpr std::string_view DefaultShutdownPassword = "7395";

// WrongHost: the request's Host does not name this PC, and it is judged no
// further.
enum class FullOutcome { WrongHost, PlayCommand, ShutdownPress, PageRequest, NoAnswer };

struct FullJudgement {
    FullOutcome outcome;
    const PlayerCommand* command = nullptr;  // PlayCommand
    bool passwordMatches = false;            // ShutdownPress
    bool crossSite = false;                  // PlayCommand, ShutdownPress: sent by a page of another site
};

// password: the shutdown password as the window holds it (GBK); an empty one
// asks for none. pc: the names this PC answers to.
FullJudgement judgeFullRequest(const RequestView& request, std::string_view password, const PcNames& pc);
