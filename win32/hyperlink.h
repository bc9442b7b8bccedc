// The address link: shows its web address, opens it when clicked, and shows
// by its colour whether the pointer is over it and whether the last click
// opened the address. Its window text is the web address, or a notice that
// stands in its place (when there is no page to open); it draws in the font
// WM_SETFONT gives it.
#pragma once

struct HWND__;

// The window class name of the link control, registered on first use;
// nullptr when the system refused it.
const wchar_t* hyperlinkClass();

// Whether the link's text is a notice instead of a web address: a notice is
// drawn in red and opens nothing when clicked.
void setLinkShowsNotice(HWND__* link, bool notice);
