// A port of this machine whose program answers a PostgreSQL client's request for TLS with 'N', as a server
// without TLS does, and then closes the connection. Qt's sockets on a thread of its own, as the relay's
// (TcpProxy.h). Needs recibo_test_servers.
#pragma once

#include <QThread>

class QTcpServer;

class NoTlsServer
{
public:
    NoTlsServer();
    ~NoTlsServer();
    NoTlsServer(const NoTlsServer&) = delete;
    NoTlsServer& operator=(const NoTlsServer&) = delete;

    // 0 when it could not listen.
    int Port() const { return port_; }

private:
    int port_ = 0;
    QThread thread_;
    QObject* home_ = nullptr; // lives on thread_, the server its child
};
