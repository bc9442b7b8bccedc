// The window classes of the program's own windows, registered where each is
// first made. A class the system refuses is traced and gives no name, so that
// the window needing it is not made (and says so) instead of failing later
// without a word.
#pragma once

#include <windows.h>

enum class ClassLook {
    Plain,   // no cursor and no background of its own: the window sets or draws them
    Dialog,  // the arrow and the dialog face colour, as the main window and the QR window
};

// The class's name once it is registered (now, or before by this program);
// nullptr when the system refused it. extraBytes: the window's own bytes (GetWindowLongPtr).
const wchar_t* registerWindowClass(const wchar_t* name, WNDPROC procedure, ClassLook look, int extraBytes = 0);
