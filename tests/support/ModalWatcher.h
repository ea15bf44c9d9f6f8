// Records and closes every message box a handler opens, for the tests to check.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <vector>

// Records and closes every message box that becomes the active modal widget
// while it is alive, so a test can drive handlers that open boxes and then
// check what the user was shown.
class ModalWatcher
{
public:
    struct Box
    {
        QString objectName;
        QString title;
        QString text;
        QMessageBox::Icon icon;
        Qt::TextFormat textFormat;
        QMessageBox::StandardButtons buttons;
    };

    // Questions (Sim/Não) are answered Não by closing them, unless told to
    // answer Sim; answered Sim, they are not recorded, so that a test of
    // something else sees only the messages.
    enum Questions { RecordQuestions, AnswerQuestionsYes };

    explicit ModalWatcher(Questions questions = RecordQuestions) : questions_(questions)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    const std::vector<Box>& Boxes() const { return boxes_; }

private:
    void Poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last_)
            return;
        last_ = box;
        if (questions_ == AnswerQuestionsYes && box->button(QMessageBox::Yes)) {
            box->button(QMessageBox::Yes)->click();
            return;
        }
        boxes_.push_back({box->objectName(), box->windowTitle(), box->text(), box->icon(), box->textFormat(),
                          box->standardButtons()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->close();
    }

    Questions questions_;
    QTimer timer_;
    QPointer<QMessageBox> last_;
    std::vector<Box> boxes_;
};
