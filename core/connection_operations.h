// What a request handler may do with the connection server during DataArrival.
// The Win32 server fills this in; tests fill it with recorders.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/text.h"

struct ConnectionOperations {
    // The bytes of the current arrival; the view is valid until the event ends.
    std::function<std::string_view()> getReceivedData;
    std::function<Text()> getCurrentClient;
    std::function<bool(std::string_view client, std::string_view data)> sendData;
    std::function<void(std::string_view client)> disconnectClient;
    // The program owes the connection an answer that waits (a press's, a
    // shutdown's): room for new connections is never made from it. The mark
    // goes when the connection is answered or closed.
    std::function<void(std::string_view client)> keepForAnswer;
    // The answer sent is all the connection gets, though its peer may still be
    // sending (a request refused for its size): the connection stops sending,
    // so the peer sees the answer end, whatever else comes is read and dropped
    // (a close with bytes unread would reset the connection under the answer),
    // and it closes once the peer closes, or a moment later. ClientLeave comes then.
    std::function<void(std::string_view client)> finishClient;
};

struct PlayerCommand;
// Plays a press of the row to the player: its chord, or its media key
// (press_way.h). At once, or, while other requests wait to be read, once
// they have been: reading a request takes far less than playing keys, so a
// burst of presses never keeps a page waiting. Presses play in the order
// they came, none is dropped. beforeKeys and afterKeys, where given, run
// right before the press's keys go and right after (a press whose answer
// waits for the song reads the title before, and its bound counts from after).
struct AroundKeys {
    std::function<void()> before, after;
};
using PressPlayer = std::function<void(const PlayerCommand& row, AroundKeys around)>;
