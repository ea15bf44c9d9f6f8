// Tests that the files putting Recibo on the desktop name one another.
#include "toolkit/Application.h"

#include <QtTest>

#include <QMimeDatabase>
#include <QXmlStreamReader>

// The files that put Recibo on the desktop name one another: the program's
// desktop name, the desktop entry, the AppStream metainfo, the file type of a
// prepared receipt and the icon. A rename or a typo in one of them leaves the
// program without its menu entry, icon or double-click.
class DesktopFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void desktopEntryCarriesTheProgramsDesktopName();
    void metainfoLaunchesTheDesktopEntryAndProvidesTheFileType();
    void preparedReceiptFilesAreRecognised_data();
    void preparedReceiptFilesAreRecognised();

private:
    QString id;
    QMap<QString, QString> entry; // the [Desktop Entry] group
    QStringList mimeTypes;        // the types the shared-mime-info XML declares
};

namespace {

const QString AppDir = QStringLiteral(RECIBO_APP_DIR);

QMap<QString, QString> DesktopEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QMap<QString, QString> keys;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            group = line;
        else if (group == QStringLiteral("[Desktop Entry]") && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Every element text of an XML file, by element name (attribute type of
// <launchable> and <mime-type> folded into the name: "launchable desktop-id").
QMultiMap<QString, QString> XmlTexts(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QMultiMap<QString, QString> texts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        const QString type = xml.attributes().value(QStringLiteral("type")).toString();
        if (name == QStringLiteral("mime-type")) {
            texts.insert(name, type);
            continue;
        }
        if (name == QStringLiteral("release")) {
            texts.insert(name, xml.attributes().value(QStringLiteral("version")).toString());
            continue;
        }
        if (name == QStringLiteral("glob")) {
            texts.insert(name, xml.attributes().value(QStringLiteral("pattern")).toString());
            continue;
        }
        if (name == QStringLiteral("launchable") || name == QStringLiteral("id") || name == QStringLiteral("binary") ||
            name == QStringLiteral("mediatype"))
            texts.insert(type.isEmpty() ? name : name + QLatin1Char(' ') + type, xml.readElementText());
    }
    if (xml.hasError())
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    return texts;
}

} // namespace

void DesktopFilesTest::initTestCase()
{
    id = QGuiApplication::desktopFileName();
    QVERIFY2(!id.isEmpty(), "the program sets no desktop name");
    entry = DesktopEntry(AppDir + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    QVERIFY2(!entry.isEmpty(), qPrintable(QStringLiteral("no desktop entry %1.desktop in %2").arg(id, AppDir)));

    QString error;
    mimeTypes = XmlTexts(AppDir + QLatin1Char('/') + id + QStringLiteral(".xml"), &error).values("mime-type");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(mimeTypes, QStringList{QStringLiteral("application/x-recibo")});
}

void DesktopFilesTest::desktopEntryCarriesTheProgramsDesktopName()
{
    // Opened with the file double-clicked, the one program of the package.
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("recibo %f"));
    // X11 desktops match the window to its entry by WM_CLASS, the executable's name.
    QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), QStringLiteral("recibo"));
    const QStringList handled = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QCOMPARE(handled, mimeTypes);
    const QString icon = entry.value(QStringLiteral("Icon"));
    QVERIFY2(QFile::exists(AppDir + QLatin1Char('/') + icon + QStringLiteral(".svg")),
             qPrintable(QStringLiteral("no icon %1.svg for the entry").arg(icon)));
}

void DesktopFilesTest::metainfoLaunchesTheDesktopEntryAndProvidesTheFileType()
{
    QString error;
    const auto metainfo = XmlTexts(AppDir + QLatin1Char('/') + id + QStringLiteral(".metainfo.xml"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(metainfo.value(QStringLiteral("id")), id);
    QCOMPARE(metainfo.value(QStringLiteral("launchable desktop-id")), id + QStringLiteral(".desktop"));
    QCOMPARE(metainfo.value(QStringLiteral("binary")), QStringLiteral("recibo"));
    QCOMPARE(metainfo.values(QStringLiteral("mediatype")), mimeTypes);
    // Software centres show the newest release as the version; releases are
    // listed newest first.
    const QStringList releases = metainfo.values(QStringLiteral("release"));
    QVERIFY(!releases.isEmpty());
    QCOMPARE(releases.constLast(), QStringLiteral(RECIBO_VERSION));
}

void DesktopFilesTest::preparedReceiptFilesAreRecognised_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("suggested name") << QStringLiteral("Recibo 42 - Fulano de Tal.recibo");
    QTest::newRow("upper-case extension") << QStringLiteral("ALUGUEL.RECIBO");
    QTest::newRow("accents") << QStringLiteral("Recibo 7 - João Conceição.recibo");
}

// Through Qt's own MIME database, which reads the XML as the desktop does.
void DesktopFilesTest::preparedReceiptFilesAreRecognised()
{
    QFETCH(QString, fileName);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QCOMPARE(type.name(), QStringLiteral("application/x-recibo"));
    QVERIFY2(type.inherits(QStringLiteral("application/json")), qPrintable(type.parentMimeTypes().join(' ')));
    QVERIFY2(type.globPatterns().contains(QStringLiteral("*.recibo")), qPrintable(type.globPatterns().join(' ')));
}

int main(int argc, char** argv)
{
    // Qt's MIME database, with the program's file type installed for this
    // run only, before anything asks it.
    QTemporaryDir home;
    const QString packages = home.path() + QStringLiteral("/mime/packages");
    if (!home.isValid() || !QDir().mkpath(packages) ||
        !QFile::copy(AppDir + QStringLiteral("/br.recibo.Recibo.xml"),
                     packages + QStringLiteral("/br.recibo.Recibo.xml")))
        return 1;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());

    TApplication app(argc, argv);
    DesktopFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopfiles.moc"
