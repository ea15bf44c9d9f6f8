// The application object: the title, Qt's translations and the error box for escaped errors.
#include "toolkit/Application.h"

#include "dialogs/Dialogs.h"
#include "extens/Extens.h"
#include "preview/QRPreview.h"
#include "record/Exception.h"
#include "report/QuickRep.h"
#include "toolkit/Style.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QTranslator>

namespace {

// Sizes in the window are pixels; the screen's density must not rescale them.
int& PrepareEnvironment(int& argc)
{
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    return argc;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(PrepareEnvironment(argc), argv)
{
    // The installed desktop entry's name: Wayland desktops find the window's
    // icon and menu entry by it.
    setDesktopFileName(QStringLiteral("br.recibo.Recibo"));
    // The settings' file is the program's own, ~/.config/recibo/recibo.conf,
    // whatever the executable is called.
    setOrganizationName(QStringLiteral("recibo"));
    setApplicationName(QStringLiteral("recibo"));
    setApplicationVersion(QStringLiteral(RECIBO_VERSION));
    Dialogs::SetTitle(TitleFromExecutable(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString()));
    // An amount typed out of range is told in the message box.
    Extens::SetOutOfRangeReporter(&Dialogs::ShowMessage);
    // A report is previewed in our preview window; a print, a save or a
    // prepared receipt that failed is told in the error box.
    TQuickRep::SetPreviewMaker([](TQRPreviewPages pages, QWidget* owner) -> TQRPreviewWindow* {
        return new TQRPreview(std::move(pages), owner);
    });
    TQuickRep::SetErrorReporter(&Dialogs::ShowError);

    // Qt's own dialogs (printing, standard buttons) in the user's language.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    // Our own words where Qt has none, built into the program: the page's
    // and the preview's.
    for (const QString& words : {QStringLiteral("recibo"), QStringLiteral("recibo_preview")}) {
        auto* own = new QTranslator(this);
        if (own->load(QLocale::system(), words, QStringLiteral("_"), QStringLiteral(":/i18n")))
            installTranslator(own);
        else
            delete own;
    }

    setStyle(new TStyle(style()->name()));
}

TApplication::~TApplication()
{
    Extens::SetOutOfRangeReporter(nullptr);
    TQuickRep::SetErrorReporter(nullptr);
    TQuickRep::SetPreviewMaker(nullptr);
}

TApplication* TApplication::Instance()
{
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

QString TApplication::TitleFromExecutable(const QString& path)
{
    const QString name = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
    return name.left(1).toUpper() + name.mid(1).toLower();
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept
{
    if (!handler)
        return;
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception(QStringLiteral("Unknown error")));
    }
}

void TApplication::ShowException(const std::exception& error)
{
    try {
        const auto* own = dynamic_cast<const Exception*>(&error);
        const QString message = own ? own->Message() : QString::fromUtf8(error.what());
        Dialogs::ShowError(message + QLatin1Char('.'));
    } catch (...) {
        // Showing the box failed (out of memory); the program still goes on.
    }
}
