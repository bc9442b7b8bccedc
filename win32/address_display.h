// The address the window shows: the link 超级链接框1 shows the address a phone
// most likely reaches, its tip lists every address at hand best first, and the
// tray icon's tip names the program and the shown address. All three follow
// the network: a laptop that joins another Wi-Fi shows its new address.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "core/request_origin.h"
#include "core/text.h"
#include "win32/network_adapters.h"
#include "win32/scoped.h"
#include "win32/tray_icon.h"

class AddressDisplay {
public:
    // Lists the adapters and shows the result at once; from then on lists them
    // again, on a pool thread, when the system reports a change of interfaces,
    // addresses or routes, or when recheck() asks once the message loop runs.
    // The link and the tip belong to the window, the tray icon to its owner:
    // each outlives the display. namesChanged hears the PC's names and its
    // network's DNS suffixes at once and whenever a listing changes them.
    AddressDisplay(HWND window, HWND link, TrayIcon& tray, std::function<void(const PcNames&)> namesChanged);
    // Stops the change reports, and waits for a listing under way.
    ~AddressDisplay();
    AddressDisplay(const AddressDisplay&) = delete;
    AddressDisplay& operator=(const AddressDisplay&) = delete;

    // Lists again: some systems report no changes, so the window asks when it
    // is shown or activated.
    void recheck();
    // "Tavrelo http://ADDRESS/" for the address the link shows, or while the
    // page is not served, "Tavrelo " and why.
    Text trayTip() const;
    // Hears what the address line shows, at once and whenever it changes: the
    // address the page is served at, or no address and the notice in its place.
    using Follower = std::function<void(const std::optional<Text>& address, const Text& notice)>;
    void follow(Follower follower);
    // The page is not served (an empty notice: served again). Until then the
    // link shows the short notice and opens nothing, and its tip explains.
    void setNotServed(Text notice, Text explanation);

    // For the window procedure of the display's own message window.
    void onListed();
    void onStartupOver();
    // The work of the pool thread: lists, keeps the result, tells the window thread.
    void listOnPoolThread();

private:
    void show(NetworkReading reading);
    void showInWindowAndTray();
    void tellFollower();

    HWND window_;
    HWND link_;
    TrayIcon& tray_;
    ScopedWindow messages_;  // where the pool thread and the change reports post
    HWND linkTip_ = nullptr;  // an owned window of the main window: destroyed with it
    std::vector<Text> shown_;
    std::function<void(const PcNames&)> namesChanged_;
    Follower follower_;
    PcNames names_;
    Text notServed_, notServedExplanation_;  // empty while the page is served
    bool startingUp_ = false;  // from the listing at creation until the message loop runs

    // One listing at a time runs on a pool thread; a change reported while it
    // runs asks for one more. The pool thread fills listed_ and then posts to
    // messages_; the window thread reads it only after that message.
    PTP_WORK listing_ = nullptr;
    bool listingRuns_ = false;
    bool listAgain_ = false;
    NetworkReading listed_;
    std::atomic<bool> listedReady_{false};
    HANDLE interfaceChanges_ = nullptr, addressChanges_ = nullptr, routeChanges_ = nullptr;
};
