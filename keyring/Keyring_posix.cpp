// The keyring through QtKeychain and the session bus, waited for with a timeout.
#include "keyring/Keyring.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace {

// QtKeychain tells a session without a keyring as any other failure; the
// session bus says whether a keyring service is there (running, or started
// on demand): the Secret Service (GNOME's keyring, KeePassXC, ...) or KWallet.
bool ServiceThere()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList services = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd5"),
                                  QStringLiteral("org.kde.kwalletd6")};
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    for (const QString& service : services)
        if (bus.interface()->isServiceRegistered(service) ||
            (activatable.isValid() && activatable.value().contains(service)))
            return true;
    return false;
}

KeyringAnswer Unavailable(const QString& problem)
{
    KeyringAnswer answer;
    answer.status = KeyringAnswer::Status::Unavailable;
    answer.problem = problem;
    return answer;
}

// Runs a job to its end or the timeout. A job still running at the timeout
// is left to finish and delete itself; its answer then goes nowhere.
KeyringAnswer Run(QKeychain::Job* job, const std::function<void(KeyringAnswer&)>& onSuccess = {})
{
    if (!ServiceThere()) {
        delete job;
        return Unavailable(QStringLiteral("nenhum chaveiro da área de trabalho está disponível"));
    }
    job->setAutoDelete(true);
    // Never the plain settings file QtKeychain can fall back on.
    job->setInsecureFallback(false);
    KeyringAnswer answer;
    bool finished = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        switch (done->error()) {
        case QKeychain::NoError:
            answer.status = KeyringAnswer::Status::Ok;
            if (onSuccess)
                onSuccess(answer);
            break;
        case QKeychain::EntryNotFound: answer.status = KeyringAnswer::Status::NotFound; break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            answer = Unavailable(QStringLiteral("nenhum chaveiro da área de trabalho está disponível"));
            break;
        case QKeychain::AccessDeniedByUser:
        case QKeychain::AccessDenied:
            answer.status = KeyringAnswer::Status::Failed;
            answer.problem = QStringLiteral("o chaveiro da área de trabalho recusou o acesso");
            break;
        default:
            answer.status = KeyringAnswer::Status::Failed;
            // QtKeychain's text names the backend's failure, never the secret.
            answer.problem = QStringLiteral("o chaveiro da área de trabalho falhou (%1)").arg(done->errorString());
            break;
        }
        loop.quit();
    });
    QTimer::singleShot(Keyring::Timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished)
        answer = Unavailable(QStringLiteral("o chaveiro da área de trabalho não respondeu"));
    return answer;
}

template <class Job> Job* Make(const BookAddress& address)
{
    auto* job = new Job(QString::fromLatin1(Keyring::Service));
    job->setKey(address.KeyringKey());
    return job;
}

KeyringAnswer NoServer()
{
    // A file's book has no password.
    KeyringAnswer answer;
    answer.status = KeyringAnswer::Status::NotFound;
    return answer;
}

} // namespace

namespace Keyring {

KeyringAnswer ReadPassword(const BookAddress& address)
{
    if (!address.IsServer())
        return NoServer();
    auto* job = Make<QKeychain::ReadPasswordJob>(address);
    return Run(job, [job](KeyringAnswer& answer) { answer.password = job->textData(); });
}

KeyringAnswer StorePassword(const BookAddress& address, const QString& password)
{
    if (!address.IsServer())
        return NoServer();
    auto* job = Make<QKeychain::WritePasswordJob>(address);
    job->setTextData(password);
    return Run(job);
}

KeyringAnswer ForgetPassword(const BookAddress& address)
{
    if (!address.IsServer())
        return NoServer();
    KeyringAnswer answer = Run(Make<QKeychain::DeletePasswordJob>(address));
    if (answer.status == KeyringAnswer::Status::NotFound)
        answer.status = KeyringAnswer::Status::Ok;
    return answer;
}

QString PasswordFor(const BookAddress& address)
{
    const KeyringAnswer answer = ReadPassword(address);
    return answer.Ok() ? answer.password : QString();
}

} // namespace Keyring
