// The application object: the title, Qt's translations and the error box for escaped errors.
#pragma once

#include "dialogs/Dialogs.h"

#include <QApplication>
#include <QString>

#include <functional>

// The application object: the title every message box carries, Qt's own
// translations for the user's language, and the boundary at which an error
// escaping an event handler becomes the error box.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static TApplication* Instance();

    // The executable's file name up to the first full stop, capitalised, every
    // letter after the first in lower case: "recibo" gives "Recibo".
    static QString TitleFromExecutable(const QString& path);

    // The caption of every message box.
    static QString Title() { return Dialogs::Title(); }

    // Runs an event handler. An exception that leaves it is shown in the error
    // box (its message followed by a full stop) and the program goes on; no
    // exception ever unwinds through Qt's event loop.
    static void Dispatch(const std::function<void()>& handler) noexcept;

private:
    static void ShowException(const std::exception& error);
};
