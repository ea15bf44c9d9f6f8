// What Windows' spooler said of the last job. Qt's Windows print engine ends
// a job whose EndDoc or last EndPage failed (the spooler did not take it: a
// printer that refuses jobs, one gone meanwhile) as if it had printed, and
// says so only in a warning, "QWin32PrintEngine::end: EndDoc failed
// (<the system's words>)", which the watch keeps.
#include "platform/Spooler.h"

#include <QMessageLogContext>

namespace Platform {

namespace {

const QString EndOfJob = QStringLiteral("QWin32PrintEngine::end: ");

thread_local QString refusal;
QtMessageHandler previous = nullptr;

void Listen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(EndOfJob)) {
        if (refusal.isEmpty()) {
            // The system's words, in brackets after what failed.
            const qsizetype open = message.indexOf(u'(');
            refusal = QStringLiteral("o spooler do Windows não aceitou o trabalho") +
                      (open > 0 ? QStringLiteral(" ") + message.mid(open) : QString());
        }
        return;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

SpoolerWatch::SpoolerWatch()
{
    refusal.clear();
    previous = qInstallMessageHandler(Listen);
}

SpoolerWatch::~SpoolerWatch()
{
    qInstallMessageHandler(previous);
}

QString SpoolerRefusal()
{
    return refusal;
}

} // namespace Platform
