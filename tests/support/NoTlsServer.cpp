/*
 * Replies to the first bytes a client sends with one 'N' and closes, using sockets that live on a
 * thread of their own. The constructor returns once the attempt to listen is over, so the port is
 * settled by then; the destructor takes the sockets down on that thread before ending it.
 */
#include "tests/support/NoTlsServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

NoTlsServer::NoTlsServer()
{
    thread_.setObjectName(QStringLiteral("no-tls"));
    thread_.start();
    home_ = new QObject;
    home_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        home_,
        [this] {
            auto* server = new QTcpServer(home_);
            QObject::connect(server, &QTcpServer::newConnection, server, [server] {
                while (QTcpSocket* client = server->nextPendingConnection()) {
                    // The request is 8 bytes; whatever came, the answer is the same.
                    QObject::connect(client, &QIODevice::readyRead, client, [client] {
                        // Disconnected first, so that a request arriving in pieces still gets a
                        // single 'N'.
                        QObject::disconnect(client, &QIODevice::readyRead, client, nullptr);
                        client->readAll();
                        client->write("N", 1);
                        client->disconnectFromHost();
                    });
                    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                }
            });
            if (server->listen(QHostAddress::LocalHost))
                port_ = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

NoTlsServer::~NoTlsServer()
{
    // Before quit(): with the event loop ended, this blocking call would never return.
    QMetaObject::invokeMethod(
        home_, [this] { delete home_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}
