// The window's controls: label, labeled edit, memo, speed button and scroll box.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>

#include <functional>
#include <optional>

using TNotifyEvent = std::function<void()>;

// A control that takes the keyboard focus. Its form calls OnExit when the
// focus moves from it to another control of the same window.
class TWinControl
{
public:
    virtual ~TWinControl() = default;

    TNotifyEvent OnExit;
};

// A static text.
class TLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TLabel(QWidget* parent);

    void SetCaption(const QString& caption);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A substitute font may be wider than the designed one: the label grows
    // rather than cut its text.
    void FitText();
};

// A one-line edit with its caption 3 pixels above it, left-aligned, in the
// parent's regular font whatever the edit's own font. Like a windowed
// control it covers its whole rectangle, showing its parent's window colour
// around its panel, so its parent must show that colour beneath it.
class TLabeledEdit : public QLineEdit, public TWinControl
{
    Q_OBJECT

public:
    explicit TLabeledEdit(QWidget* parent);

    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }

    void SetCaption(const QString& caption);
    QLabel* EditLabel() const { return editLabel_; }

    static constexpr int LabelSpacing = 3;

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PlaceLabel();
    void JoinLines(const QString& text);

    QLabel* editLabel_;
};

// A multi-line plain-text box: wraps at its width, no scroll bars, and Tab
// moves the focus instead of inserting a tab.
class TMemo : public QPlainTextEdit, public TWinControl
{
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent);

    // The lines joined by line breaks.
    QString Text() const;
    // Writing the text it already holds keeps the cursor and spares laying
    // the text out again.
    void SetText(const QString& value);

private:
    // The text as last read, until the document changes: the window reads
    // every field for each preview and check, and copying a pasted megabyte
    // out of the document took a millisecond each time.
    mutable std::optional<QString> text_;
};

// A flat button that never takes the focus: clicking it leaves the focus
// where it was.
class TSpeedButton : public QToolButton
{
    Q_OBJECT

public:
    explicit TSpeedButton(QWidget* parent);

    void SetCaption(const QString& caption) { setText(caption); }

    TNotifyEvent OnClick;
};

// A scrolling container with a sunken frame; controls go into Content().
class TScrollBox : public QScrollArea
{
    Q_OBJECT

public:
    explicit TScrollBox(QWidget* parent);

    QWidget* Content() const { return widget(); }
};
