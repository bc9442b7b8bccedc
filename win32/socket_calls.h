// The Windows Sockets calls the connection server makes, as one table it is
// given when made: the real calls unless replaced. A test replaces one call to
// make it fail on cue (a refused registration, a send that takes part of the
// bytes, a read that fails while a connection closes), the rest staying real:
// paths a real network reaches only under floods.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <utility>

struct SocketCalls {
    decltype(&::WSAStartup) WSAStartup = ::WSAStartup;
    decltype(&::WSACleanup) WSACleanup = ::WSACleanup;
    decltype(&::socket) socket = ::socket;
    decltype(&::bind) bind = ::bind;
    decltype(&::listen) listen = ::listen;
    decltype(&::WSAAsyncSelect) WSAAsyncSelect = ::WSAAsyncSelect;
    decltype(&::accept) accept = ::accept;
    decltype(&::recv) recv = ::recv;
    decltype(&::send) send = ::send;
    decltype(&::select) select = ::select;
    decltype(&::shutdown) shutdown = ::shutdown;
    decltype(&::closesocket) closesocket = ::closesocket;

    // A socket made through the table, closed once through its closesocket.
    class Owned {
    public:
        Owned() = default;
        Owned(const SocketCalls& calls, SOCKET socket) : calls_(&calls), socket_(socket) {}
        ~Owned() { reset(); }
        Owned(Owned&& other) noexcept : calls_(other.calls_), socket_(other.release()) {}
        Owned& operator=(Owned&& other) noexcept {
            if (this != &other) {
                reset();
                calls_ = other.calls_;
                socket_ = other.release();
            }
            return *this;
        }
        Owned(const Owned&) = delete;
        Owned& operator=(const Owned&) = delete;

        SOCKET get() const { return socket_; }
        explicit operator bool() const { return socket_ != INVALID_SOCKET; }
        SOCKET release() { return std::exchange(socket_, INVALID_SOCKET); }
        void reset() {
            if (socket_ != INVALID_SOCKET) calls_->closesocket(release());
        }

    private:
        const SocketCalls* calls_ = nullptr;
        SOCKET socket_ = INVALID_SOCKET;
    };
};
