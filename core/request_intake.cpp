/*
 * The first step of each arrival: the bytes go to the gathering, and every connection it dropped
 * is disconnected, which can be clients other than this one. A refused request gets its refusal
 * and is finished; a whole one is returned for judging.
 */
#include "core/request_intake.h"

#include "core/answer.h"

std::optional<std::string_view> takeWholeRequest(Connections& server, RequestIntake& intake, const Text& client) {
    RequestGathering& gathering = intake.gathering;
    const GatheredRequest gathered = gathering.add(client, server.getReceivedData());
    for (const Text& dropped : gathering.takeDropped()) server.disconnectClient(dropped);
    switch (gathered.state) {
        case GatheredRequest::State::Waiting: return std::nullopt;
        case GatheredRequest::State::Refused:
            server.sendData(client, refusalOf(gathered.fault));
            // The connection is finished after the refusal is sent, since any more bytes from it
            // would never be read.
            server.finishClient(client);
            return std::nullopt;
        case GatheredRequest::State::Whole: return gathered.request;
    }
    return std::nullopt;
}
