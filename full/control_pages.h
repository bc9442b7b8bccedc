// The full edition's documents: the control page around the song title, and
// the two alert pages of the shutdown button. GBK.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/text.h"

extern const std::string_view ControlPageHead;
extern const std::string_view ControlPageTail;
// Alerts about a shutdown press: the shutdown command has ended with success;
// the password was wrong; too many tries (from this address, or from all of
// them together) were refused within the last minute, so nothing was judged;
// a page of another site sent the press; the shutdown command could not be
// started; it started, but has not ended while the phone waited.
extern const std::string_view ShutdownDonePage;
extern const std::string_view WrongPasswordPage;
extern const std::string_view TooManyTriesPage;
extern const std::string_view AnotherSitePage;
extern const std::string_view ShutdownFailedPage;
extern const std::string_view ShutdownUnknownPage;
// The shutdown command ended with that exit code, not with success.
Text shutdownCommandFailedPage(std::uint32_t exitCode);

// The control page with the song title, already made safe for the page.
Text buildControlPage(std::string_view titleHtml);
