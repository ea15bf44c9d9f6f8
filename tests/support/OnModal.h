// Answers the first modal dialog of a given type that a handler opens.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QtTest>

#include <functional>

// Runs `body` once on the first modal widget of type T that shows up while
// it is alive, so a test can answer a dialog that a handler opens.
template <typename T> class OnModal
{
public:
    explicit OnModal(std::function<void(T&)> body) : body_(std::move(body))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!widget || ran_)
                return;
            ran_ = true;
            timer_.stop();
            body_(*widget);
        });
        timer_.start();
    }

    bool Ran() const { return ran_; }

private:
    std::function<void(T&)> body_;
    QTimer timer_;
    bool ran_ = false;
};

// Types the file's whole path into the dialog, as a user may. Selecting it
// through the dialog's folder view instead would race with the view's loading
// in the background, which resets the choice on a busy machine.
inline void ChooseFile(QFileDialog& dialog, const QString& path)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    QCOMPARE(dialog.selectedFiles(), QStringList{path});
}

// The dialog lists its folder in the background and, once it has, selects
// there the file it proposes when that exists; accepted before, on a busy
// machine, the dialog takes that file instead of the path typed. The
// listing is waited for.
inline void WaitForTheListing(QFileDialog& dialog)
{
    if (!QFileInfo(dialog.selectedFiles().value(0)).isFile())
        return;
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(view && view->selectionModel());
    QTRY_VERIFY_WITH_TIMEOUT(view->selectionModel()->hasSelection(), 10000);
}

// Types the path and accepts the dialog.
inline void ChooseFileAndAccept(QFileDialog& dialog, const QString& path)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    WaitForTheListing(dialog);
    name->setText(path);
    static_cast<QDialog&>(dialog).accept();
}
