// How both editions take in a connection's one request, the first step of
// every DataArrival: the arrival joins what the connection has sent so far;
// a request refused whole (bytes no browser sends, or too large for the
// bounds) gets its refusal here and its connection is finished; a whole one
// goes on to the edition's judge. Whatever a connection sends after its
// request is never judged.
#pragma once

#include <optional>
#include <string_view>

#include "core/connection_operations.h"
#include "core/request_gathering.h"
#include "core/text.h"

// The client's request once it has come whole, valid until the gathering's
// next call; nothing while more is to come, and for everything after.
std::optional<std::string_view> takeWholeRequest(const ConnectionOperations& server, RequestGathering& gathering,
                                                 const Text& client);
