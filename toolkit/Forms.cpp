// A fixed-border window centred on the screen, with key preview and tab-order focus moves.
#include "toolkit/Forms.h"

#include "toolkit/Application.h"
#include "toolkit/Controls.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // Only the close button: no minimise, no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Key preview: the form sees every key before its controls do.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &TForm::FocusChanged);
}

TForm::~TForm()
{
    // The controls go with the form: no key or exit reaches a half-destroyed one.
    qApp->removeEventFilter(this);
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TForm::SetClientSize(int width, int height)
{
    setFixedSize(width, height);
}

namespace {

// A bitmap family draws a size it lacks in one of the sizes it has, which
// may be far smaller (Wine's "MS Sans Serif" ends at 16 pixels): its
// ascent must reach the size asked for, and not go much beyond it.
bool DrawsPixelSize(const QString& family, int pixelSize)
{
    if (pixelSize <= 0 || QFontDatabase::isSmoothlyScalable(family))
        return true;
    QFont font(family);
    font.setPixelSize(pixelSize);
    const qreal ascent = QFontMetricsF(font).ascent();
    return ascent >= 0.9 * pixelSize && ascent <= 1.25 * pixelSize;
}

} // namespace

QString TForm::InstalledSansFamily(const QString& designed, int pixelSize)
{
    // Looked up among the installed families by name: hasFamily() first asks
    // fontconfig to resolve each name as an alias, which costs start-up a
    // pattern substitution per name asked.
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(designed, Qt::CaseInsensitive) && DrawsPixelSize(designed, pixelSize))
        return designed;
    for (const QString& family :
         {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")}) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return designed;
}

void TForm::SelectNext(bool forward)
{
    focusNextPrevChild(forward);
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    // A key event travels up the parent chain when a control ignores it; the
    // form sees it once, when its focused control receives it.
    if (event->type() != QEvent::KeyPress || !OnKeyPress || watched != focusWidget())
        return false;

    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    QChar key;
    switch (keyEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = QChar(13); break;
    case Qt::Key_Escape: key = QChar(27); break;
    default:
        if (keyEvent->text().isEmpty())
            return false;
        key = keyEvent->text().front();
        break;
    }
    TApplication::Dispatch([&] { OnKeyPress(key); });
    return key.isNull();
}

void TForm::FocusChanged(QWidget* old, QWidget* now)
{
    // An exit is a move to another control of this window; the window only
    // losing activation (a message box, another program) is none.
    if (!old || !now || old->window() != this || now->window() != this)
        return;
    if (auto* control = dynamic_cast<TWinControl*>(old))
        TApplication::Dispatch(control->OnExit);
}

void TForm::showEvent(QShowEvent* event)
{
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = this->screen())
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameSize(), screen->availableGeometry())
                     .topLeft());
        if (activeControl_)
            activeControl_->setFocus(Qt::OtherFocusReason);
        // A window manager would make the new window the active one; without
        // one (a bare X server) the form asks for it itself.
        activateWindow();
    }
    QWidget::showEvent(event);
}
