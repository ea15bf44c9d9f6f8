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

// The dialog lists its folder in the background and, once it has, selects
// there the file it proposes when that exists; a selection is what the
// dialog returns before any name typed, unless its name field has the focus
// when the name is typed (not so on a busy machine, where the window may not
// be active yet). The listing is waited for.
inline void WaitForTheListing(QFileDialog& dialog)
{
    if (!QFileInfo(dialog.selectedFiles().value(0)).isFile())
        return;
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(view && view->selectionModel());
    QTRY_VERIFY_WITH_TIMEOUT(view->selectionModel()->hasSelection(), 10000);
}

// Types the file's whole path into the dialog, as a user may, once the
// dialog has listed its folder, and drops the file it selected there: the
// path typed is the dialog's choice. Selecting the file through the folder
// view instead would race with the view's loading in the background.
inline void ChooseFile(QFileDialog& dialog, const QString& path)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    WaitForTheListing(dialog);
    if (auto* view = dialog.findChild<QListView*>(QStringLiteral("listView")); view && view->selectionModel())
        view->selectionModel()->clear();
    name->setText(path);
    QCOMPARE(dialog.selectedFiles(), QStringList{path});
}

// Types the path and accepts the dialog; cancels it when the dialog would
// not take that path, so that nothing is written anywhere else.
inline void ChooseFileAndAccept(QFileDialog& dialog, const QString& path)
{
    ChooseFile(dialog, path);
    if (QTest::currentTestFailed())
        static_cast<QDialog&>(dialog).reject();
    else
        static_cast<QDialog&>(dialog).accept();
}
