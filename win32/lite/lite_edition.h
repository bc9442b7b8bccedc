// The simple edition's window handlers and what it keeps on its window.
#pragma once

#include <memory>

#include "lite/simple_request_handler.h"
#include "win32/window_layout.h"

namespace lite {

struct LiteEdition : EditionState {
    LiteEdition();
    SimpleRequestState requests;  // requests still arriving, per connection
};

std::unique_ptr<EditionState> makeLiteEdition(MainWindow& window);
void answerBrowser(MainWindow& window);         // DataArrival of 服务器1
void forgetLeavingBrowser(MainWindow& window);  // ClientLeave of 服务器1
void takePcNames(MainWindow& window, const PcNames& names);  // the names a request's Host may give

}  // namespace lite
