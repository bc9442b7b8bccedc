// The main window's own message, timer and hot-key numbers, in one place so
// that no two of its parts share one: what its parts and other copies of the
// program post to it, the timers they set on it, and the hot keys they
// register for it.
#pragma once

#include <windows.h>

// Messages to the main window.
constexpr UINT ListenFailedMessage = WM_APP + 3;    // the port could not be listened on at start
constexpr UINT ExitRequestMessage = WM_APP + 4;     // wParam: the exit code (requestExit)
constexpr UINT BringForwardMessage = WM_APP + 5;    // from another copy just started: show yourself
constexpr UINT TrayCallbackMessage = WM_APP + 100;  // the tray icon's mouse and key events

// Timers on the main window.
constexpr UINT_PTR EditionTimer = 1;         // the edition's one timer (EditionFrame::setTimer)
constexpr UINT_PTR TrayRetryTimer = 0x7E00;  // tries a refused tray icon again
constexpr UINT_PTR PressWaysTimer = 0x7E01;  // looks again at which programs hold the chords

// Hot keys of the main window.
constexpr int ChordLookHotKey = 1;  // a chord, for the moment of asking whether a program holds it
