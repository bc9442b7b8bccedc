// The command line that opens the address with the registered web-page program.
#include <gtest/gtest.h>

#include "core/web_page_command.h"

namespace {

// `registered` is the program's command as stored; `expected` is the line once the address is in
// it.
struct CommandCase {
    const char* what;
    std::wstring registered;
    std::wstring expected;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.what; }

class CommandLineForAddress : public ::testing::TestWithParam<CommandCase> {};

// The address is the same for every case, so only the registered command varies.
TEST_P(CommandLineForAddress, PutsTheAddressWhereTheRegisteredCommandAsks) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(commandLineForAddress(c.registered, L"http://192.168.1.23"), c.expected);
}

// Each `%1` is replaced where it stands, any quotes around it kept. With no `%1`, the address is
// appended after a space, past any closing quote or trailing arguments.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CommandLineForAddress,
    ::testing::Values(
        CommandCase{"quoted placeholder keeps its quotes", LR"("C:\Web\browser.exe" -- "%1")",
                    LR"("C:\Web\browser.exe" -- "http://192.168.1.23")"},
        CommandCase{"bare placeholder", LR"(C:\Web\browser.exe %1)", LR"(C:\Web\browser.exe http://192.168.1.23)"},
        CommandCase{"placeholder before further arguments", LR"("C:\Web\browser.exe" "%1" --new-window)",
                    LR"("C:\Web\browser.exe" "http://192.168.1.23" --new-window)"},
        CommandCase{"no placeholder: the address follows, the closing quote kept", LR"("C:\Program Files\Web\browser.exe")",
                    LR"("C:\Program Files\Web\browser.exe" http://192.168.1.23)"},
        CommandCase{"no placeholder, unquoted program", LR"(C:\Web\browser.exe -nohome)",
                    LR"(C:\Web\browser.exe -nohome http://192.168.1.23)"},
        CommandCase{"every placeholder", LR"(browser.exe %1 --referrer=%1)",
                    LR"(browser.exe http://192.168.1.23 --referrer=http://192.168.1.23)"}));

}  // namespace
