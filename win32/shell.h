// Opening an address in the PC's browser. The shell may start a program and
// talk to it before it returns, and the window thread never waits on another
// program: the opening happens on a pool thread.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Opens the URL with the shell; what came of it is not looked at.
void openUrl(std::string_view url);

// Opens the bare address with the shell or, when the shell cannot, with the
// program registered for web pages; then posts `message` to `reply` with
// wParam 1 when one of them opened it, else 0.
void openAddress(std::wstring address, HWND reply, UINT message);
