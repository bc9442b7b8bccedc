// The simple edition on its window: it keeps nothing of its own beside what
// the frame keeps for both editions, and answers each arrival.
#pragma once

#include "win32/window_layout.h"

struct Edition {
    explicit Edition(EditionFrame frame) : frame(frame) {}
    EditionFrame frame;
};

namespace lite {

EditionPtr makeLiteEdition(EditionFrame frame);
void answerBrowser(Edition& edition);  // DataArrival of 服务器1

}  // namespace lite
