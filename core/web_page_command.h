// The command line that opens an address with the program registered for web
// pages, made from the command the system holds for that file class, such as
// "C:\Browser\browser.exe" -- "%1".
#pragma once

#include <string>
#include <string_view>

// Each %1 of the registered command becomes the address, inside whatever
// quotes the command puts around it; a command without %1 gets the address
// after it, past one space.
std::wstring commandLineForAddress(std::wstring_view registered, std::wstring_view address);
