#include "batch/SliceDrawing.h"

#include "batch/CommandLine.h"
#include "batch/Headless.h"
#include "batch/Leftovers.h"
#include "batch/PdfJoin.h"
#include "report/Receipt.h"
#include "reporting/QuickRep.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Batch {

namespace {

// The rows as the slices' processes read them: every field of the receipt,
// as the batch converted it, so that they draw what this process would.
constexpr QDataStream::Version RowsVersion = QDataStream::Qt_6_4;

QDataStream& operator<<(QDataStream& out, const Receipt& receipt)
{
    out << receipt.Number << receipt.Value << receipt.ReceivedFrom << receipt.PayerAddress << receipt.AmountInWords
        << receipt.Reference << receipt.City << receipt.Date << receipt.Issuer << receipt.IssuerId
        << receipt.IssuerAddress << receipt.ValueCentavos.has_value() << receipt.ValueCentavos.value_or(0)
        << receipt.IssuedAt;
    return out;
}

QDataStream& operator>>(QDataStream& in, Receipt& receipt)
{
    bool hasCentavos = false;
    qint64 centavos = 0;
    in >> receipt.Number >> receipt.Value >> receipt.ReceivedFrom >> receipt.PayerAddress >> receipt.AmountInWords >>
        receipt.Reference >> receipt.City >> receipt.Date >> receipt.Issuer >> receipt.IssuerId >>
        receipt.IssuerAddress >> hasCentavos >> centavos >> receipt.IssuedAt;
    receipt.ValueCentavos = hasCentavos ? std::optional<qint64>(centavos) : std::nullopt;
    return in;
}

std::unique_ptr<QPrinter> PdfPrinter(const QString& output)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(output);
    return printer;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t now = write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (now < 0 && errno == EINTR)
            continue;
        if (now <= 0)
            return false;
        written += now;
    }
    return true;
}

// A process drawing a slice of the pages, and what it has said.
struct Child
{
    pid_t pid = -1;
    int pipe = -1;
    int pages = 0;
    bool failing = false; // what follows is its message
    QByteArray message;
    bool finished = false;

    void Heard(const char* bytes, ssize_t size)
    {
        for (ssize_t at = 0; at < size; ++at) {
            if (failing)
                message.append(bytes[at]);
            else if (bytes[at] == '.')
                ++pages;
            else if (bytes[at] == '!')
                failing = true;
        }
    }
};

