// No scheduler of the test's own on Windows: Windows' printers are the
// system's, and under Wine they are the queues of the scheduler that
// scripts/windows-test starts for every suite at once (Wine's spooler lists
// a scheduler's queues as its printers), whose default a test must not
// change beside the others.
#include "tests/report/cups/CupsScheduler.h"

CupsScheduler::~CupsScheduler() = default;

QString CupsScheduler::Start()
{
    return QStringLiteral("Windows' printers are the system's, not a test's (under Wine scripts/windows-test "
                          "prints the batch on them)");
}

void CupsScheduler::Stop() {}

bool CupsScheduler::AddPdfQueue(const QString&)
{
    failure_ = Start();
    return false;
}

QString CupsScheduler::OutputOf(const QString& name) const
{
    return dir_.filePath(name + QStringLiteral(".pdf"));
}

bool CupsScheduler::Run(const QString&, const QStringList&)
{
    failure_ = Start();
    return false;
}
