// reference_server: the least a Win32 server does per request, the yardstick
// the benchmark (scripts/bench.sh) sets the two programs against.
//
//   reference_server.exe [--answer-bytes N] [--port P] [--without-peer-address] [--with-window]
//
// One message-only window receives the socket notifications (WSAAsyncSelect),
// and each connection costs accept, one recv, send and closesocket: nothing
// else. Every request gets the same N bytes (default 2048; give the size the
// compared program answers), a minimal header block and filler, then the
// close. Port 80 unless told otherwise.
//
// accept also returns the peer's address, as the programs need it to name a
// connection. Under Wine that is not free: the address is read from the new
// socket's descriptor, one more call to Wine's server per connection.
// --without-peer-address leaves it out, for the least a server that cannot
// tell its peers apart does. --with-window adds a visible window to the
// thread, as the programs have: under Wine the thread then also looks at its
// X display connection whenever it waits for messages.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT SocketMessage = WM_APP + 1;
// One recv takes what a connection delivered, up to the programs' own cap.
constexpr int ReceiveBufferBytes = 64 * 1024;

SOCKET listener = INVALID_SOCKET;
std::string answer;
bool withPeerAddress = true;
bool withWindow = false;

std::string makeAnswer(std::size_t bytes) {
    static constexpr char Header[] = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n";
    std::string text(bytes, 'x');
    text.replace(0, std::min(bytes, sizeof Header - 1), Header, std::min(bytes, sizeof Header - 1));
    return text;
}

void acceptConnection(HWND window) {
    sockaddr_in peer{};
    int length = sizeof peer;
    const SOCKET connection = withPeerAddress ? accept(listener, reinterpret_cast<sockaddr*>(&peer), &length)
                                              : accept(listener, nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    if (WSAAsyncSelect(connection, window, SocketMessage, FD_READ | FD_CLOSE) != 0) closesocket(connection);
}

void answerRequest(SOCKET connection) {
    static char received[ReceiveBufferBytes];
    const int got = recv(connection, received, sizeof received, 0);
    // A read notification that finds nothing names a socket already answered
    // and closed (its handle may be a new connection's by now).
    if (got < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return;
    const char* data = answer.data();
    int left = static_cast<int>(answer.size());
    while (got > 0 && left > 0) {
        const int sent = send(connection, data, left, 0);
        if (sent <= 0) break;
        data += sent;
        left -= sent;
    }
    closesocket(connection);
}

// Only a peer that leaves without a request gets here. A close notification
// queued for a socket we closed may name a newer connection by now: that one
// still says "would block".
void peerClosed(SOCKET connection) {
    char probe;
    if (recv(connection, &probe, 1, MSG_PEEK) < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return;
    closesocket(connection);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != SocketMessage) return DefWindowProcW(window, message, wParam, lParam);
    const SOCKET socket = static_cast<SOCKET>(wParam);
    switch (WSAGETSELECTEVENT(lParam)) {
        case FD_ACCEPT: acceptConnection(window); break;
        case FD_READ: answerRequest(socket); break;
        case FD_CLOSE: peerClosed(socket); break;
    }
    return 0;
}

int failure(const char* what) {
    const int code = WSAGetLastError();
    char text[160];
    wsprintfA(text, "reference_server: %s failed (error %d)\n", what, code);
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    return 2;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    long answerBytes = 2048;
    long port = 80;
    for (int i = 1; i < __argc; ++i) {
        if (std::strcmp(__argv[i], "--without-peer-address") == 0) withPeerAddress = false;
        if (std::strcmp(__argv[i], "--with-window") == 0) withWindow = true;
        if (i + 1 >= __argc) continue;
        if (std::strcmp(__argv[i], "--answer-bytes") == 0) answerBytes = std::strtol(__argv[++i], nullptr, 10);
        else if (std::strcmp(__argv[i], "--port") == 0) port = std::strtol(__argv[++i], nullptr, 10);
    }
    if (answerBytes < 0 || port < 1 || port > 65535) return failure("reading the options");
    answer = makeAnswer(static_cast<std::size_t>(answerBytes));

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"ReferenceServer";
    if (!RegisterClassW(&windowClass)) return failure("RegisterClass");
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                                  nullptr);
    if (!window) return failure("CreateWindow");
    if (withWindow &&
        !CreateWindowExW(0, L"STATIC", L"reference_server", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                         CW_USEDEFAULT, 320, 200, nullptr, nullptr, instance, nullptr))
        return failure("CreateWindow (visible)");

    // The same sockets version and listening set-up as the programs'.
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return failure("WSAStartup");
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return failure("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<u_short>(port));
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return failure("bind");
    if (listen(listener, SOMAXCONN) != 0) return failure("listen");
    if (WSAAsyncSelect(listener, window, SocketMessage, FD_ACCEPT) != 0) return failure("WSAAsyncSelect");

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    closesocket(listener);
    WSACleanup();
    return 0;
}
