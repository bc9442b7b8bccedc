// One running copy of each program per user session: a second start of the
// same program brings the first one's window forward and ends, instead of
// showing a second window that cannot serve (port 80 is the first one's).
#pragma once

#include <windows.h>

#include <optional>

#include "win32/main_window_messages.h"
#include "win32/scoped.h"

// Holds the program's name for this copy while the returned handle lives;
// nothing when another copy holds it.
std::optional<ScopedHandle> claimProgramName(const wchar_t* programName);

// Whether a copy of that program runs for this user now.
bool isProgramRunning(const wchar_t* programName);

// Marks the window as the program's main window, where a later copy finds it;
// the mark goes before the window does.
void markMainWindow(HWND window, const wchar_t* programName);
void unmarkMainWindow(HWND window, const wchar_t* programName);

// Asks the running copy to bring its window forward, and lets it take the
// foreground. Waits a moment for its window while that copy is still starting.
void bringRunningCopyForward(const wchar_t* programName);
