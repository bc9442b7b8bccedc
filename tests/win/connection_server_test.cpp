// The connection server on real sockets over loopback, its events pumped
// through this thread's message queue as in the programs.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "win32/connection_server.h"
#include "win32/gbk_wide.h"
#include "win32/unreachable_notice.h"

namespace {

constexpr int TestPort = 19741;

struct WinsockSession {
    WinsockSession() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockSession() { WSACleanup(); }
};

// A blocking loopback client that owns its socket.
class Client {
public:
    // from: the loopback address the client connects from, as another machine would.
    explicit Client(int port, const char* from = nullptr) : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = inet_addr(from);
            bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(port));
        connected_ = connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        DWORD timeoutMs = 5000;
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    SOCKET handle() const { return socket_; }
    std::string localAddress() const {
        sockaddr_in local{};
        int length = sizeof local;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
        return std::string(inet_ntoa(local.sin_addr)) + ":" + std::to_string(ntohs(local.sin_port));
    }
    void send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const int n = ::send(socket_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
            ASSERT_GT(n, 0);
            sent += static_cast<std::size_t>(n);
        }
    }
    // Everything until the server closes the connection (or the timeout).
    std::string receiveAll() {
        std::string all;
        char buffer[4096];
        for (int n; (n = recv(socket_, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }
    // Whether the server closed the connection with nothing sent (waiting at most the timeout).
    bool closedUnanswered() {
        char byte;
        return recv(socket_, &byte, 1, 0) == 0;
    }
    void close() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

private:
    SOCKET socket_;
    bool connected_ = false;
};

// What this process writes to the debug output while one lives: the system
// hands each line over as an exception, for a debugger to take.
class DebugOutput {
public:
    DebugOutput() : handler_(AddVectoredExceptionHandler(1, take)) { lines_ = &taken_; }
    ~DebugOutput() {
        RemoveVectoredExceptionHandler(handler_);
        lines_ = nullptr;
    }
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;

    // The lines that hold the text.
    std::vector<std::string> linesWith(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& line : taken_)
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

private:
    static LONG CALLBACK take(EXCEPTION_POINTERS* pointers) {
        constexpr DWORD NarrowLine = 0x40010006, WideLine = 0x4001000A;
        const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
        if (!lines_ || (record.ExceptionCode != NarrowLine && record.ExceptionCode != WideLine))
            return EXCEPTION_CONTINUE_SEARCH;
        if (record.ExceptionCode == NarrowLine) {
            lines_->emplace_back(reinterpret_cast<const char*>(record.ExceptionInformation[1]));
        } else {
            const std::wstring_view wide(reinterpret_cast<const wchar_t*>(record.ExceptionInformation[1]));
            lines_->emplace_back(wide.begin(), wide.end());  // the lines looked for are ASCII
        }
        return EXCEPTION_CONTINUE_EXECUTION;  // taken, as a debugger would
    }
    static inline std::vector<std::string>* lines_ = nullptr;
    std::vector<std::string> taken_;
    void* handler_;
};

// The server's events as a test sets them, one function each.
struct EventFunctions : ConnectionEvents {
    std::function<void()> onDataArrival, onClientEnter, onClientLeave, onListeningChanged, onNotificationHandled;
    void dataArrival() override { if (onDataArrival) onDataArrival(); }
    void clientEnter() override { if (onClientEnter) onClientEnter(); }
    void clientLeave() override { if (onClientLeave) onClientLeave(); }
    void listeningChanged() override { if (onListeningChanged) onListeningChanged(); }
    void notificationHandled() override { if (onNotificationHandled) onNotificationHandled(); }
};

struct Recorded {
    std::string event;
    std::string client;
    std::string data;
};

class ConnectionServerTest : public ::testing::Test {
protected:
    explicit ConnectionServerTest(ConnectionLimits limits = ConnectionLimits(), SocketCalls calls = SocketCalls())
        : limits(limits), calls(calls) {}
    WinsockSession winsock;
    ConnectionLimits limits;
    SocketCalls calls;
    EventFunctions handlers;  // they outlive the server
    std::unique_ptr<ConnectionServer> server = std::make_unique<ConnectionServer>(TestPort, limits, calls);
    std::vector<Recorded> events;
    std::function<void()> onData;  // extra work inside DataArrival

    void SetUp() override {
        ASSERT_TRUE(server->isListening());
        handlers.onDataArrival = [this] {
            events.push_back({"data", server->getCurrentClient(), std::string(server->getReceivedData())});
            if (onData) onData();
        };
        handlers.onClientEnter = [this] {
            events.push_back({"enter", server->getCurrentClient(), std::string(server->getReceivedData())});
        };
        handlers.onClientLeave = [this] {
            events.push_back({"leave", server->getCurrentClient(), std::string(server->getReceivedData())});
        };
        server->setEvents(&handlers);
    }

    // Runs the message loop until the condition holds or five seconds pass.
    bool pumpUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(1);
        }
        return true;
    }
    bool pumpUntilEvents(std::size_t count) {
        return pumpUntil([&] { return events.size() >= count; });
    }
    void pumpFor(int milliseconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        pumpUntil([&] { return std::chrono::steady_clock::now() > deadline; });
    }
    std::size_t count(const std::string& event) const {
        std::size_t n = 0;
        for (const auto& e : events) n += e.event == event;
        return n;
    }
    // The first event of a kind for a client, or events.end().
    std::vector<Recorded>::const_iterator find(const std::string& event, const std::string& client) const {
        return std::find_if(events.begin(), events.end(),
                            [&](const Recorded& e) { return e.event == event && e.client == client; });
    }
    // Waits, handling no notification, until the server's end of a connection
    // holds this many unread bytes.
    static bool waitUntilUnread(ClientTable::Socket atServer, std::size_t bytes) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (u_long unread = 0; unread < bytes; Sleep(1)) {
            if (ioctlsocket(atServer, FIONREAD, &unread) != 0 || std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    }
};

TEST_F(ConnectionServerTest, TwoPiecesOfOneRequestAreTwoArrivalsFromOneAddress) {
    Client client(TestPort);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(pumpUntilEvents(1));
    EXPECT_EQ(events[0].event, "enter");
    EXPECT_EQ(events[0].client, client.localAddress());
    EXPECT_EQ(events[0].data, "");  // no received data outside DataArrival

    client.send("POST / HTTP/1.1\r\n");
    ASSERT_TRUE(pumpUntilEvents(2));
    client.send("run_s=x");
    ASSERT_TRUE(pumpUntilEvents(3));
    EXPECT_EQ(events[1].event, "data");
    EXPECT_EQ(events[1].data, "POST / HTTP/1.1\r\n");
    EXPECT_EQ(events[2].data, "run_s=x");
    EXPECT_EQ(events[1].client, client.localAddress());
    EXPECT_EQ(events[2].client, client.localAddress());

    EXPECT_EQ(server->getReceivedData(), "");  // outside any event
    EXPECT_EQ(server->getCurrentClient(), "");
}

TEST_F(ConnectionServerTest, PeerCloseRaisesClientLeaveOnceAndSendsToItFail) {
    Client client(TestPort);
    ASSERT_TRUE(pumpUntilEvents(1));
    const std::string address = client.localAddress();
    client.close();
    ASSERT_TRUE(pumpUntil([&] { return count("leave") == 1; }));
    EXPECT_EQ(events.back().client, address);
    EXPECT_FALSE(server->sendData(address, "too late"));
    pumpFor(200);
    EXPECT_EQ(count("leave"), 1u);
}

TEST_F(ConnectionServerTest, SendGoesOnlyToTheNamedConnectionOfTwoFromOneClient) {
    Client first(TestPort), second(TestPort);
    ASSERT_TRUE(pumpUntilEvents(2));
    ASSERT_NE(events[0].client, events[1].client);
    EXPECT_EQ(events[0].client, first.localAddress());  // acceptance order
    EXPECT_EQ(events[1].client, second.localAddress());

    EXPECT_TRUE(server->sendData(second.localAddress(), "for the second"));
    EXPECT_TRUE(server->sendData(second.localAddress(), ""));  // nothing to send is a success
    EXPECT_FALSE(server->sendData("", "to nobody"));
    EXPECT_FALSE(server->sendData("127.0.0.1:1", "to nobody"));
    server->disconnectClient(second.localAddress());
    server->disconnectClient(first.localAddress());
    EXPECT_EQ(second.receiveAll(), "for the second");
    EXPECT_EQ(first.receiveAll(), "");
}

TEST_F(ConnectionServerTest, DisconnectInsideDataArrivalRaisesANestedLeaveAndEmptiesTheCurrentClient) {
    std::string clientAfterDisconnect = "unset", dataAfterDisconnect;
    onData = [&] {
        server->sendData(server->getCurrentClient(), "answer");
        server->disconnectClient(server->getCurrentClient());
        clientAfterDisconnect = server->getCurrentClient();
        dataAfterDisconnect = std::string(server->getReceivedData());
    };
    Client client(TestPort);
    client.send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(pumpUntil([&] { return count("leave") == 1; }));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].event, "leave");
    EXPECT_EQ(events[2].client, client.localAddress());
    EXPECT_EQ(events[2].data, "GET / HTTP/1.1\r\n\r\n");  // the outer event's bytes
    EXPECT_EQ(clientAfterDisconnect, "");
    EXPECT_EQ(dataAfterDisconnect, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.receiveAll(), "answer");  // handed over before the close: still delivered
    pumpFor(200);
    EXPECT_EQ(count("leave"), 1u);  // the peer's own close finds nothing more
}

