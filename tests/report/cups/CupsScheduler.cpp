// Starting and stopping a CUPS scheduler of the test's own.
#include "tests/report/cups/CupsScheduler.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString PdfModel = QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");

bool Write(const QString& path, const QString& text)
{
    QFile file(path);
    // Success means that every byte was accepted; the count is of UTF-8 bytes, which can exceed
    // the number of characters.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

// Ends the scheduler in an orderly way while the process object and the temporary folder still
// exist.
CupsScheduler::~CupsScheduler()
{
    Stop();
}

// Returns an empty text once the scheduler answers, otherwise the reason it could not be used.
// What the machine lacks is checked first, before anything is written or started. AddPdfQueue
// relies on a successful call, since this is where the tools learn which scheduler to talk to.
QString CupsScheduler::Start()
{
    if (geteuid() != 0)
        return QStringLiteral("a scheduler of its own needs root (it writes queues to file devices)");
    // With a folder given, only that folder is searched; /usr/sbin is often not in an ordinary
    // PATH.
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")});
    if (cupsd.isEmpty())
        return QStringLiteral("cupsd is not installed");
    if (!QFile::exists(PdfModel))
        return QStringLiteral("the PDF printer model of cups-filters is missing: ") + PdfModel;
    if (!dir_.isValid())
        return QStringLiteral("no temporary folder: ") + dir_.errorString();

    // The filters run as the lp user and must reach the spool inside.
    QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFile::ExeGroup | QFile::ExeOther |
                                           QFile::ReadGroup | QFile::ReadOther);
    const QDir root(dir_.path());
    for (const char* sub : {"spool", "cache", "state", "tmp", "log", "out"})
        root.mkpath(QString::fromLatin1(sub));
    // A socket inside the temporary folder needs no network port and stays apart from the system's
    // own scheduler.
    const QString socket = root.filePath(QStringLiteral("cups.sock"));
    // FileDevice Yes lets queues print to file: addresses, which AddPdfQueue needs. The one arg
    // call fills in every %1 with the folder, so spool, cache, state and logs all stay inside it.
    // The second file is not attempted if the first fails.
    const bool written = Write(root.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("Listen ") + socket +
                                                                                QStringLiteral("\nLogLevel info\n"
                                                                                               "<Location />\n"
                                                                                               "  Order allow,deny\n"
                                                                                               "  Allow all\n"
                                                                                               "</Location>\n")) &&
                         Write(root.filePath(QStringLiteral("cups-files.conf")),
                               QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                              "StateDir %1/state\nTempDir %1/tmp\nAccessLog %1/log/access_log\n"
                                              "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n")
                                   .arg(root.path()));
    if (!written)
        return QStringLiteral("could not write the scheduler's configuration in ") + root.path();

    cupsd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Should the test process die, the scheduler goes with it.
    cupsd_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The -f option keeps cupsd in the foreground; otherwise it would detach, and cupsd_ would no
    // longer stand for the running scheduler.
    cupsd_.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root.filePath(QStringLiteral("cupsd.conf")),
                         QStringLiteral("-s"), root.filePath(QStringLiteral("cups-files.conf"))});
    if (!cupsd_.waitForStarted(10000))
        return QStringLiteral("cupsd did not start: ") + cupsd_.errorString();

    // Set in this process, so that lpstat and lpadmin inherit it when Run starts them; it must
    // come before the first of those calls.
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    // Up to 100 tries with 100 ms between them, so about 10 seconds plus the time lpstat itself
    // takes. Looking for the socket first avoids running lpstat while there is nothing to connect
    // to.
    for (int tries = 0; tries < 100; ++tries) {
        if (cupsd_.state() != QProcess::Running)
            return QStringLiteral("cupsd stopped at once; see ") + root.filePath(QStringLiteral("log/error_log"));
        if (QFile::exists(socket) && Run(QStringLiteral("lpstat"), {QStringLiteral("-r")}))
            return {};
        QThread::msleep(100);
    }
    Stop();
    // The failure text, if there is one, comes from the last tool that failed, here normally
    // lpstat.
    return QStringLiteral("cupsd did not answer on ") + socket +
           (failure_.isEmpty() ? QString() : QStringLiteral(" (") + failure_ + u')');
}

void CupsScheduler::Stop()
{
    // Makes a second call harmless, such as the destructor's after a failed Start.
    if (cupsd_.state() == QProcess::NotRunning)
        return;
    // A polite request first, with 10 seconds to finish; only then is the process killed.
    cupsd_.terminate();
    if (!cupsd_.waitForFinished(10000)) {
        cupsd_.kill();
        cupsd_.waitForFinished(5000);
    }
}

bool CupsScheduler::AddPdfQueue(const QString& name)
{
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, while before
    // it lpadmin would read it as a request for encryption.
    return Run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                           QStringLiteral("file://") + OutputOf(name), QStringLiteral("-P"), PdfModel});
}

QString CupsScheduler::OutputOf(const QString& name) const
{
    // A queue named "a" prints to out/a.pdf in the temporary folder; AddPdfQueue uses the same
    // path, so the two cannot drift apart.
    return QDir(dir_.path()).filePath(QStringLiteral("out/") + name + QStringLiteral(".pdf"));
}

bool CupsScheduler::Run(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    // Error output is merged in, so the tool's own complaint ends up in the failure text.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    const QString command = program + u' ' + arguments.join(u' ') + QStringLiteral(": ");
    // False both when the program could not be started and when it is still running after 30
    // seconds; errorString tells which.
    if (!tool.waitForFinished(30000)) {
        failure_ = command + tool.errorString();
        return false;
    }
    const QString said = QString::fromLocal8Bit(tool.readAll()).trimmed();
    // Checked before the exit code, which means nothing after a crash. A success leaves failure_
    // as it was, so it holds the latest failure and not the latest result.
    if (tool.exitStatus() != QProcess::NormalExit)
        failure_ = command + tool.errorString() + u' ' + said;
    else if (tool.exitCode() != 0)
        failure_ = command + QStringLiteral("exit status %1 ").arg(tool.exitCode()) + said;
    else
        return true;
    return false;
}
