// The address the window shows: the link 超级链接框1 shows the address a phone
// most likely reaches, its tip lists every address at hand best first, and the
// tray icon's tip names the program, its edition and the shown address. All
// three follow the network: a laptop that joins another Wi-Fi shows its new
// address. The display holds what is shown as data (whether the page is
// served, at which address, or why not); whoever opens the page asks it,
// never a control's text.
//
// A PC with no network (nothing but loopback or link-local addresses) shows
// a line saying so, with a tip that says what to do, instead of an address no
// phone can open.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/request_origin.h"
#include "core/text.h"
#include "win32/network_adapters.h"
#include "win32/scoped.h"
#include "win32/tray_icon.h"

// Whether the system's reports of network changes are asked for. With or
// without them the adapter tables are looked at every RecheckMs (some systems
// take the request and never report); a test turns them off to see that look
// at work alone.
enum class ChangeReports { Asked, NotAsked };

class AddressDisplay {
public:
    // How often the adapter tables are looked at, whatever the change reports
    // say: a network joined, lost or changed shows within two looks.
    static constexpr unsigned RecheckMs = 5000;

    // Lists the adapters and shows the result at once; from then on lists them
    // again, on a pool thread, when the system reports a change of interfaces,
    // addresses or routes, or when recheck() asks once the message loop runs.
    // The link and the tip belong to the window, the tray icon to its owner:
    // each outlives the display. namesChanged hears the PC's names and its
    // network's DNS suffixes at once and whenever a listing changes them.
    // edition: the words that name the program's edition in the tray tip (GBK).
    // namesChanged hears the address shown too, within the names.
    AddressDisplay(HWND window, HWND link, TrayIcon& tray, std::string_view edition,
                   std::function<void(const PcNames&)> namesChanged, ChangeReports reports = ChangeReports::Asked);
    // Stops the change reports, and waits for a listing under way.
    ~AddressDisplay();
    AddressDisplay(const AddressDisplay&) = delete;
    AddressDisplay& operator=(const AddressDisplay&) = delete;

    // Lists again: some systems report no changes, so the window asks when it
    // is shown or activated.
    void recheck();
    // "Tavrelo EDITION http://ADDRESS/" for the address the link shows; while
    // the page is not served, or the PC has no network, the short notice in
    // place of the address.
    Text trayTip() const;
    // Hears what the address line shows, at once and whenever it changes: the
    // address the page is served at, or no address and the notice in its
    // place (the page not served, or no network: then noNetwork).
    using Follower = std::function<void(const std::optional<Text>& address, const Text& notice, bool noNetwork)>;
    void follow(Follower follower);
    // The page is not served (an empty notice: served again). Until then the
    // link shows the short notice and opens nothing, and its tip explains.
    void setNotServed(Text notice, Text explanation);
    bool isServed() const { return notServed_.empty(); }
    // The address that opens the page on this PC, or nothing while the page
    // is not served. Without a network it is the loopback's: the page still
    // opens on the PC itself.
    std::optional<Text> pageAddress() const;
    // The PC offers phones no address: loopback or link-local ones only.
    bool hasNoNetwork() const;

    // A message of the display's own message window; false for any other.
    bool onMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // The work of the pool thread: lists, keeps the result, tells the window thread.
    void listOnPoolThread();

private:
    void onListed();
    void onStartupOver();
    void onRecheckTimer();
    void show(NetworkReading reading);
    void showInWindowAndTray();
    // Looks at the adapter tables every RecheckMs.
    void timeRechecks();
    void tellFollower();

    HWND window_;
    HWND link_;
    TrayIcon& tray_;
    ScopedWindow messages_;  // where the pool thread and the change reports post
    HWND linkTip_ = nullptr;  // an owned window of the main window: destroyed with it
    std::vector<Text> shown_;
    std::function<void(const PcNames&)> namesChanged_;
    Follower follower_;
    PcNames names_;  // with the address shown
    AdapterTables tables_;  // what the last listing rested on
    Text edition_;
    Text notServed_, notServedExplanation_;  // empty while the page is served
    bool rechecking_ = false;  // the recheck timer runs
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
