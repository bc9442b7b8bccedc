// A stand-in for the connection server while a request handler runs: it hands
// the handler the bytes of one arrival and records, in order, what the handler
// does with the connections ("send CLIENT BYTES", "disconnect CLIENT"). The
// handler tests and the fuzz drivers share it; an edition's own doings (a
// chord, a look at the title) go into the same list of steps.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/connections.h"
#include "core/text.h"

struct ConnectionRecorder : Connections {
    std::vector<std::string> steps;
    std::string received;         // the bytes of the current arrival
    Text current;                 // the connection they came on
    bool sendSucceeds = true;
    std::set<std::string> owed;   // kept for their answers: until answered or closed
    // ClientLeave, which the server raises for every connection it closes.
    std::function<void(std::string_view client)> leave;

    Connections& operations() { return *this; }

    std::string_view getReceivedData() const override { return received; }
    Text getCurrentClient() const override { return current; }
    bool sendData(std::string_view client, std::string_view data) override {
        steps.push_back("send " + std::string(client) + " " + std::string(data));
        owed.erase(std::string(client));
        return sendSucceeds;
    }
    void disconnectClient(std::string_view client) override {
        steps.push_back("disconnect " + std::string(client));
        owed.erase(std::string(client));
        if (leave) leave(client);
    }
    void keepForAnswer(std::string_view client) override { owed.insert(std::string(client)); }
    // The peer closes later: ClientLeave comes then, not here.
    void finishClient(std::string_view client) override {
        steps.push_back("finish " + std::string(client));
        owed.erase(std::string(client));
    }
};
