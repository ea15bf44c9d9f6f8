// A TCP relay in front of a PostgreSQL server that a test turns silent,
// refusing, or back, as a dropped link, a stopped server or a firewall does.
// Started silent it is a server that takes connections and never says a
// word. Qt's sockets on a thread of its own: the same on Linux and Windows.
// Needs recibo_test_servers.
#pragma once

#include "bookaddress/BookAddress.h"

#include <QThread>

class TcpRelay;

class TcpProxy
{
public:
    enum class Mode {
        Forward, // every byte passed on, both ways
        Silent,  // open connections hold and pass nothing; new ones are taken in and never answered
        Refuse,  // open connections cut, new ones refused
    };

    // In front of the server at `upstream` (a host with a port, or a socket
    // folder), passing everything, or in `mode` from the start.
    explicit TcpProxy(const BookAddress& upstream, Mode mode = Mode::Forward);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    // 0 when it could not listen.
    int Port() const { return port_; }

    // The upstream's address, reached through the proxy.
    BookAddress Address() const;

    // Takes effect before it returns: nothing passes once Silent is set.
    void Set(Mode mode);

    // A client is connected and waits for an answer that was never passed
    // on (the connection held), and has not hung up.
    bool HasWaitingClient() const;

private:
    BookAddress upstream_;
    int port_ = 0;
    QThread thread_;
    TcpRelay* relay_ = nullptr; // lives on thread_
};
