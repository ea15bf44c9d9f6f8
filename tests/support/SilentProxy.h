// A TCP proxy in front of a real server that can go silent, as a dropped Wi-Fi or VPN does: the connections stay
// open, nothing is forwarded, new ones are taken and never answered. Or, standing alone, a port whose program
// answers a PostgreSQL client's request for TLS with 'N', as a server without TLS does.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class SilentProxy
{
public:
    // Forwards 127.0.0.1:Port() to 127.0.0.1:target; with target 0, refuses TLS instead.
    explicit SilentProxy(std::uint16_t target) : target_(target)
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
    ~SilentProxy()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (const Pair& pair : pairs_) {
            if (pair.client >= 0)
                ::close(pair.client);
            if (pair.server >= 0)
                ::close(pair.server);
        }
        if (listener_ >= 0)
            ::close(listener_);
    }
    SilentProxy(const SilentProxy&) = delete;
    SilentProxy& operator=(const SilentProxy&) = delete;

    // 0 when the proxy could not listen.
    std::uint16_t Port() const { return port_; }
    // From now on nothing passes either way; connections stay open.
    void GoSilent() { silent_ = true; }

private:
    struct Pair
    {
        int client = -1;
        int server = -1;
    };

    int ConnectTarget() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in there{};
        there.sin_family = AF_INET;
        there.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        there.sin_port = htons(target_);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&there), sizeof there) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    void Run()
    {
        while (!stop_) {
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            if (!silent_)
                for (const Pair& pair : pairs_) {
                    if (pair.client < 0)
                        continue;
                    watched.push_back({pair.client, POLLIN, 0});
                    if (pair.server >= 0)
                        watched.push_back({pair.server, POLLIN, 0});
                }
            if (::poll(watched.data(), watched.size(), 50) <= 0)
                continue;
            if (watched[0].revents & POLLIN) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0)
                    pairs_.push_back({client, silent_ || target_ == 0 ? -1 : ConnectTarget()});
            }
            if (silent_)
                continue;
            for (std::size_t i = 1; i < watched.size(); ++i) {
                if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                for (Pair& pair : pairs_) {
                    if (watched[i].fd != pair.client && watched[i].fd != pair.server)
                        continue;
                    char bytes[16384];
                    const ssize_t got = ::recv(watched[i].fd, bytes, sizeof bytes, 0);
                    if (target_ == 0) {
                        // A server without TLS: 'N' to the request for it, nothing more.
                        if (got > 0) {
                            (void)::send(pair.client, "N", 1, MSG_NOSIGNAL);
                        } else {
                            ::close(pair.client);
                            pair = Pair{};
                        }
                        break;
                    }
                    const int to = watched[i].fd == pair.client ? pair.server : pair.client;
                    if (got <= 0) {
                        // One side gone: the other let go too.
                        ::close(pair.client);
                        ::close(pair.server);
                        pair = Pair{};
                        break;
                    }
                    (void)::send(to, bytes, std::size_t(got), MSG_NOSIGNAL);
                }
            }
        }
    }

    std::uint16_t target_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::vector<Pair> pairs_; // the proxy's thread's, until it ends
    std::atomic<bool> silent_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
