// The TCP server of the main window: listens for browsers, and turns network
// activity into DataArrival, ClientEnter and ClientLeave, raised on the window
// thread one at a time. It knows nothing of HTTP: handlers get the raw bytes
// and the sender's address, and whatever they send goes out unchanged.
//
// Every resource a peer can make it hold has a bound: the number of open
// connections, the time a connection may stay idle, the bytes of one event.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "core/client_table.h"
#include "core/connections.h"
#include "core/text.h"
#include "win32/scoped.h"
#include "win32/socket_calls.h"

struct ConnectionLimits {
    // A remote control needs a handful. When one more arrives at the limit,
    // the connection idle the longest among those of the hosts that hold the
    // most makes room (ClientTable::toMakeRoom): a flood from one machine
    // makes room out of its own connections, and a fresh page request is
    // answered. One whose bytes wait unread is read first, not taken for idle.
    std::size_t maxConnections = 256;
    // A connection that sends nothing for this long is closed.
    std::uint64_t idleMs = 30'000;
    // After a failed accept (out of sockets or memory), the next try.
    unsigned acceptRetryMs = 250;
    // A connection this young that has sent nothing yet is about to send its
    // request: it makes room only when no other can.
    std::uint64_t freshMs = 5'000;
    // While the port cannot be listened on (another program holds it), the next try.
    unsigned listenRetryMs = 3'000;
    // A finished connection (finishClient) whose peer has not closed it by
    // then is closed all the same: the answer has reached the peer long since.
    std::uint64_t lingerMs = 2'000;
};

// What the server tells of the network, on the window thread, one event at a
// time: the window's frame hears it (tests too).
class ConnectionEvents {
public:
    virtual void dataArrival() {}
    virtual void clientEnter() {}
    virtual void clientLeave() {}
    // Listening started or stopped: isListening() says which.
    virtual void listeningChanged() {}
    // A socket notification has been handled, and every event it raised
    // has returned. What is due on time is looked at here as well as on
    // its timer: the system makes WM_TIMER only while the queue holds
    // nothing else, and a steady stream of notifications would hold it back.
    virtual void notificationHandled() {}

protected:
    ~ConnectionEvents() = default;
};

class ConnectionServer : public Connections {
public:
    // NoNotificationWindow: the window that brings the sockets' notifications
    // could not be made, so the sockets layer was not started either.
    enum class ListenFailure { None, NoNotificationWindow, SocketsUnavailable, PortInUse, NoPermission, Other };

    static constexpr int DefaultPort = 19730;
    // Most bytes one DataArrival carries; the rest follows in later events.
    static constexpr std::size_t MaxArrivalBytes = 64 * 1024;

    // Starts the sockets layer and listens on the port; while it cannot (the
    // port is another program's), it tries again every listenRetryMs. Must be
    // created on the thread whose message loop is to deliver the events. Every
    // sockets call goes through calls, the system's own unless a test says otherwise.
    explicit ConnectionServer(int port = DefaultPort, ConnectionLimits limits = ConnectionLimits(),
                              SocketCalls calls = SocketCalls());
    // Closes every connection without ClientLeave, then the listener.
    ~ConnectionServer();
    ConnectionServer(const ConnectionServer&) = delete;
    ConnectionServer& operator=(const ConnectionServer&) = delete;

    // Who hears the events; it outlives the server, or is taken back with nullptr.
    void setEvents(ConnectionEvents* events) { events_ = events; }

    // The bytes of the DataArrival being raised (empty at any other time);
    // valid until that event ends.
    std::string_view getReceivedData() const override { return receivedData_; }
    Text getCurrentClient() const override { return currentClient_; }
    // True when every byte was handed to the system. It never blocks: a full
    // send buffer fails the send.
    bool sendData(std::string_view client, std::string_view data) override { return sendData(client, data, -1); }
    // The same, waiting at most that many seconds for room to send (negative: no wait).
    bool sendData(std::string_view client, std::string_view data, int waitSeconds);
    // Closes the connection and raises ClientLeave for it before returning.
    void disconnectClient(std::string_view client) override;
    // The answer sent is all the connection gets, though its peer may still be
    // sending: the sending side shuts (the peer sees the answer end), what
    // comes is read and dropped, never raised, and the connection closes
    // (ClientLeave) once the peer closes, or after lingerMs.
    void finishClient(std::string_view client) override;
    // The program owes the connection an answer that waits: it never makes
    // room for a new one. Answering it (sendData) or closing it ends that.
    void keepForAnswer(std::string_view client) override;

    int port() const { return port_; }
    // Values below 1 are stored as 1; a new value re-listens, open connections stay.
    void setPort(int port);
    bool isListening() const;
    // Socket notifications wait to be handled: requests to read, connections to accept.
    bool notificationsWaiting() const;
    // Why the last start of listening failed, and the system's error code for
    // it: GetLastError's for the window, a Windows Sockets one for the rest.
    ListenFailure listenFailure() const { return listenFailure_; }
    int listenError() const { return listenError_; }
    std::size_t connectionCount() const { return clients_.size(); }
    // The entry of an open connection (its socket and notification message),
    // or nullptr: lets a test play the system's notifications in an order of
    // its own. Valid until the next event.
    const ClientTable::Client* connectionOf(std::string_view client) const { return clients_.findByAddress(client); }

    // A message of the notification window: a socket's event, the deferred
    // ones' turn, a timer. False for any other.
    bool onMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // A socket's event as the system posts it (a test may play one itself).
    void onNotificationMessage(unsigned message, std::uintptr_t socket, long eventAndError);

private:
    enum class Event { DataArrival, ClientEnter, ClientLeave };
    struct Notification {
        unsigned message;
        std::uintptr_t socket;
        long eventAndError;
    };

    void onTimer(std::uintptr_t timer);
    void onDrainDeferred();
    // retry: the timer tries again after a failure.
    void startListening(bool retry = false);
    void retryListeningLater();
    void closeListener();
    void handle(const Notification& notification);
    void acceptConnection();
    // Whether bytes were read (and raised as DataArrival).
    bool readArrival(std::uintptr_t socket);
    // A finishing connection's bytes: read and dropped.
    void dropArrival(std::uintptr_t socket);
    // Closes one connection to make room for another; false when every one
    // open is owed an answer.
    bool makeRoom();
    void readUntilClosed(std::uintptr_t socket, int closeError);
    void closeConnection(std::uintptr_t socket);
    void closeIdleConnections();
    void armIdleCheck();
    unsigned nextConnectionMessage();
    void raise(Event event, Text client);

    ConnectionEvents* events_ = nullptr;
    int port_;
    ConnectionLimits limits_;
    SocketCalls calls_;  // before every socket it closes
    bool socketsStarted_ = false;
    ListenFailure listenFailure_ = ListenFailure::None;
    int listenError_ = 0;
    ScopedWindow notificationWindow_;
    SocketCalls::Owned listener_;
    unsigned listenerMessage_ = 0;
    ClientTable clients_;
    unsigned lastMessage_ = 0;
    std::vector<bool> messageInUse_;
    bool idleCheckArmed_ = false;
    bool acceptPaused_ = false;  // a connection waits to be accepted until one closes
    std::vector<char> readBuffer_;
    std::string_view receivedData_;
    Text currentClient_;
    // Notifications that arrived while a handler ran (say, inside a message box's
    // own loop) wait here, so that events never nest except ClientLeave inside
    // disconnectClient.
    int raising_ = 0;
    std::deque<Notification> deferred_;
};
