#include "win32/connection_server.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

#include "win32/failure_trace.h"
#include "win32/gbk_wide.h"
#include "win32/message_window.h"
#include "win32/scoped.h"

namespace {

constexpr UINT DrainMessage = WM_APP + 2;  // run notifications deferred during an event
// Each connection (and each start of listening) is registered for its socket
// notifications with a message number of its own from this range, taken in
// turn. A notification still queued for a closed connection carries that
// connection's number: should the system hand the same socket handle to a
// new connection, the stale notification does not match the new entry and
// acts on nothing.
constexpr UINT FirstSocketMessage = WM_APP + 0x100;
constexpr UINT LastSocketMessage = 0xBFFF;
constexpr int MostAcceptsAfterMakingRoom = 4;
constexpr UINT_PTR IdleTimer = 1;
constexpr UINT_PTR AcceptRetryTimer = 2;
constexpr UINT_PTR ListenRetryTimer = 3;
constexpr wchar_t NotificationClass[] = L"HotkeyRelayConnectionServer";

ConnectionServer::ListenFailure failureOf(int error) {
    switch (error) {
        case 0: return ConnectionServer::ListenFailure::None;
        case WSAEADDRINUSE: return ConnectionServer::ListenFailure::PortInUse;
        case WSAEACCES: return ConnectionServer::ListenFailure::NoPermission;
    }
    return ConnectionServer::ListenFailure::Other;
}

std::uint64_t nowMs() { return GetTickCount64(); }

}  // namespace

ConnectionServer::ConnectionServer(int port, ConnectionLimits limits, SocketCalls calls)
    : port_(std::max(port, 1)),
      limits_(limits),
      calls_(calls),
      messageInUse_(LastSocketMessage - FirstSocketMessage + 1, false),
      readBuffer_(MaxArrivalBytes) {
    notificationWindow_ = createMessageWindow(NotificationClass, this);
    if (!notificationWindow_) {
        // Traced where it failed. No notification could come: the sockets layer is not started.
        listenFailure_ = ListenFailure::NoNotificationWindow;
        listenError_ = static_cast<int>(GetLastError());
        return;
    }
    WSADATA data;
    const int startError = calls_.WSAStartup(MAKEWORD(1, 1), &data);
    socketsStarted_ = startError == 0;
    if (!socketsStarted_) {
        traceFailedCall(L"WSAStartup", L"1.1", static_cast<unsigned long>(startError));
        listenFailure_ = ListenFailure::SocketsUnavailable;
        listenError_ = startError;
    }
    startListening();
}

ConnectionServer::~ConnectionServer() {
    // Every socket before the sockets layer goes; the window, with its timers, last.
    for (const auto& client : clients_.takeAll()) calls_.closesocket(client.socket);
    closeListener();
    if (socketsStarted_) calls_.WSACleanup();
    forgetMessageWindowOwner(notificationWindow_);
}

bool ConnectionServer::isListening() const { return static_cast<bool>(listener_); }

bool ConnectionServer::notificationsWaiting() const {
    MSG waiting;
    return !deferred_.empty() || PeekMessageW(&waiting, notificationWindow_.get(), FirstSocketMessage, LastSocketMessage,
                                              PM_NOREMOVE | PM_NOYIELD);
}

void ConnectionServer::setPort(int port) {
    port = std::max(port, 1);
    if (port == port_) return;
    port_ = port;
    startListening();
}

