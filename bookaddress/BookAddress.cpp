// Reading, showing and remembering where the receipt book is.
#include "bookaddress/BookAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString SettingsKey = QStringLiteral("book/address");

// The window's settings file, named here because a batch does not set the
// application's names the window sets.
QSettings Settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("recibo"), QStringLiteral("recibo"));
}

bool IsServerText(const QString& text)
{
    return text.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

} // namespace

const QStringList& BookAddress::SslModes()
{
    static const QStringList modes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

BookAddress BookAddress::File(const QString& path)
{
    BookAddress address;
    address.path = QFileInfo(path).absoluteFilePath();
    return address;
}

BookAddress BookAddress::Parse(const QString& text)
{
    if (!IsServerText(text))
        return File(text);

    // QUrl reads the URI's grammar; what libpq would also accept but this
    // program does not pass on (other parameters, several hosts) is refused,
    // so that nothing from outside reaches the connection's options.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw EAddressError(QStringLiteral("o endereço do servidor do livro de recibos não é válido: use "
                                           "postgresql://usuário@servidor:porta/banco"));
    if (!url.password().isEmpty())
        throw EAddressError(QStringLiteral(
            "a senha não vai no endereço do livro de recibos, onde outros programas a veriam: guarde-a pelo "
            "menu Arquivo > Livro de recibos..., em ~/.pgpass ou em PGPASSWORD"));

    BookAddress address;
    address.kind = Kind::Server;
    address.host = url.host(QUrl::FullyDecoded);
    address.user = url.userName(QUrl::FullyDecoded);
    const int port = url.port(5432);
    if (port < 1 || port > 65535)
        throw EAddressError(QStringLiteral("a porta do servidor do livro de recibos não é válida"));
    address.port = port;
    address.database = url.path(QUrl::FullyDecoded).mid(1);
    if (address.database.isEmpty() || address.database.contains(QLatin1Char('/')))
        throw EAddressError(QStringLiteral("falta o nome do banco no endereço do livro de recibos: use "
                                           "postgresql://usuário@servidor:porta/banco"));

    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        // A socket folder, which a URI's host cannot hold: libpq's own
        // ?host=/folder, and only that.
        if (name == QStringLiteral("host")) {
            if (!address.host.isEmpty() || !value.startsWith(QLatin1Char('/')))
                throw EAddressError(QStringLiteral("o parâmetro host do endereço do livro de recibos só aceita a "
                                                   "pasta do socket do servidor (/var/run/postgresql), sem outro "
                                                   "servidor no endereço"));
            address.host = value;
            continue;
        }
        if (name != QStringLiteral("sslmode"))
            throw EAddressError(
                QStringLiteral("o endereço do livro de recibos só aceita os parâmetros sslmode e host, não %1")
                    .arg(name));
        if (!SslModes().contains(value))
            throw EAddressError(QStringLiteral("sslmode=%1 não é um modo do PostgreSQL (use %2)")
                                    .arg(value, SslModes().join(QStringLiteral(", "))));
        address.sslMode = value;
    }
    return address;
}

QString BookAddress::ToText() const
{
    if (!IsServer())
        return path;
    // Written out by hand: QUrl drops the "//" of an address with no host
    // (libpq's local socket).
    const auto encoded = [](const QString& part) { return QString::fromLatin1(QUrl::toPercentEncoding(part)); };
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += encoded(user) + QLatin1Char('@');
    const bool socketFolder = host.startsWith(QLatin1Char('/'));
    if (!socketFolder)
        text += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : encoded(host);
    if (port != 5432)
        text += QLatin1Char(':') + QString::number(port);
    text += QLatin1Char('/') + encoded(database);
    QStringList parameters;
    if (socketFolder)
        parameters << QStringLiteral("host=") + encoded(host);
    if (!sslMode.isEmpty())
        parameters << QStringLiteral("sslmode=") + sslMode;
    if (!parameters.isEmpty())
        text += QLatin1Char('?') + parameters.join(QLatin1Char('&'));
    return text;
}

QString BookAddress::Display() const
{
    if (!IsServer())
        return QDir::toNativeSeparators(path);
    // libpq's default (no host, or a socket folder) is this computer's server.
    QString shown = host.isEmpty() || host.startsWith(u'/')
                        ? QStringLiteral("%1 neste computador").arg(database) +
                              (port == 5432 ? QString() : QStringLiteral(", porta %1").arg(port))
                        : QStringLiteral("%1 em %2:%3").arg(database, host).arg(port);
    if (!user.isEmpty())
        shown += QStringLiteral(" (usuário %1)").arg(user);
    return shown;
}

QString BookAddress::KeyringKey() const
{
    BookAddress key = *this;
    key.sslMode.clear(); // one password, whatever the security asked of the connection
    return key.ToText();
}

BookAddress RememberedBook(const QString& defaultFile)
{
    const QString text = Settings().value(SettingsKey).toString();
    if (!text.isEmpty()) {
        try {
            return BookAddress::Parse(text);
        } catch (const EAddressError&) {
            // A setting edited by hand into nonsense: the default file, as if unset.
        }
    }
    return BookAddress::File(defaultFile);
}

void RememberBook(const BookAddress& address)
{
    Settings().setValue(SettingsKey, address.ToText());
}
