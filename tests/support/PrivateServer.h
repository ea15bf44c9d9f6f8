// A PostgreSQL cluster of the test's own, which a test may stop and start
// without touching the server the other tests share. Needs
// recibo_test_servers.
#pragma once

#include "bookaddress/BookAddress.h"

#include <QString>
#include <QStringList>

// The cluster lives in a folder of the machine's own temporary ones and
// listens on a free port of 127.0.0.1 (and on its socket there): the
// machine's PostgreSQL programs run it, under Wine too, where the Windows
// test reaches it over TCP. As root it runs as the postgres user, which
// the server insists on.
class PrivateServer
{
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Empty when the cluster is up (or was, before Stop()).
    QString Problem() const { return problem_; }

    bool Start();
    // Fast: the connections are cut as a server going down cuts them.
    bool Stop();

    // The database the cluster begins with, as a book's address.
    BookAddress Address(const QString& database = QStringLiteral("postgres")) const;

private:
    // Runs the shell's `script` on the machine with the cluster's folder as
    // $1 and `arguments` after it; false, with why in problem_, if it failed.
    bool Run(const QString& script, const QStringList& arguments = {});

    QString folder_; // the machine's path
    int port_ = 0;
    QString problem_;
};
