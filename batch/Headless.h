// The application object of the modes that draw pages without a window.
#pragma once

#include <QGuiApplication>
#include <QTranslator>

namespace Batch {

// Qt's notes about the session (no runtime folder in a cron job, and the
// like) are not the batch's business: what the user must know, the batch
// says itself. Installed as Qt's message handler.
void KeepQtNotesOut(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The application of the modes that draw pages without a window: on the
// platform that draws into memory unless QT_QPA_PLATFORM says otherwise,
// the allocator set for page after page, and Portuguese for the printing
// messages passed on. argc must outlive it.
class DrawingApplication
{
public:
    DrawingApplication(int& argc, char** argv);

private:
    static int& Prepared(int& argc);

    QGuiApplication application_;
    QTranslator qtWords_;
    QTranslator ownWords_;
};

} // namespace Batch