// Starts this program drawing into output the slice of the rows that
// begins at offset; false when no process can be had.
bool Start(Child& child, int rows, off_t offset, int copies, const QString& output)
{
    // A description of the rows' file of its own, so that each process reads from its own place.
    const int input = open(("/proc/self/fd/" + std::to_string(rows)).c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return false;
    const auto closeInput = qScopeGuard([&] { close(input); });
    int ends[2];
    if (lseek(input, offset, SEEK_SET) != offset || pipe2(ends, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    QByteArray program = QFile::encodeName(QCoreApplication::arguments().value(0, QStringLiteral("recibo")));
    QByteArray option(DrawSliceOption);
    QByteArray copiesText = QByteArray::number(copies);
    QByteArray outputName = QFile::encodeName(output);
    char* arguments[] = {program.data(), option.data(), copiesText.data(), outputName.data(), nullptr};
    pid_t pid = -1;
    // The very program this process runs, even when a newer one has been installed meanwhile.
    const int failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        return false;
    }
    Leftovers::AddChild(pid);
    child.pid = pid;
    child.pipe = ends[0];
    return true;
}

// The slices drawn side by side, each by a process of this program started
// afresh (a process forked from this one would inherit its threads, its
// display connection and its open book), then joined in order. Qt's font
// database takes one lock for every text drawn, and threads drawing side
// by side spend their time queueing on it. False, with nothing left behind,
// when a slice is in a form the join does not take.
bool DrawInSlices(const QString& path, int pages, int copies, int slices, const ReceiptsFrom& receipts,
                  const std::function<void(const Receipt&)>& each, bool& counted, const std::function<void(int)>& done)
{
    // The rows, converted once, here: numbers, dates and words are decided
    // by this process alone. In memory, so that no file of them is left.
    const int rows = memfd_create("recibo-rows", MFD_CLOEXEC);
    if (rows < 0)
        return false;
    const auto closeRows = qScopeGuard([&] { close(rows); });
    std::vector<off_t> offsets;
    {
        const NextReceipt next = receipts(0);
        off_t written = 0;
        for (int slice = 0; slice < slices; ++slice) {
            const int begin = int(qint64(pages) * slice / slices);
            const int end = int(qint64(pages) * (slice + 1) / slices);
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(RowsVersion);
            out << qint32(end - begin);
            for (int row = begin; row < end; ++row) {
                Receipt receipt;
                next(receipt);
                each(receipt);
                out << receipt;
            }
            if (!WriteAll(rows, bytes))
                throw EPrintError(QString::fromLocal8Bit(std::strerror(errno)));
            offsets.push_back(written);
            written += off_t(bytes.size());
        }
        counted = true;
    }

    const QFileInfo info(path);
    std::vector<std::unique_ptr<QTemporaryFile>> parts;
    for (int slice = 0; slice < slices; ++slice) {
        parts.push_back(std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                                         QStringLiteral(".XXXXXX")));
        if (!parts.back()->open())
            throw EPrintError(info.absolutePath() + QStringLiteral(": ") + parts.back()->errorString());
        Leftovers::AddFile(parts.back()->fileName());
        parts.back()->close();
    }
    std::optional<PdfJoin> join;
    try {
        join.emplace(QFile::encodeName(path).toStdString());
    } catch (const std::exception& error) {
        throw EPrintError(QString::fromLocal8Bit(error.what()));
    }

    std::vector<Child> children(slices);
    // A failure here leaves no process drawing for nothing.
    const auto cleanUp = qScopeGuard([&] {
        for (Child& child : children) {
            if (child.pipe < 0)
                continue;
            close(child.pipe);
            kill(child.pid, SIGKILL);
            while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            Leftovers::RemoveChild(child.pid);
        }
    });
    int drawnHere = 0;
    for (int slice = 0; slice < slices; ++slice) {
        const int begin = int(qint64(pages) * slice / slices);
        const int end = int(qint64(pages) * (slice + 1) / slices);
        Child& child = children[slice];
        if (Start(child, rows, offsets[slice], copies, parts[slice]->fileName()))
            continue;
        // No process to spare: this one draws the slice itself.
        const auto printer = PdfPrinter(parts[slice]->fileName());
        DrawPages(*printer, copies, end - begin, receipts(begin), [&](const Receipt&) { ++drawnHere; });
        child.finished = true;
    }

    // Slices are joined in order as soon as they and those before them
    // are drawn, and removed: at no time are all of them on the disk.
    int joined = 0;
    for (;;) {
        for (; joined < slices && children[joined].finished; ++joined) {
            try {
                join->Add(QFile::encodeName(parts[joined]->fileName()).toStdString());
            } catch (const EPdfNotJoinable&) {
                return false;
            } catch (const std::exception& error) {
                throw EPrintError(QString::fromLocal8Bit(error.what()));
            }
            parts[joined].reset();
        }
        int drawn = drawnHere;
        for (const Child& child : children)
            drawn += child.pages;
        done(drawn);
        std::vector<pollfd> listening;
        for (const Child& child : children)
            if (child.pipe >= 0)
                listening.push_back({child.pipe, POLLIN, 0});
        if (listening.empty())
            break;
        if (poll(listening.data(), listening.size(), 100) < 0 && errno != EINTR)
            throw EPrintError(QString::fromLocal8Bit(std::strerror(errno)));
        for (Child& child : children) {
            const auto polled = std::find_if(listening.begin(), listening.end(),
                                             [&](const pollfd& entry) { return entry.fd == child.pipe; });
            if (polled == listening.end() || polled->revents == 0)
                continue;
            char buffer[512];
            const ssize_t got = read(child.pipe, buffer, sizeof buffer);
            if (got > 0) {
                child.Heard(buffer, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            close(child.pipe);
            child.pipe = -1;
            int status = 0;
            while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            Leftovers::RemoveChild(child.pid);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                throw EPrintError(child.message.isEmpty()
                                      ? TQuickRep::tr("Could not finish printing on \"%1\".").arg(path)
                                      : QString::fromUtf8(child.message));
            child.finished = true;
        }
    }
    try {
        join->Finish();
    } catch (const std::exception& error) {
        throw EPrintError(QString::fromLocal8Bit(error.what()));
    }
    return true;
}

// What a slice's process tells the batch; a batch that is gone ends it.
void Tell(const QByteArray& bytes)
{
    if (!WriteAll(STDOUT_FILENO, bytes))
        std::_Exit(ExitFailed);
}

} // namespace

void DrawPages(QPrinter& printer, int copies, int count, const NextReceipt& next,
               const std::function<void(const Receipt&)>& drawn)
{
    std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
    SetCopiesPerSheet(*report, copies);
    report->PrintPages(printer, count, [&](int) {
        Receipt receipt;
        next(receipt);
        FillReceipt(*report, receipt);
        drawn(receipt);
    });
}

void DrawPdf(const QString& path, int pages, int copies, int slices, const ReceiptsFrom& receipts,
             const std::function<void(const Receipt&)>& each, const std::function<void(int pages)>& done)
{
    bool counted = false;
    if (slices > 1 && DrawInSlices(path, pages, copies, slices, receipts, each, counted, done))
        return;
    const auto printer = PdfPrinter(path);
    int drawn = 0;
    DrawPages(*printer, copies, pages, receipts(0), [&](const Receipt& receipt) {
        if (!counted)
            each(receipt);
        done(++drawn);
    });
}

int RunDrawSlice(int argc, char** argv)
{
    // Nothing to draw for once the batch is gone, however it ended.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 4)
        return ExitUsage;
    DrawingApplication application(argc, argv);
    const int copies = std::atoi(argv[2]);
    const QString output = QFile::decodeName(argv[3]);
    QFile input;
    QDataStream rows(&input);
    rows.setVersion(RowsVersion);
    try {
        const auto unreadable = [] {
            return EPrintError(QStringLiteral("os recibos a desenhar não puderam ser lidos"));
        };
        qint32 count = -1;
        if (input.open(STDIN_FILENO, QIODevice::ReadOnly))
            rows >> count;
        if (rows.status() != QDataStream::Ok || count < 0)
            throw unreadable();
        const auto printer = PdfPrinter(output);
        DrawPages(
            *printer, copies, count,
            [&](Receipt& receipt) {
                rows >> receipt;
                if (rows.status() != QDataStream::Ok)
                    throw unreadable();
                return true;
            },
            [](const Receipt&) { Tell("."); });
    } catch (const Exception& error) {
        Tell('!' + error.Message().toUtf8());
        return ExitFailed;
    }
    return ExitPrinted;
}

} // namespace Batch
