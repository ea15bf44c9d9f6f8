// The window's controls: label, labeled edit, memo, speed button and scroll box.
#include "toolkit/Controls.h"

#include "toolkit/Application.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <limits>

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    FitText();
}

void TLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    FitText();
}

void TLabel::FitText()
{
    const QSize needed = sizeHint();
    if (needed.width() > width() || needed.height() > height())
        resize(std::max(needed.width(), width()), std::max(needed.height(), height()));
}

TLabeledEdit::TLabeledEdit(QWidget* parent) : QLineEdit(parent), editLabel_(new QLabel(parent))
{
    editLabel_->setTextFormat(Qt::PlainText);
    editLabel_->setBuddy(this);
    // No length limit: Qt's default would cut a pasted text at 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    // Nothing beneath the edit is painted again when only its text changed.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QLineEdit::textEdited, this, &TLabeledEdit::JoinLines);
}

void TLabeledEdit::JoinLines(const QString& text)
{
    // A one-line field shows a pasted or dropped line break as a blank but
    // would keep it, and the printed line would end there: each break (CR LF
    // as one) becomes the blank the field shows.
    const auto isBreak = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(text.begin(), text.end(), isBreak))
        return;
    const int cursor = cursorPosition();
    int joinedCursor = cursor;
    QString joined;
    joined.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            if (i < cursor)
                --joinedCursor;
            continue;
        }
        joined += isBreak(text[i]) ? QChar(u' ') : text[i];
    }
    setText(joined);
    setCursorPosition(joinedCursor);
}

void TLabeledEdit::SetCaption(const QString& caption)
{
    editLabel_->setText(caption);
    editLabel_->adjustSize();
    PlaceLabel();
}

void TLabeledEdit::PlaceLabel()
{
    editLabel_->move(x(), y() - editLabel_->height() - LabelSpacing);
}

void TLabeledEdit::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    PlaceLabel();
}

void TLabeledEdit::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    editLabel_->show();
}

void TLabeledEdit::hideEvent(QHideEvent* event)
{
    QLineEdit::hideEvent(event);
    editLabel_->hide();
}

void TLabeledEdit::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().window());
    }
    QLineEdit::paintEvent(event);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // A paragraph's layout drops its shaped glyphs once painted, so every
    // later paint (a blinking cursor, a key that only moves it) and every
    // question of where a position lies would shape the whole paragraph
    // again: hundreds of milliseconds for a pasted page without line
    // breaks, and a second shaping of the old words when new ones replace
    // them. Every changed paragraph keeps its glyphs, as a line edit does.
    // contentsChange comes before textChanged, so a handler of that signal
    // already reads the new text; contentsChanged also covers a change made
    // from within another contentsChange handler, which Qt does not announce.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { text_.reset(); });
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        text_.reset();
        const QTextBlock last = document()->findBlock(from + added);
        for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
            block.layout()->setCacheEnabled(true);
            if (block == last)
                break;
        }
    });
}

QString TMemo::Text() const
{
    if (!text_)
        text_ = toPlainText();
    return *text_;
}

void TMemo::SetText(const QString& value)
{
    if (value == Text())
        return;
    // Replacing the text in place lays it out once, where setPlainText
    // rebuilds the document at twice the cost. The undo history goes, as it
    // does there.
    setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(value);
    setUndoRedoEnabled(true);
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { TApplication::Dispatch(OnClick); });
}

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    auto* content = new QWidget;
    setWidget(content);
    // The box shows its parent's colour, like the rest of the form.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}
