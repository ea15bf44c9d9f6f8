// The application object of the modes that draw pages without a window.
#include "batch/Headless.h"

#include "platform/Allocator.h"
#include "platform/Console.h"

#include <QLibraryInfo>
#include <QLocale>

#include <cstdio>

namespace Batch {

// Sets up a QGuiApplication for drawing pages without a window: Prepared does what must come
// before Qt starts, and the constructor then adds the translations.
void KeepQtNotesOut(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toUtf8().constData());
}

// Runs inside application_'s initializer, so the environment is set before QGuiApplication reads
// it. A variable already set, even to nothing, is left alone.
int& DrawingApplication::Prepared(int& argc)
{
    qInstallMessageHandler(KeepQtNotesOut);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", Platform::DrawingPlatform());
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    Platform::KeepPageBuffers();
    Platform::OneHeap();
    return argc;
}

DrawingApplication::DrawingApplication(int& argc, char** argv) : application_(Prepared(argc), argv)
{
    // Installed in the body because translators need the application to exist. A catalogue that
    // does not load is skipped, and its messages stay untranslated.
    const QLocale brazilian(QLocale::Portuguese, QLocale::Brazil);
    if (qtWords_.load(brazilian, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtWords_);
    if (ownWords_.load(brazilian, QStringLiteral("recibo"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&ownWords_);
}

} // namespace Batch
