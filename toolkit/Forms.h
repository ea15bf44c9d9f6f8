// A fixed-border window centred on the screen, with key preview and tab-order focus moves.
#pragma once

#include <QWidget>

#include <functional>

class QChar;

// Called with each typed character before the focused control sees it; set
// the key to 0 to swallow it.
using TKeyPressEvent = std::function<void(QChar& key)>;

// A window with a fixed dialog border, placed at the centre of the screen,
// with key preview and tab-order focus moves.
class TForm : public QWidget
{
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    void SetClientSize(int width, int height);

    // A designed sans-serif family where it is installed and draws the
    // pixel size (0: any), else the first installed of its look-alikes
    // (Liberation Sans first). Asking for a missing family by name makes Qt
    // search every font for a fallback; a bitmap family (Wine's "MS Sans
    // Serif") comes in a few sizes only and draws the others far smaller.
    static QString InstalledSansFamily(const QString& designed, int pixelSize = 0);

    // The control that takes the focus when the form is shown.
    void SetActiveControl(QWidget* control) { activeControl_ = control; }

    // Moves the focus to the next (or previous) tab stop of the form,
    // wrapping around at either end.
    void SelectNext(bool forward);

    TKeyPressEvent OnKeyPress;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FocusChanged(QWidget* old, QWidget* now);

    QWidget* activeControl_ = nullptr;
    bool placed_ = false;
};