TEST_F(ConnectionServerTest, EventsNeverNestWhenAHandlerRunsAMessageLoop) {
    // A handler that shows a message box runs the thread's message loop; other
    // connections' notifications must wait until it returns.
    Client first(TestPort), second(TestPort);
    ASSERT_TRUE(pumpUntilEvents(2));
    int depth = 0, deepest = 0;
    onData = [&] {
        deepest = std::max(deepest, ++depth);
        if (events.back().data == "first") {
            second.send("second");
            pumpFor(300);
        }
        --depth;
    };
    first.send("first");
    ASSERT_TRUE(pumpUntil([&] { return count("data") == 2; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(events[2].data, "first");
    EXPECT_EQ(events[3].data, "second");
    EXPECT_EQ(events[3].client, second.localAddress());
}

TEST_F(ConnectionServerTest, OneArrivalCarriesAtMostItsCapAndNoByteIsLost) {
    Client client(TestPort);
    ASSERT_TRUE(pumpUntilEvents(1));
    std::string flood(200 * 1024, '\0');
    for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<char>('a' + i % 26);
    client.send(flood);
    std::string received;
    ASSERT_TRUE(pumpUntil([&] {
        received.clear();
        for (const auto& e : events)
            if (e.event == "data") received += e.data;
        return received.size() >= flood.size();
    }));
    for (const auto& e : events) EXPECT_LE(e.data.size(), ConnectionServer::MaxArrivalBytes);
    EXPECT_GE(count("data"), 4u);
    EXPECT_EQ(received, flood);
}

TEST_F(ConnectionServerTest, TeardownClosesConnectionsWithoutEvents) {
    Client client(TestPort);
    ASSERT_TRUE(pumpUntilEvents(1));
    server.reset();
    EXPECT_EQ(count("leave"), 0u);
    EXPECT_EQ(client.receiveAll(), "");  // closed from the server's side
}

TEST_F(ConnectionServerTest, PortChangeListensAnewAndKeepsOpenConnections) {
    Client before(TestPort);
    ASSERT_TRUE(pumpUntilEvents(1));
    server->setPort(TestPort + 1);
    EXPECT_EQ(server->port(), TestPort + 1);
    Client after(TestPort + 1);
    ASSERT_TRUE(after.connected());
    ASSERT_TRUE(pumpUntilEvents(2));
    EXPECT_FALSE(Client(TestPort).connected());
    EXPECT_TRUE(server->sendData(before.localAddress(), "still here"));
    server->disconnectClient(before.localAddress());
    EXPECT_EQ(before.receiveAll(), "still here");
}

TEST_F(ConnectionServerTest, AStaleNotificationOfAClosedConnectionNeverActsOnTheNextOne) {
    // While a handler runs, a second browser connects and sends its request,
    // and the first one's peer closes; then the handler closes the first
    // connection itself. The close notification still queued for it names a
    // socket handle that the system may give to the second connection.
    std::unique_ptr<Client> second;
    onData = [&] {
        if (events.back().data != "first") {
            server->sendData(server->getCurrentClient(), "answer to second");
            server->disconnectClient(server->getCurrentClient());
            return;
        }
        second = std::make_unique<Client>(TestPort);
        second->send("second");
        Sleep(200);
        server->disconnectClient(server->getCurrentClient());
    };
    {
        Client first(TestPort);
        ASSERT_TRUE(pumpUntilEvents(1));
        first.send("first");
        while (!second) pumpFor(10);
    }  // the first browser closes its end while the handler still runs
    ASSERT_TRUE(pumpUntil([&] { return count("data") == 2; }));
    EXPECT_EQ(events.back().event, "leave");
    EXPECT_EQ(second->receiveAll(), "answer to second");
}

TEST_F(ConnectionServerTest, WhatAPeerSentBeforeClosingIsDeliveredBeforeItLeaves) {
    {
        Client client(TestPort);
        client.send("GET /sent-and-gone HTTP/1.1\r\n\r\n");
    }  // closed before the server has looked at anything
    ASSERT_TRUE(pumpUntil([&] { return count("leave") == 1; }));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].event, "data");
    EXPECT_EQ(events[1].data, "GET /sent-and-gone HTTP/1.1\r\n\r\n");
    EXPECT_EQ(events[2].event, "leave");
}

TEST_F(ConnectionServerTest, SendWithAWaitWaitsForRoomInTheSendBufferAtMostThatLong) {
    Client client(TestPort);
    ASSERT_TRUE(pumpUntilEvents(1));
    const std::string address = client.localAddress();
    const std::string block(64 * 1024, 'x');
    std::size_t handedOver = 0;
    while (server->sendData(address, block)) handedOver += block.size();  // the reader reads nothing
    EXPECT_GT(handedOver, 0u);

    const DWORD before = GetTickCount();
    EXPECT_FALSE(server->sendData(address, "late", 1));  // no room within a second
    EXPECT_GE(GetTickCount() - before, 900u);

    std::string drained;
    char buffer[65536];
    while (drained.size() < handedOver) {
        const int n = recv(client.handle(), buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        drained.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(server->sendData(address, "now", 5));
    server->disconnectClient(address);
    const std::string all = drained + client.receiveAll();
    ASSERT_GE(all.size(), handedOver + 3);
    EXPECT_EQ(all.substr(all.size() - 3), "now");
}

TEST_F(ConnectionServerTest, ANotificationWithAnotherConnectionsNumberNeverActsOnTheConnectionOfItsSocket) {
    // The system may hand a closed connection's socket handle to the next one
    // while a notification for the old one is still queued: it carries the old
    // connection's message number.
    Client first(TestPort);
    ASSERT_TRUE(pumpUntilEvents(1));
    const unsigned oldMessage = server->connectionOf(first.localAddress())->message;
    server->disconnectClient(first.localAddress());
    Client second(TestPort);
    ASSERT_TRUE(pumpUntil([&] { return count("enter") == 2; }));
    const ClientTable::Client live = *server->connectionOf(second.localAddress());
    ASSERT_NE(live.message, oldMessage);

    const long reset = WSAMAKESELECTREPLY(FD_CLOSE, WSAECONNRESET);
    const std::size_t before = events.size();
    server->onNotificationMessage(oldMessage, live.socket, reset);
    EXPECT_EQ(events.size(), before);
    EXPECT_TRUE(server->sendData(second.localAddress(), "still open"));

    server->onNotificationMessage(live.message, live.socket, reset);
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back().event, "leave");
    EXPECT_EQ(events.back().client, second.localAddress());
}

TEST_F(ConnectionServerTest, ACloseNotificationThatFindsBytesWaitingDeliversThemAllBeforeTheConnectionLeaves) {
    // More than one read's worth, sent and closed at once; the close is
    // handled before any read notification.
    std::string sent(100 * 1024, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
    Client client(TestPort);
    ASSERT_TRUE(pumpUntilEvents(1));
    const std::string address = client.localAddress();
    const ClientTable::Client connection = *server->connectionOf(address);
    client.send(sent);
    client.close();
    ASSERT_TRUE(waitUntilUnread(connection.socket, sent.size()));

    server->onNotificationMessage(connection.message, connection.socket, FD_CLOSE);
    ASSERT_TRUE(pumpUntil([&] { return count("leave") == 1; }));
    std::string delivered;
    for (auto e = events.begin(); e != find("leave", address); ++e)
        if (e->event == "data") delivered += e->data;
    EXPECT_EQ(delivered, sent);
}

TEST_F(ConnectionServerTest, AReadNotificationCarryingAnErrorEndsTheConnectionAfterWhatItLeftAndIsTracedOnce) {
    // The system says the connection failed (reset) on a read notification.
    const std::string request = "GET /then-reset HTTP/1.1\r\n\r\n";
    const struct {
        bool finished;
        std::vector<std::string> raised;
        std::string delivered;
    } cases[] = {
        {false, {"enter", "data", "leave"}, request},
        {true, {"enter", "leave"}, ""},  // its bytes dropped, as every finished connection's
    };
    for (const auto& connectionCase : cases) {
        events.clear();
        DebugOutput debugOutput;
        Client client(TestPort);
        ASSERT_TRUE(pumpUntilEvents(1));
        const std::string address = client.localAddress();
        const ClientTable::Client connection = *server->connectionOf(address);
        client.send(request);
        ASSERT_TRUE(waitUntilUnread(connection.socket, request.size()));
        if (connectionCase.finished) server->finishClient(address);

        const long reset = WSAMAKESELECTREPLY(FD_READ, WSAECONNRESET);
        server->onNotificationMessage(connection.message, connection.socket, reset);
        std::vector<std::string> raised;
        std::string delivered;
        for (const Recorded& e : events) {
            raised.push_back(e.event);
            delivered += e.data;
        }
        EXPECT_EQ(raised, connectionCase.raised);
        EXPECT_EQ(delivered, connectionCase.delivered);
        pumpFor(200);  // the notifications the system queued meanwhile find the connection gone
        EXPECT_EQ(events.size(), connectionCase.raised.size());
        EXPECT_EQ(server->connectionCount(), 0u);
        const std::string said = "FD_READ(" + address + ") failed: " + std::to_string(WSAECONNRESET);
        EXPECT_EQ(debugOutput.linesWith(said).size(), 1u);
    }
}

TEST_F(ConnectionServerTest, EveryNotificationIsFollowedByTheLookAtWhatIsDueOnceItsEventsHaveReturned) {
    // What is due on time is looked at there, since a steady stream of
    // notifications keeps the system from making WM_TIMER.
    int looks = 0;
    bool insideAnEvent = false, lookedInsideAnEvent = false;
    handlers.onClientEnter = [&] { events.push_back({"enter", "", ""}); };
    handlers.onDataArrival = [&] {
        insideAnEvent = true;
        events.push_back({"data", "", ""});
        server->disconnectClient(server->getCurrentClient());  // a nested ClientLeave
        insideAnEvent = false;
    };
    handlers.onClientLeave = [&] { events.push_back({"leave", "", ""}); };
    handlers.onNotificationHandled = [&] {
        ++looks;
        lookedInsideAnEvent |= insideAnEvent;
    };
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<Client>(TestPort));
        clients.back()->send("GET / HTTP/1.0\r\n\r\n");
    }
    ASSERT_TRUE(pumpUntil([&] { return count("leave") == 5; }));
    EXPECT_GE(looks, 10) << "one after each accept and each read";
    EXPECT_FALSE(lookedInsideAnEvent);
}

TEST_F(ConnectionServerTest, AFinishedConnectionGetsItsWholeAnswerAndItsLaterBytesAreNeverRaised) {
    // A request refused for its size: answered and finished while its peer
    // still sends; the answer arrives whole and ends, with no reset.
    onData = [this] {
        const Text client = server->getCurrentClient();
        server->sendData(client, "HTTP/1.0 413 Content Too Large\r\n\r\n");
        server->finishClient(client);
    };
    Client closes(TestPort), lingers(TestPort);
    ASSERT_TRUE(pumpUntilEvents(2));
    closes.send(std::string(40 * 1024, 'x'));
    ASSERT_TRUE(pumpUntil([&] { return count("data") == 1; }));
    closes.send(std::string(60 * 1024, 'y'));  // the rest of its body, after the answer
    EXPECT_EQ(closes.receiveAll(), "HTTP/1.0 413 Content Too Large\r\n\r\n");
    pumpFor(200);
    EXPECT_EQ(count("data"), 1u) << "what came after the answer is dropped unraised";
    EXPECT_EQ(count("leave"), 0u) << "open until its peer closes";
    const std::string closed = closes.localAddress();
    closes.close();
    ASSERT_TRUE(pumpUntil([&] { return count("leave") == 1; }));
    EXPECT_EQ(events.back().client, closed);

    // A peer that never closes: the connection goes after its linger.
    lingers.send("GET /");
    ASSERT_TRUE(pumpUntil([&] { return count("data") == 2; }));
    const auto finished = std::chrono::steady_clock::now();
    lingers.send("more");
    ASSERT_TRUE(pumpUntil([&] { return count("leave") == 2; }));
    EXPECT_GE(std::chrono::steady_clock::now() - finished, std::chrono::milliseconds(limits.lingerMs - 100));
    EXPECT_EQ(count("data"), 2u);
}

// What the server's next sends or reads do, in turn, while any is cued; then the real call.
struct Turn {
    int atMostBytes;  // the real call, for at most this many bytes
    int error;        // or, when set, a failure with this error instead
};
Turn takes(int bytes) { return {bytes, 0}; }
Turn fails(int error) { return {0, error}; }

struct Cues {
    std::deque<Turn> sends, reads;
    int refusedRegistrations = 0;  // connections whose WSAAsyncSelect fails with WSAENOBUFS
};
// The table holds plain functions: their cues are this file's.
Cues cues;

// Whether the real call is to go, with its length cut to the turn's; false
// after a failure has been set.
bool takeTurn(std::deque<Turn>& turns, int& length) {
    if (turns.empty()) return true;
    const Turn turn = turns.front();
    turns.pop_front();
    if (turn.error != 0) {
        WSASetLastError(turn.error);
        return false;
    }
    length = std::min(length, turn.atMostBytes);
    return true;
}

int WSAAPI cuedSend(SOCKET socket, const char* bytes, int length, int flags) {
    return takeTurn(cues.sends, length) ? send(socket, bytes, length, flags) : SOCKET_ERROR;
}

int WSAAPI cuedRecv(SOCKET socket, char* buffer, int length, int flags) {
    return takeTurn(cues.reads, length) ? recv(socket, buffer, length, flags) : SOCKET_ERROR;
}

int WSAAPI cuedAsyncSelect(SOCKET socket, HWND window, u_int message, long events) {
    if ((events & FD_READ) && cues.refusedRegistrations > 0) {
        --cues.refusedRegistrations;
        WSASetLastError(WSAENOBUFS);
        return SOCKET_ERROR;
    }
    return WSAAsyncSelect(socket, window, message, events);
}

// The server's sockets calls fail where a test cues them, as they do only
// under floods on a real network; the rest are the system's.
class CuedCallsTest : public ConnectionServerTest {
protected:
    CuedCallsTest() : ConnectionServerTest(ConnectionLimits(), cuedCalls()) {}
    ~CuedCallsTest() override { cues = Cues(); }

    static SocketCalls cuedCalls() {
        cues = Cues();
        SocketCalls calls;
        calls.send = cuedSend;
        calls.recv = cuedRecv;
        calls.WSAAsyncSelect = cuedAsyncSelect;
        return calls;
    }
};

TEST_F(CuedCallsTest, AConnectionThatCannotBeRegisteredClosesUnheardIsTracedAndTheNextIsAccepted) {
    DebugOutput debugOutput;
    cues.refusedRegistrations = 1;
    Client refused(TestPort);
    const std::string refusedAddress = refused.localAddress();
    ASSERT_TRUE(pumpUntil([] { return cues.refusedRegistrations == 0; }));
    EXPECT_TRUE(refused.closedUnanswered());
    Client next(TestPort);
    ASSERT_TRUE(pumpUntilEvents(1));
    EXPECT_EQ(events[0].event, "enter");
    EXPECT_EQ(events[0].client, next.localAddress());
    EXPECT_EQ(server->connectionCount(), 1u);
    const std::string said = "WSAAsyncSelect(" + refusedAddress + ") failed: " + std::to_string(WSAENOBUFS);
    EXPECT_EQ(debugOutput.linesWith(said).size(), 1u);
}

TEST_F(CuedCallsTest, ASendThatTakesPartOfTheBytesSendsTheRestAtOnceAndSucceedsOnlyWhenAllWent) {
    const std::string answer = "HTTP/1.0 200 OK\r\n\r\npage";
    const struct {
        std::deque<Turn> sends;
        bool handedOver;
        std::string received;
    } cases[] = {
        {{takes(5)}, true, answer},  // the rest goes on the next send
        {{takes(5), fails(WSAEWOULDBLOCK)}, false, answer.substr(0, 5)},  // a full send buffer: never waited for
    };
    for (const auto& sending : cases) {
        Client client(TestPort);
        ASSERT_TRUE(pumpUntil([&] { return server->connectionOf(client.localAddress()) != nullptr; }));
        cues.sends = sending.sends;
        EXPECT_EQ(server->sendData(client.localAddress(), answer), sending.handedOver);
        EXPECT_TRUE(cues.sends.empty());
        server->disconnectClient(client.localAddress());
        EXPECT_EQ(client.receiveAll(), sending.received);
    }
}

TEST_F(CuedCallsTest, AReadThatFailsWhileAClosingConnectionIsReadDeliversWhatCameBeforeAndItLeavesOnce) {
    Client client(TestPort);
    ASSERT_TRUE(pumpUntilEvents(1));
    const std::string address = client.localAddress();
    const ClientTable::Client connection = *server->connectionOf(address);
    const std::string request = "GET /cut-short HTTP/1.1\r\n\r\n";
    client.send(request);
    client.close();
    ASSERT_TRUE(waitUntilUnread(connection.socket, request.size()));

    cues.reads = {takes(8), fails(WSAECONNRESET)};
    server->onNotificationMessage(connection.message, connection.socket, FD_CLOSE);
    pumpFor(200);  // the notifications the system queued meanwhile find the connection gone
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].event, "data");
    EXPECT_EQ(events[1].data, request.substr(0, 8));
    EXPECT_EQ(events[2].event, "leave");
    EXPECT_EQ(events[2].client, address);
}

