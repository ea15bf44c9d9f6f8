// A port of this machine whose program answers a PostgreSQL client's request for TLS with 'N', as a server
// without TLS does, and then closes the connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

class NoTlsServer
{
public:
    NoTlsServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in here{};
        here.sin_family = AF_INET;
        here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof here;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&here), size) != 0 ||
            ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&here), &size) != 0)
            return;
        port_ = ntohs(here.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~NoTlsServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    NoTlsServer(const NoTlsServer&) = delete;
    NoTlsServer& operator=(const NoTlsServer&) = delete;

    // 0 when it could not listen.
    int Port() const { return port_; }

private:
    void Run()
    {
        while (!stop_) {
            pollfd incoming{listener_, POLLIN, 0};
            if (::poll(&incoming, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // The request is 8 bytes; whatever came, the answer is the same.
            pollfd request{client, POLLIN, 0};
            char bytes[8];
            if (::poll(&request, 1, 5000) > 0 && ::recv(client, bytes, sizeof bytes, 0) > 0)
                (void)::send(client, "N", 1, MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
