// The relay's sockets, all on its own thread: the test's thread only sets
// the mode and asks, and waits for the answer.
#include "tests/support/TcpProxy.h"

#include "bookservice/AsyncCall.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <condition_variable>
#include <list>
#include <mutex>

class TcpRelay : public QObject
{
public:
    TcpRelay(const BookAddress& upstream, TcpProxy::Mode mode) : upstream_(upstream), mode_(mode) {}
    ~TcpRelay() override { CloseAll(); }

    // The port listened on, 0 when none could be had.
    int Listen(int port)
    {
        listener_ = new QTcpServer(this);
        QObject::connect(listener_, &QTcpServer::newConnection, this, [this] { TakeIn(); });
        if (!listener_->listen(QHostAddress::LocalHost, quint16(port))) {
            qWarning("relay: cannot listen on port %d: %s", port, qPrintable(listener_->errorString()));
            delete listener_;
            listener_ = nullptr;
            return 0;
        }
        return listener_->serverPort();
    }

    void Set(TcpProxy::Mode mode, int port)
    {
        mode_ = mode;
        if (mode == TcpProxy::Mode::Refuse) {
            CloseAll();
            delete listener_;
            listener_ = nullptr;
            return;
        }
        if (!listener_)
            Listen(port);
        if (mode == TcpProxy::Mode::Forward)
            for (auto pair = pairs_.begin(); pair != pairs_.end();)
                pair = PassAll(pair);
    }

    bool HasWaitingClient() const
    {
        for (const Pair& pair : pairs_)
            if ((!pair.server || mode_ != TcpProxy::Mode::Forward) &&
                pair.client->state() == QTcpSocket::ConnectedState)
                return true;
        return false;
    }

private:
    struct Pair
    {
        QPointer<QTcpSocket> client;
        QPointer<QIODevice> server; // null: held, never answered
        bool gone = false;          // either side hung up
    };
    using Pairs = std::list<Pair>;

    // Each connection waiting to be taken in: passed to a new connection to
    // the upstream, or, while silent, held unanswered for good.
    void TakeIn()
    {
        while (QTcpSocket* client = listener_->nextPendingConnection()) {
            client->setParent(this);
            Pair& pair = pairs_.emplace_back(Pair{client, nullptr});
            if (mode_ == TcpProxy::Mode::Forward) {
                pair.server = ConnectUpstream();
                if (!pair.server) {
                    client->abort();
                    client->deleteLater();
                    pairs_.pop_back();
                    continue;
                }
            }
            Watch(std::prev(pairs_.end()));
        }
    }

    QIODevice* ConnectUpstream()
    {
        if (upstream_.host.startsWith(u'/')) {
            auto* socket = new QLocalSocket(this);
            socket->connectToServer(QStringLiteral("%1/.s.PGSQL.%2").arg(upstream_.host).arg(upstream_.port));
            if (socket->waitForConnected(5000))
                return socket;
            delete socket;
            return nullptr;
        }
        auto* socket = new QTcpSocket(this);
        const QHostAddress host = upstream_.host.isEmpty() || upstream_.host == QStringLiteral("localhost")
                                      ? QHostAddress(QHostAddress::LocalHost)
                                      : QHostAddress(upstream_.host);
        socket->connectToHost(host, quint16(upstream_.port));
        if (socket->waitForConnected(5000))
            return socket;
        delete socket;
        return nullptr;
    }

    void Watch(Pairs::iterator pair)
    {
        QTcpSocket* client = pair->client;
        const auto moved = [this, client] {
            for (auto p = pairs_.begin(); p != pairs_.end(); ++p)
                if (p->client == client) {
                    if (mode_ == TcpProxy::Mode::Forward && p->server)
                        PassAll(p);
                    return;
                }
        };
        const auto hungUp = [this, client] {
            for (auto p = pairs_.begin(); p != pairs_.end(); ++p)
                if (p->client == client) {
                    p->gone = true;
                    // A held client that hangs up is no longer waiting;
                    // one with a server goes once what it sent is passed.
                    if (!p->server)
                        Close(p);
                    else if (mode_ == TcpProxy::Mode::Forward)
                        PassAll(p);
                    return;
                }
        };
        QObject::connect(client, &QIODevice::readyRead, this, moved);
        QObject::connect(client, &QTcpSocket::disconnected, this, hungUp);
        if (auto* tcp = qobject_cast<QTcpSocket*>(pair->server.data())) {
            QObject::connect(tcp, &QIODevice::readyRead, this, moved);
            QObject::connect(tcp, &QTcpSocket::disconnected, this, hungUp);
        } else if (auto* local = qobject_cast<QLocalSocket*>(pair->server.data())) {
            QObject::connect(local, &QIODevice::readyRead, this, moved);
            QObject::connect(local, &QLocalSocket::disconnected, this, hungUp);
        }
    }