void ConnectionServer::startListening(bool retry) {
    if (!socketsStarted_) return;
    KillTimer(notificationWindow_.get(), ListenRetryTimer);
    closeListener();
    SocketCalls::Owned listener(calls_, calls_.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<u_short>(port_));
    const unsigned message = nextConnectionMessage();
    const wchar_t* failedCall = nullptr;
    if (!listener) failedCall = L"socket";
    else if (calls_.bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        failedCall = L"bind";
    else if (calls_.listen(listener.get(), SOMAXCONN) != 0) failedCall = L"listen";
    else if (calls_.WSAAsyncSelect(listener.get(), notificationWindow_.get(), message, FD_ACCEPT) != 0)
        failedCall = L"WSAAsyncSelect";
    if (failedCall) {
        const int error = WSAGetLastError();
        // Tried again every few seconds: a port that stays taken is said once.
        if (!retry || error != listenError_)
            traceFailedCall(failedCall, L"TCP port " + std::to_wstring(port_), static_cast<unsigned long>(error));
        listenError_ = error;
        listenFailure_ = failureOf(listenError_);
        retryListeningLater();
        return;
    }
    listener_ = std::move(listener);
    listenerMessage_ = message;
    messageInUse_[message - FirstSocketMessage] = true;
    listenError_ = 0;
    listenFailure_ = ListenFailure::None;
}

void ConnectionServer::retryListeningLater() {
    SetTimer(notificationWindow_.get(), ListenRetryTimer, limits_.listenRetryMs, nullptr);
}

void ConnectionServer::closeListener() {
    if (!listener_) return;
    listener_.reset();
    messageInUse_[listenerMessage_ - FirstSocketMessage] = false;
}

unsigned ConnectionServer::nextConnectionMessage() {
    // Taken in turn, so a number comes round again only after thousands of
    // connections; one still in use is skipped.
    const unsigned count = LastSocketMessage - FirstSocketMessage + 1;
    for (unsigned tries = 0; tries < count; ++tries) {
        lastMessage_ = (lastMessage_ + 1) % count;
        if (!messageInUse_[lastMessage_]) return FirstSocketMessage + lastMessage_;
    }
    return FirstSocketMessage + lastMessage_;  // unreachable: far more numbers than connections
}

void ConnectionServer::onNotificationMessage(unsigned message, std::uintptr_t socket, long eventAndError) {
    // Keep arrival order: anything that comes while an event runs (say, inside a
    // message box's own loop), or before earlier deferred ones were handled,
    // waits its turn, so that events never nest.
    const Notification notification{message, socket, eventAndError};
    if (raising_ == 0 && deferred_.empty()) {
        handle(notification);  // the usual road: nothing waits before it
    } else {
        deferred_.push_back(notification);
        if (raising_ == 0) onDrainDeferred();
    }
    if (raising_ == 0 && events_) events_->notificationHandled();
}

void ConnectionServer::onDrainDeferred() {
    while (raising_ == 0 && !deferred_.empty()) {
        const Notification next = deferred_.front();
        deferred_.pop_front();
        handle(next);
    }
}

void ConnectionServer::handle(const Notification& notification) {
    WORD event = WSAGETSELECTEVENT(notification.eventAndError);
    const WORD error = WSAGETSELECTERROR(notification.eventAndError);
    if (notification.socket == listener_.get() && notification.message == listenerMessage_) {
        if (event == FD_ACCEPT) acceptConnection();
        return;
    }
    const ClientTable::Client* client = clients_.findBySocket(notification.socket);
    if (!client || client->message != notification.message) return;  // meant for a connection now gone
    if (event == FD_READ && error != 0) {
        // The connection failed (reset, or its network went): it ends as at
        // the peer's close, which reads what the peer left first.
        traceFailedCall(L"FD_READ", wideFromGbk(client->address), error);
        event = FD_CLOSE;
    }
    if (client->finishingSinceMs) {
        if (event == FD_READ) dropArrival(notification.socket);
        if (event == FD_CLOSE) closeConnection(notification.socket);
        return;
    }
    if (event == FD_READ) readArrival(notification.socket);
    if (event == FD_CLOSE) readUntilClosed(notification.socket, error);
}

bool ConnectionServer::onMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (message >= FirstSocketMessage && message <= LastSocketMessage) {
        onNotificationMessage(message, wParam, static_cast<long>(lParam));
        return true;
    }
    if (message == DrainMessage) {
        onDrainDeferred();
        return true;
    }
    if (message == WM_TIMER) {
        onTimer(wParam);
        return true;
    }
    return false;
}

void ConnectionServer::onTimer(std::uintptr_t timer) {
    if (timer == AcceptRetryTimer) {
        KillTimer(notificationWindow_.get(), AcceptRetryTimer);
        if (listener_) onNotificationMessage(listenerMessage_, listener_.get(), FD_ACCEPT);
    } else if (timer == IdleTimer && raising_ == 0) {
        closeIdleConnections();
    } else if (timer == ListenRetryTimer) {
        startListening(/*retry=*/true);
        if (listener_ && events_) events_->listeningChanged();
    }
}

