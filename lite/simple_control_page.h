// The one page of the simple edition: six submit buttons in a get form.
#pragma once

#include <string_view>

// GBK, sent byte for byte after the answer header.
extern const std::string_view SimpleControlPage;

// The whole answer to a press that names no page it was sent from (neither
// Origin nor Referer): presses are made on the page. A page of another site
// that hides where it comes from looks just like this, so nothing plays; the
// answer says so and links back to the page, and tells the owner of a browser
// set to send no Referer why the page's own buttons do nothing there.
extern const std::string_view PressWithoutPageAnswer;