    // Passes what each side has to the other; a pair either side of which
    // hung up goes then, as the link is gone. The next one.
    Pairs::iterator PassAll(Pairs::iterator pair)
    {
        if (!pair->server)
            return std::next(pair);
        if (pair->client->bytesAvailable() > 0)
            pair->server->write(pair->client->readAll());
        if (pair->server->bytesAvailable() > 0)
            pair->client->write(pair->server->readAll());
        if (pair->gone)
            return Close(pair, true);
        return std::next(pair);
    }

    // Cut at once, as a dropped link cuts; or, as a side that hung up
    // leaves it, after what was passed to the other side is sent.
    Pairs::iterator Close(Pairs::iterator pair, bool flush = false)
    {
        for (QIODevice* side : {static_cast<QIODevice*>(pair->client.data()), pair->server.data()}) {
            if (!side)
                continue;
            side->disconnect(this);
            auto* tcp = qobject_cast<QTcpSocket*>(side);
            auto* local = qobject_cast<QLocalSocket*>(side);
            if (flush && tcp && tcp->state() == QTcpSocket::ConnectedState) {
                QObject::connect(tcp, &QTcpSocket::disconnected, tcp, &QObject::deleteLater);
                tcp->disconnectFromHost();
            } else if (flush && local && local->state() == QLocalSocket::ConnectedState) {
                QObject::connect(local, &QLocalSocket::disconnected, local, &QObject::deleteLater);
                local->disconnectFromServer();
            } else {
                tcp ? tcp->abort() : local->abort();
                side->deleteLater();
            }
        }
        return pairs_.erase(pair);
    }

    void CloseAll()
    {
        while (!pairs_.empty())
            Close(pairs_.begin());
    }

    BookAddress upstream_;
    TcpProxy::Mode mode_;
    QTcpServer* listener_ = nullptr;
    Pairs pairs_;
};

namespace {

// Runs `work` on the relay's thread and waits for it: handed over as the
// book's service hands over its work (Async::Post), so that a thread checker
// sees what it carries written before the relay reads it, and waited for on
// a lock of ours for what it leaves.
template <typename Work> void OnRelay(TcpRelay* relay, Work work)
{
    std::mutex finished;
    std::condition_variable told;
    bool done = false;
    Async::Post(relay, [&] {
        work();
        const std::lock_guard lock(finished);
        done = true;
        told.notify_one();
    });
    std::unique_lock lock(finished);
    told.wait(lock, [&] { return done; });
}

} // namespace

TcpProxy::TcpProxy(const BookAddress& upstream, Mode mode) : upstream_(upstream)
{
    thread_.setObjectName(QStringLiteral("relay"));
    thread_.start();
    relay_ = new TcpRelay(upstream_, mode);
    relay_->moveToThread(&thread_);
    OnRelay(relay_, [this] { port_ = relay_->Listen(0); });
}

TcpProxy::~TcpProxy()
{
    OnRelay(relay_, [this] { delete relay_; });
    thread_.quit();
    thread_.wait();
}

BookAddress TcpProxy::Address() const
{
    BookAddress address = upstream_;
    address.host = QStringLiteral("127.0.0.1");
    address.port = port_;
    return address;
}

void TcpProxy::Set(Mode mode)
{
    OnRelay(relay_, [this, mode] { relay_->Set(mode, port_); });
}

bool TcpProxy::HasWaitingClient() const
{
    bool waiting = false;
    OnRelay(relay_, [this, &waiting] { waiting = relay_->HasWaitingClient(); });
    return waiting;
}