void ConnectionServer::acceptConnection() {
    // At the limit with every connection open owed an answer, the newcomer
    // waits in the system's queue until an answer frees a place (closing
    // one accepts again), rather than be turned away: answers come within
    // seconds, and a burst of presses loses none.
    while (clients_.size() >= limits_.maxConnections) {
        if (makeRoom()) continue;
        acceptPaused_ = true;
        return;
    }
    sockaddr_in peer{};
    SocketCalls::Owned connection;
    // The system may run out of sockets before the program's limit: then one
    // connection makes room and accepting goes on at once, so that what waits
    // behind a flood (a phone's page request) is reached. Accepting again is
    // also what lets the system notify again: without it the server would
    // stay deaf after a flood.
    for (int tries = 0; !connection; ++tries) {
        int length = sizeof peer;
        const SOCKET accepted = calls_.accept(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length);
        connection = SocketCalls::Owned(calls_, accepted);
        if (connection) break;
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) return;
        // Out of sockets shows as WSAEMFILE or WSAENOBUFS, and under Wine as
        // WSAEINVAL: anything but a peer that gave up waiting counts.
        const bool outOfSockets = error != WSAECONNRESET && error != WSAEINTR;
        if (outOfSockets && tries < MostAcceptsAfterMakingRoom && makeRoom()) continue;
        // Nothing to close, or not for want of sockets: a moment later.
        if (outOfSockets) traceFailedCall(L"accept", L"TCP port " + std::to_wstring(port_), static_cast<unsigned long>(error));
        SetTimer(notificationWindow_.get(), AcceptRetryTimer, limits_.acceptRetryMs, nullptr);
        return;
    }
    const unsigned message = nextConnectionMessage();
    Text address = clientAddress(ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port));
    if (calls_.WSAAsyncSelect(connection.get(), notificationWindow_.get(), message, FD_READ | FD_CLOSE) != 0) {
        const int error = WSAGetLastError();  // before the address's conversion may set another
        traceFailedCall(L"WSAAsyncSelect", wideFromGbk(address), static_cast<unsigned long>(error));
        return;  // the connection closes unheard
    }
    clients_.add(connection.release(), address, message, nowMs());
    messageInUse_[message - FirstSocketMessage] = true;
    armIdleCheck();
    raise(Event::ClientEnter, std::move(address));
}

bool ConnectionServer::makeRoom() {
    // The connection that ClientTable::toMakeRoom names goes. Under a flood
    // a connection's read notification can come hundreds of accepts after the
    // connection itself: one whose bytes wait unread is not idle, so what
    // waits is read (and its request answered) before a connection is closed
    // for idleness. A few such reads at the most: then the one idle the
    // longest goes all the same.
    constexpr int MostReadsFirst = 8;
    const std::size_t before = clients_.size();
    for (int reads = 0; reads < MostReadsFirst && clients_.size() == before; ++reads) {
        const ClientTable::Client* idle = clients_.toMakeRoom(nowMs(), limits_.freshMs);
        if (!idle || !readArrival(idle->socket)) break;
    }
    if (clients_.size() < before) return true;
    const ClientTable::Client* idle = clients_.toMakeRoom(nowMs(), limits_.freshMs);
    if (!idle) return false;
    closeConnection(idle->socket);
    return true;
}

bool ConnectionServer::readArrival(std::uintptr_t socket) {
    if (clients_.findBySocket(socket)->finishingSinceMs) {
        dropArrival(socket);
        return false;
    }
    // One read of what is waiting, never more than one arrival's worth: what
    // stays behind makes the system notify again.
    const int got = calls_.recv(socket, readBuffer_.data(), static_cast<int>(readBuffer_.size()), 0);
    if (got <= 0) return false;  // nothing after all, or the close that is notified next
    clients_.touch(socket, nowMs());
    receivedData_ = std::string_view(readBuffer_.data(), static_cast<std::size_t>(got));
    raise(Event::DataArrival, clients_.findBySocket(socket)->address);
    return true;
}

void ConnectionServer::dropArrival(std::uintptr_t socket) {
    // As much as one arrival: what stays behind makes the system notify again.
    calls_.recv(socket, readBuffer_.data(), static_cast<int>(readBuffer_.size()), 0);
}

void ConnectionServer::readUntilClosed(std::uintptr_t socket, int closeError) {
    // A browser may send a request and close at once (it cancels the navigation
    // of an earlier tap): what it sent before closing is still its request.
    const unsigned message = clients_.findBySocket(socket)->message;
    for (;;) {
        const int got = calls_.recv(socket, readBuffer_.data(), static_cast<int>(readBuffer_.size()), 0);
        if (got == 0) break;
        if (got < 0) {
            if (WSAGetLastError() == WSAEWOULDBLOCK && closeError == 0) return;  // not closed after all
            break;
        }
        receivedData_ = std::string_view(readBuffer_.data(), static_cast<std::size_t>(got));
        raise(Event::DataArrival, clients_.findBySocket(socket)->address);
        const ClientTable::Client* still = clients_.findBySocket(socket);
        if (!still || still->message != message) return;  // the handler closed it
    }
    closeConnection(socket);
}

