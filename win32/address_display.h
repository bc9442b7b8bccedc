// The address the window shows: the link 超级链接框1 shows the address a phone
// most likely reaches, its tip lists every address at hand best first, and the
// tray icon's tip names the program and the shown address. All three follow
// the network: a laptop that joins another Wi-Fi shows its new address.
#pragma once

#include "core/text.h"

struct MainWindow;

// Lists the adapters, shows the result, and from then on lists them again, on
// a pool thread, when the system reports a change of interfaces, addresses or
// routes, and whenever the window is shown or activated (some systems report
// no changes). Stops when the window is destroyed.
void showReachableAddresses(MainWindow& window);

// "Tavrelo http://ADDRESS/" for the address the link shows.
Text trayTip(const MainWindow& window);
