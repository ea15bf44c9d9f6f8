#include "dialogs/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace Dialogs {
namespace {

QString& StoredTitle()
{
    static QString title;
    return title;
}

void Run(QMessageBox::Icon icon, const QString& text)
{
    // Owned by the active window, so it stays above it and hands the focus
    // back when closed.
    QMessageBox box(icon, Title(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(icon == QMessageBox::Critical ? "ErrorBox" : "MessageBox");
    // Centred on the screen, not on whichever window happens to be active.
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
}

} // namespace

QString Title()
{
    return StoredTitle();
}
void SetTitle(const QString& title)
{
    StoredTitle() = title;
}

void ShowMessage(const QString& text)
{
    Run(QMessageBox::NoIcon, text);
}
void ShowError(const QString& text)
{
    Run(QMessageBox::Critical, text);
}

} // namespace Dialogs
