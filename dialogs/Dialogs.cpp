// The program's message and error boxes.
#include "dialogs/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace Dialogs {
namespace {

QString& StoredTitle()
{
    static QString title;
    return title;
}

// A box is read, and laying out a text of a megabyte takes seconds: the
// middle of a very long text gives way to an ellipsis.
QString Readable(const QString& text)
{
    constexpr qsizetype Kept = MaxShownLength / 2;
    if (text.size() <= MaxShownLength)
        return text;
    qsizetype head = Kept;
    if (text[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = text.size() - Kept;
    if (text[tail].isLowSurrogate())
        ++tail;
    return text.left(head) + QStringLiteral(" … ") + text.mid(tail);
}

// Shows the box as plain text, centred on the screen rather than on
// whichever window happens to be active. The box is owned by the active
// window, so it stays above it; that window gets the activation back when the
// box closes, whether or not a window manager would hand it back.
int Exec(QMessageBox& box)
{
    const QPointer<QWidget> owner = box.parentWidget();
    box.setTextFormat(Qt::PlainText);
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    const int answer = box.exec();
    if (owner && owner->isVisible())
        owner->activateWindow();
    return answer;
}

void Run(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, Title(), Readable(text), QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(icon == QMessageBox::Critical ? "ErrorBox" : "MessageBox");
    Exec(box);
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

bool Ask(const QString& text)
{
    QMessageBox box(QMessageBox::Question, Title(), Readable(text), QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Não"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return Exec(box) == QMessageBox::Yes;
}

} // namespace Dialogs

namespace Dialogs {

bool AskRetry(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, Title(), Readable(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("RetryBox"));
    QPushButton* retry = box.addButton(QStringLiteral("Tentar de novo"), QMessageBox::AcceptRole);
    QPushButton* back = box.addButton(QStringLiteral("Voltar"), QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    box.setEscapeButton(back);
    Exec(box);
    return box.clickedButton() == retry;
}

} // namespace Dialogs