void ConnectionServer::closeConnection(std::uintptr_t socket) {
    std::optional<ClientTable::Client> client = clients_.remove(socket);
    if (!client) return;
    messageInUse_[client->message - FirstSocketMessage] = false;
    // The default close: what sendData handed over is still delivered, and the
    // connection's notifications end with it.
    calls_.closesocket(socket);
    if (acceptPaused_ && listener_) {  // a place for the connection that waits in the system's queue
        acceptPaused_ = false;
        PostMessageW(notificationWindow_.get(), listenerMessage_, listener_.get(), FD_ACCEPT);
    }
    raise(Event::ClientLeave, std::move(client->address));
}

void ConnectionServer::closeIdleConnections() {
    const std::uint64_t now = nowMs();
    while (const ClientTable::Client* finished = clients_.finishedLongEnough(now, limits_.lingerMs))
        closeConnection(finished->socket);
    for (const ClientTable::Client* idle = clients_.idleLongest();
         idle && now - idle->lastActivityMs >= limits_.idleMs; idle = clients_.idleLongest())
        closeConnection(idle->socket);
    if (clients_.size() == 0) {
        KillTimer(notificationWindow_.get(), IdleTimer);
        idleCheckArmed_ = false;
    }
}

void ConnectionServer::armIdleCheck() {
    if (idleCheckArmed_) return;
    // Looked at a few times per idle period: a connection goes at most an
    // eighth of the period late.
    const auto interval = static_cast<UINT>(std::clamp<std::uint64_t>(limits_.idleMs / 8, 10, 1000));
    idleCheckArmed_ = SetTimer(notificationWindow_.get(), IdleTimer, interval, nullptr) != 0;
}

bool ConnectionServer::sendData(std::string_view client, std::string_view data, int waitSeconds) {
    const ClientTable::Client* target = clients_.findByAddress(client);
    if (!target) return false;
    if (data.empty()) return true;
    const SOCKET socket = target->socket;
    clients_.setOwed(socket, false);  // answered, whatever comes of the send
    if (waitSeconds >= 0) {
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socket, &writable);
        timeval timeout{waitSeconds, 0};
        if (calls_.select(0, nullptr, &writable, nullptr, &timeout) != 1) return false;
    }
    while (!data.empty()) {
        const int length = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
        const int sent = calls_.send(socket, data.data(), length, 0);
        if (sent <= 0) return false;  // a full send buffer too: never wait here
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void ConnectionServer::keepForAnswer(std::string_view client) {
    if (const ClientTable::Client* target = clients_.findByAddress(client)) clients_.setOwed(target->socket, true);
}

void ConnectionServer::finishClient(std::string_view client) {
    const ClientTable::Client* target = clients_.findByAddress(client);
    if (!target) return;
    // Closed with bytes unread, a connection is reset, and a peer may lose
    // the answer it has not read yet: the peer is told the answer has ended,
    // and its socket is closed once it has closed its side.
    if (calls_.shutdown(target->socket, SD_SEND) != 0) {
        const int error = WSAGetLastError();  // before the address's conversion may set another
        traceFailedCall(L"shutdown", wideFromGbk(Text(client)), static_cast<unsigned long>(error));
        closeConnection(target->socket);
        return;
    }
    clients_.setFinishing(target->socket, nowMs());
    armIdleCheck();
}

void ConnectionServer::disconnectClient(std::string_view client) {
    if (const ClientTable::Client* target = clients_.findByAddress(client)) closeConnection(target->socket);
}

void ConnectionServer::raise(Event event, Text client) {
    ++raising_;
    currentClient_ = std::move(client);
    if (events_) {
        switch (event) {
            case Event::DataArrival: events_->dataArrival(); break;
            case Event::ClientEnter: events_->clientEnter(); break;
            case Event::ClientLeave: events_->clientLeave(); break;
        }
    }
    // Also after a ClientLeave nested in a handler's disconnect: the current
    // client is empty for the rest of that handler's event.
    currentClient_.clear();
    if (event == Event::DataArrival) receivedData_ = {};
    --raising_;
    if (raising_ == 0 && !deferred_.empty()) PostMessageW(notificationWindow_.get(), DrainMessage, 0, 0);
}
