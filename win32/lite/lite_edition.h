// The simple edition's handlers of the server's events and what it keeps on its window.
#pragma once

#include <memory>

#include "lite/simple_request_handler.h"
#include "win32/window_layout.h"

namespace lite {

struct LiteEdition : EditionState {
    explicit LiteEdition(EditionFrame frame);
    EditionFrame frame;
    SimpleRequestState requests;  // requests still arriving, per connection
};

std::unique_ptr<EditionState> makeLiteEdition(EditionFrame frame);
void answerBrowser(LiteEdition& edition);         // DataArrival of 服务器1
void forgetLeavingBrowser(LiteEdition& edition);  // ClientLeave of 服务器1
void takePcNames(LiteEdition& edition, const PcNames& names);  // the names a request's Host may give

}  // namespace lite
