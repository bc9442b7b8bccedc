// What a request handler may do with the connection server during its events:
// the Win32 server is one, and tests record what a handler does with theirs.
#pragma once

#include <string_view>

#include "core/text.h"

class Connections {
public:
    // The bytes of the current arrival; the view is valid until the event ends.
    virtual std::string_view getReceivedData() const = 0;
    virtual Text getCurrentClient() const = 0;
    // True when every byte was handed to the system.
    virtual bool sendData(std::string_view client, std::string_view data) = 0;
    // Closes the connection; ClientLeave is raised for it before this returns.
    virtual void disconnectClient(std::string_view client) = 0;
    // The program owes the connection an answer that waits (a press's, a
    // shutdown's): room for new connections is never made from it. The mark
    // goes when the connection is answered or closed.
    virtual void keepForAnswer(std::string_view client) = 0;
    // The answer sent is all the connection gets, though its peer may still be
    // sending (a request refused for its size): the connection stops sending,
    // so the peer sees the answer end, whatever else comes is read and dropped
    // (a close with bytes unread would reset the connection under the answer),
    // and it closes once the peer closes, or a moment later. ClientLeave comes then.
    virtual void finishClient(std::string_view client) = 0;

protected:
    ~Connections() = default;
};
