// The keyring on the session bus: asked through the program's QtKeychain module.
#include "keyring/Keyring.h"

#include "keyring/KeychainModule.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QLibrary>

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

// The installed module, where it lies from the installed program, and then
// the one this build made (the program run from its build folder, the tests).
QStringList ModulePaths()
{
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + u'/' + QStringLiteral(RECIBO_KEYCHAIN_MODULE_INSTALLED);
    paths << QStringLiteral(RECIBO_KEYCHAIN_MODULE_BUILT);
    return paths;
}

// Loaded once, on the main thread (every call comes from there); never
// unloaded, since a job left running at its timeout still runs in it.
KeychainModule::Entry Loaded()
{
    static const KeychainModule::Entry entry = []() -> KeychainModule::Entry {
        for (const QString& path : ModulePaths()) {
            if (!QFileInfo::exists(path))
                continue;
            QLibrary library(path);
            if (library.load())
                if (auto found = reinterpret_cast<KeychainModule::Entry>(library.resolve(KeychainModule::EntryPoint)))
                    return found;
        }
        return nullptr;
    }();
    return entry;
}

KeyringAnswer NoServer()
{
    // A file's book has no password.
    KeyringAnswer answer;
    answer.status = KeyringAnswer::Status::NotFound;
    return answer;
}

KeyringAnswer Ask(KeychainModule::Operation operation, const BookAddress& address, const QString& password = {})
{
    if (!ServiceThere())
        return Unavailable(QStringLiteral("nenhum chaveiro da área de trabalho está disponível"));
    const KeychainModule::Entry entry = Loaded();
    if (!entry)
        return Unavailable(QStringLiteral("o módulo do chaveiro do Recibo (recibo-keychain) não foi encontrado"));
    KeyringAnswer answer;
    const QString key = address.KeyringKey();
    entry(operation, &key, &password, &answer);
    return answer;
}

} // namespace

namespace Keyring {

KeyringAnswer ReadPassword(const BookAddress& address)
{
    if (!address.IsServer())
        return NoServer();
    return Ask(KeychainModule::Operation::Read, address);
}

KeyringAnswer StorePassword(const BookAddress& address, const QString& password)
{
    if (!address.IsServer())
        return NoServer();
    return Ask(KeychainModule::Operation::Store, address, password);
}

KeyringAnswer ForgetPassword(const BookAddress& address)
{
    if (!address.IsServer())
        return NoServer();
    KeyringAnswer answer = Ask(KeychainModule::Operation::Forget, address);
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
