// A TCP relay in front of a PostgreSQL server that a test turns silent,
// refusing, or back, as a dropped link, a stopped server or a firewall does.
#pragma once

#include "bookaddress/BookAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

class TcpProxy
{
public:
    enum class Mode {
        Forward, // every byte passed on, both ways
        Silent,  // open connections hold and pass nothing; new ones are taken in and never answered
        Refuse,  // open connections cut, new ones refused
    };

    // In front of the server at `upstream` (a host with a port, or a socket folder).
    explicit TcpProxy(const BookAddress& upstream) : upstream_(upstream)
    {
        Listen(0);
        if (port_ > 0)
            thread_ = std::thread([this] { Run(); });
    }
    ~TcpProxy()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        CloseAll();
        if (listener_ >= 0)
            ::close(listener_);
    }
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int Port() const { return port_; }

    // The upstream's address, reached through the proxy.
    BookAddress Address() const
    {
        BookAddress address = upstream_;
        address.host = QStringLiteral("127.0.0.1");
        address.port = port_;
        return address;
    }

    void Set(Mode mode)
    {
        const std::lock_guard lock(mutex_);
        mode_ = mode;
        if (mode == Mode::Refuse) {
            CloseAll();
            ::close(listener_);
            listener_ = -1;
        } else if (listener_ < 0) {
            Listen(port_);
        }
    }

private:
    struct Pair
    {
        int client = -1;
        int server = -1; // -1: held, never answered
    };

    void Listen(int port)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }

    int ConnectUpstream() const
    {
        if (upstream_.host.startsWith(u'/')) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path =
                QStringLiteral("%1/.s.PGSQL.%2").arg(upstream_.host).arg(upstream_.port).toLocal8Bit();
            std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                return -1;
            }
            return fd;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(upstream_.port));
        const QByteArray host = upstream_.host.isEmpty() || upstream_.host == QStringLiteral("localhost")
                                    ? QByteArray("127.0.0.1")
                                    : upstream_.host.toLatin1();
        ::inet_pton(AF_INET, host.constData(), &address.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void CloseAll()
    {
        for (const Pair& pair : pairs_) {
            if (pair.client >= 0)
                ::close(pair.client);
            if (pair.server >= 0)
                ::close(pair.server);
        }
        pairs_.clear();
    }

    // Passes what one side has to the other; false when either hung up.
    static bool Pass(int from, int to)
    {
        char buffer[16384];
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = ::write(to, buffer + sent, std::size_t(got - sent));
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    void Run()
    {
        while (!stop_) {
            std::unique_lock lock(mutex_);
            std::vector<pollfd> fds;
            if (listener_ >= 0)
                fds.push_back({listener_, POLLIN, 0});
            if (mode_ == Mode::Forward)
                for (const Pair& pair : pairs_) {
                    fds.push_back({pair.client, POLLIN, 0});
                    if (pair.server >= 0)
                        fds.push_back({pair.server, POLLIN, 0});
                }
            lock.unlock();
            ::poll(fds.data(), fds.size(), 20);
            lock.lock();
            if (listener_ >= 0)
                for (int client; (client = ::accept4(listener_, nullptr, nullptr, 0)) >= 0;) {
                    // A connection taken in while silent stays unanswered for good.
                    pairs_.push_back({client, mode_ == Mode::Forward ? ConnectUpstream() : -1});
                    if (mode_ == Mode::Forward && pairs_.back().server < 0) {
                        ::close(client);
                        pairs_.pop_back();
                    }
                }
            if (mode_ != Mode::Forward)
                continue;
            for (const pollfd& fd : fds) {
                if (!(fd.revents & (POLLIN | POLLHUP | POLLERR)) || fd.fd == listener_)
                    continue;
                for (auto pair = pairs_.begin(); pair != pairs_.end(); ++pair) {
                    if (pair->server < 0 || (fd.fd != pair->client && fd.fd != pair->server))
                        continue;
                    const bool fromClient = fd.fd == pair->client;
                    if (!Pass(fd.fd, fromClient ? pair->server : pair->client)) {
                        ::close(pair->client);
                        ::close(pair->server);
                        pairs_.erase(pair);
                    }
                    break;
                }
            }
        }
    }

    BookAddress upstream_;
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    Mode mode_ = Mode::Forward;
    std::vector<Pair> pairs_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};
