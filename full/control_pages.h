// The full edition's documents: the control page around the song title, and
// the two alert pages of the shutdown button. GBK.
#pragma once

#include <string_view>

#include "core/text.h"

extern const std::string_view ControlPageHead;
extern const std::string_view ControlPageTail;
// Alerts about a shutdown press: the shutdown has started; the password was
// wrong; too many tries (from this address, or from all of them together)
// were refused within the last minute, so nothing was judged; a page of
// another site sent the press; the shutdown command could not be started.
extern const std::string_view ShutdownDonePage;
extern const std::string_view WrongPasswordPage;
extern const std::string_view TooManyTriesPage;
extern const std::string_view AnotherSitePage;
extern const std::string_view ShutdownFailedPage;

// The control page with the song title, already made safe for the page.
Text buildControlPage(std::string_view titleHtml);