// Three connections at the most, idle for 400 ms at the most; a connection
// that has sent nothing is not spared for being young unless a test says so.
class ConnectionLimitsTest : public ConnectionServerTest {
protected:
    explicit ConnectionLimitsTest(std::uint64_t freshMs = 0, std::uint64_t idleMs = 400)
        : ConnectionServerTest({3, idleMs, 250, freshMs}) {}
    std::vector<std::string> leaving() const {
        std::vector<std::string> clients;
        for (const auto& e : events)
            if (e.event == "leave") clients.push_back(e.client);
        return clients;
    }
};

class FreshConnectionsTest : public ConnectionLimitsTest {
protected:
    FreshConnectionsTest() : ConnectionLimitsTest(60'000) {}
};

// As ConnectionLimitsTest, with no connection closed for idleness meanwhile.
class OwedAnswersTest : public ConnectionLimitsTest {
protected:
    OwedAnswersTest() : ConnectionLimitsTest(0, 60'000) {}
};

TEST_F(ConnectionLimitsTest, AnIdleConnectionIsClosedAndOneThatSendsIsKept) {
    Client idle(TestPort), talking(TestPort);
    ASSERT_TRUE(pumpUntilEvents(2));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) {
        talking.send("x");
        pumpFor(100);
    }
    EXPECT_EQ(leaving(), std::vector<std::string>{idle.localAddress()});
    EXPECT_EQ(idle.receiveAll(), "");  // closed by the server
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    ASSERT_TRUE(pumpUntil([&] { return count("leave") == 2; }));  // once it stops sending
    EXPECT_EQ(leaving().back(), talking.localAddress());
}

TEST_F(ConnectionLimitsTest, ANewConnectionAtTheLimitTakesTheRoomOfTheOneIdleLongest) {
    Client first(TestPort), second(TestPort), third(TestPort);
    ASSERT_TRUE(pumpUntilEvents(3));
    first.send("still here");
    ASSERT_TRUE(pumpUntilEvents(4));
    Client fourth(TestPort);
    ASSERT_TRUE(pumpUntil([&] { return count("enter") == 4; }));
    EXPECT_EQ(count("leave"), 1u);
    EXPECT_EQ(events[events.size() - 2].event, "leave");
    EXPECT_EQ(events[events.size() - 2].client, second.localAddress());
    EXPECT_EQ(events.back().client, fourth.localAddress());
    EXPECT_EQ(server->connectionCount(), 3u);
    EXPECT_TRUE(server->sendData(first.localAddress(), "kept"));
    EXPECT_FALSE(server->sendData(second.localAddress(), "gone"));
}

// Eight connections at the most: more than a browser keeps to one server.
class EightConnectionsTest : public ConnectionServerTest {
protected:
    EightConnectionsTest() : ConnectionServerTest({8, 30'000, 250, 0}) {}
};

TEST_F(EightConnectionsTest, AFloodFromOneMachineMakesRoomOutOfItsOwnConnections) {
    Client phone(TestPort, "127.0.0.5");
    ASSERT_TRUE(pumpUntilEvents(1));
    std::vector<std::unique_ptr<Client>> flood;
    for (int i = 0; i < 8; ++i) flood.push_back(std::make_unique<Client>(TestPort, "127.0.0.9"));
    ASSERT_TRUE(pumpUntil([&] { return count("enter") == 9; }));
    EXPECT_EQ(count("leave"), 1u);
    EXPECT_NE(find("leave", flood.front()->localAddress()), events.end()) << "the machine holding seven makes room";
    EXPECT_TRUE(server->sendData(phone.localAddress(), "still served"));
}

class OneConnectionAtATimeTest : public ConnectionServerTest {
protected:
    OneConnectionAtATimeTest() : ConnectionServerTest({1, 30'000, 250}) {}
};

TEST_F(OneConnectionAtATimeTest, BytesWaitingOnTheConnectionThatMakesRoomAreReadBeforeItGoes) {
    // The second connection's accept is queued before the first one's bytes
    // come, so the server makes room before any read notification of them.
    Client first(TestPort);
    ASSERT_TRUE(pumpUntilEvents(1));
    const ClientTable::Socket firstAtServer = server->connectionOf(first.localAddress())->socket;
    Client second(TestPort);
    // Its accept notification, queued and not yet handled (the messages of the application's range).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (MSG queued; !PeekMessageW(&queued, nullptr, WM_APP, 0xBFFF, PM_NOREMOVE); Sleep(1))
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no accept notification";
    const std::string request = "GET / HTTP/1.1\r\n\r\n";
    first.send(request);
    ASSERT_TRUE(waitUntilUnread(firstAtServer, request.size()));

    ASSERT_TRUE(pumpUntil([&] { return count("enter") == 2; }));
    const auto firstData = find("data", first.localAddress());
    ASSERT_NE(firstData, events.end());
    EXPECT_EQ(firstData->data, request);
    EXPECT_LT(firstData, find("leave", first.localAddress()));  // end() if it stays
}

TEST_F(ConnectionLimitsTest, AFloodFromManyMachinesMakesRoomInTheOrderOfIdlenessNeverWithTheNewest) {
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::string> expectedLeaving;
    for (int machine = 11; machine <= 16; ++machine) {
        clients.push_back(std::make_unique<Client>(TestPort, ("127.0.0." + std::to_string(machine)).c_str()));
        ASSERT_TRUE(pumpUntil([&] { return count("enter") == clients.size(); }));
        if (clients.size() > 3) expectedLeaving.push_back(clients[clients.size() - 4]->localAddress());
    }
    EXPECT_EQ(leaving(), expectedLeaving);
}

TEST_F(FreshConnectionsTest, AConnectionWhoseRequestIsArrivingKeepsItsRoomOverOnesYetToSpeak) {
    Client speaking(TestPort, "127.0.0.11");
    ASSERT_TRUE(pumpUntilEvents(1));
    Client quiet(TestPort, "127.0.0.12"), third(TestPort, "127.0.0.13");
    ASSERT_TRUE(pumpUntilEvents(3));
    speaking.send("POST / HTTP/1.1\r\nContent-Length: 20\r\n\r\n");  // its body follows on a slow link
    ASSERT_TRUE(pumpUntilEvents(4));
    Client fourth(TestPort, "127.0.0.14");
    ASSERT_TRUE(pumpUntil([&] { return count("enter") == 4; }));
    EXPECT_EQ(leaving(), std::vector<std::string>{quiet.localAddress()});
    EXPECT_TRUE(server->sendData(speaking.localAddress(), "still there"));
}

TEST(ConnectionServerPort, DefaultsTo19730AndStoresValuesBelowOneAsOne) {
    WinsockSession winsock;
    ConnectionServer byDefault;
    EXPECT_EQ(byDefault.port(), 19730);
    ConnectionServer server(TestPort + 5);
    server.setPort(0);
    EXPECT_EQ(server.port(), 1);
    server.setPort(-80);
    EXPECT_EQ(server.port(), 1);
}

TEST(ConnectionServerPort, APortHeldByAnotherProgramIsTriedAgainUntilItIsFreeAndSaidOnceInTheDebugOutput) {
    WinsockSession winsock;
    auto holder = std::make_unique<ConnectionServer>(TestPort + 7);
    ASSERT_TRUE(holder->isListening());
    ConnectionLimits limits;
    limits.listenRetryMs = 100;
    DebugOutput debugOutput;
    EventFunctions events;
    ConnectionServer second(TestPort + 7, limits);
    int changes = 0;
    events.onListeningChanged = [&] { ++changes; };
    second.setEvents(&events);
    EXPECT_FALSE(second.isListening());
    EXPECT_EQ(second.listenFailure(), ConnectionServer::ListenFailure::PortInUse);
    EXPECT_FALSE(second.sendData("127.0.0.1:1", "x"));

    const auto pumpFor = [](int milliseconds) {
        for (const DWORD until = GetTickCount() + static_cast<DWORD>(milliseconds); GetTickCount() < until; Sleep(5)) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        }
    };
    pumpFor(400);  // tried again meanwhile, and still taken
    EXPECT_FALSE(second.isListening());
    EXPECT_EQ(changes, 0);
    const std::vector<std::string> said = debugOutput.linesWith("(TCP port " + std::to_string(TestPort + 7) + ")");
    ASSERT_EQ(said.size(), 1u) << "one line for the port taken, however often it is tried";
    EXPECT_NE(said[0].find("bind(TCP port " + std::to_string(TestPort + 7) + ") failed: " + std::to_string(WSAEADDRINUSE)),
              std::string::npos)
        << said[0];

    holder.reset();
    for (int waited = 0; waited < 5000 && !second.isListening(); waited += 50) pumpFor(50);
    EXPECT_TRUE(second.isListening());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(second.listenFailure(), ConnectionServer::ListenFailure::None);
    Client client(TestPort + 7);
    EXPECT_TRUE(client.connected());
    pumpFor(400);  // tried no more: nothing listens anew over the listener, resetting what waits
    EXPECT_EQ(changes, 1);
}

// Every window this thread makes while one lives is refused, with a system
// error of the test's choosing, as a system out of window resources refuses it.
class WindowsRefused {
public:
    explicit WindowsRefused(DWORD error) : hook_(SetWindowsHookExW(WH_CBT, refuse, nullptr, GetCurrentThreadId())) {
        error_ = error;
    }

private:
    static LRESULT CALLBACK refuse(int code, WPARAM window, LPARAM creation) {
        if (code != HCBT_CREATEWND) return CallNextHookEx(nullptr, code, window, creation);
        SetLastError(error_);
        return 1;
    }
    static inline DWORD error_ = 0;
    ScopedHook hook_;
};

TEST(ConnectionServerWindow, ANotificationWindowThatCannotBeMadeIsTheFailureReportedAndWhatTheUserReads) {
    WinsockSession winsock;
    DebugOutput debugOutput;
    std::optional<ConnectionServer> server;
    {
        WindowsRefused refused(ERROR_NOT_ENOUGH_QUOTA);
        server.emplace(TestPort);
    }
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(server->listenFailure(), ConnectionServer::ListenFailure::NoNotificationWindow);
    EXPECT_EQ(server->listenError(), static_cast<int>(ERROR_NOT_ENOUGH_QUOTA));
    const std::string quota = std::to_string(ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_EQ(debugOutput.linesWith("CreateWindowExW(HotkeyRelayConnectionServer) failed: " + quota).size(), 1u);

    const Unreachable words = unreachable(*server, WindowLayout{});
    const std::wstring why = wideFromGbk(words.why);
    EXPECT_NE(why.find(L"无法创建接收网络通知的窗口（系统错误代码 " + std::to_wstring(ERROR_NOT_ENOUGH_QUOTA) + L"）"),
              std::wstring::npos);
    EXPECT_EQ(why.find(L"网络初始化失败"), std::wstring::npos);
    EXPECT_EQ(wideFromGbk(words.notice), L"遥控服务未启动");
}

// A press whose answer waits, idle since its request, beside its page's
// connections from the same phone: that host holds the most, yet the press
// keeps its room and gets its answer.
TEST_F(OwedAnswersTest, AConnectionOwedAnAnswerNeverMakesRoomAndWhenAllAreOwedTheNewcomerWaitsForAPlace) {
    onData = [this] { server->keepForAnswer(server->getCurrentClient()); };
    Client press(TestPort, "127.0.0.5");
    ASSERT_TRUE(pumpUntilEvents(1));
    press.send("POST / HTTP/1.1\r\n\r\nrun_s=next");
    ASSERT_TRUE(pumpUntilEvents(2));
    onData = nullptr;
    Client page1(TestPort, "127.0.0.5"), page2(TestPort, "127.0.0.5");
    ASSERT_TRUE(pumpUntil([&] { return count("enter") == 3; }));

    std::vector<std::unique_ptr<Client>> flood;
    for (int i = 0; i < 3; ++i) {
        flood.push_back(std::make_unique<Client>(TestPort, "127.0.0.9"));
        ASSERT_TRUE(pumpUntil([&] { return count("enter") == 4u + i; }));
    }
    EXPECT_EQ(leaving(), (std::vector<std::string>{page1.localAddress(), page2.localAddress(), flood[0]->localAddress()}));
    EXPECT_TRUE(server->sendData(press.localAddress(), "answer"));
    server->disconnectClient(press.localAddress());
    EXPECT_EQ(press.receiveAll(), "answer");

    // Every connection owed an answer: they stay, and the newcomer waits in
    // the system's queue until an answer frees a place.
    flood.clear();
    ASSERT_TRUE(pumpUntil([&] { return server->connectionCount() == 0; }));
    events.clear();
    onData = [this] { server->keepForAnswer(server->getCurrentClient()); };
    std::vector<std::unique_ptr<Client>> presses;
    for (int i = 0; i < 3; ++i) {
        presses.push_back(std::make_unique<Client>(TestPort, "127.0.0.5"));
        presses.back()->send("POST / HTTP/1.1\r\n\r\nrun_s=next");
        ASSERT_TRUE(pumpUntil([&] { return count("data") == 1u + i; }));
    }
    onData = nullptr;
    Client newcomer(TestPort, "127.0.0.9");
    ASSERT_TRUE(newcomer.connected());
    newcomer.send("GET / HTTP/1.0\r\n\r\n");
    pumpFor(500);
    EXPECT_EQ(count("enter"), 3u) << "not taken in while every place is owed";
    EXPECT_EQ(count("leave"), 0u);
    EXPECT_TRUE(server->sendData(presses[1]->localAddress(), "answer"));
    server->disconnectClient(presses[1]->localAddress());
    ASSERT_TRUE(pumpUntil([&] { return count("enter") == 4; })) << "taken in once an answer freed a place";
    ASSERT_TRUE(pumpUntil([&] { return find("data", newcomer.localAddress()) != events.end(); }));
    EXPECT_EQ(find("data", newcomer.localAddress())->data, "GET / HTTP/1.0\r\n\r\n");
    for (int i : {0, 2}) EXPECT_TRUE(server->sendData(presses[i]->localAddress(), "answer"));
}

}  // namespace
