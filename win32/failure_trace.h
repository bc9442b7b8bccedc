// Where a system call fails and the program carries on without it (it cannot
// listen, open the browser, start a command, show the tray icon...), a line
// that says so where a developer looks: the debug output, which debuggers
// and debug-output viewers show (under Wine, its seh channel: WINEDEBUG=warn+seh).
#pragma once

#include <string_view>

// "<program>: <call>(<argument>) failed: <error> <the system's text for it>".
// error is a system or Windows Sockets error code (GetLastError,
// WSAGetLastError) or an HRESULT. Called on failure only, once for each.
void traceFailedCall(std::wstring_view call, std::wstring_view argument, unsigned long error);
