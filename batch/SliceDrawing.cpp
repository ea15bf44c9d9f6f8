// Drawing a batch's pages: on a printer, into a PDF, and a big PDF in slices by processes of the program.
#include "batch/SliceDrawing.h"

#include "batch/CommandLine.h"
#include "batch/Headless.h"
#include "batch/PdfJoin.h"
#include "batch/SignalCleanup.h"
#include "batch/SliceProcesses.h"
#include "platform/DurableFile.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Batch {

namespace {

// The rows as the slices' processes read them: every field of the receipt,
// as the batch converted it, so that they draw what this process would.
constexpr QDataStream::Version RowsVersion = QDataStream::Qt_6_4;

QDataStream& operator<<(QDataStream& out, const Receipt& receipt)
{
    for (const ReceiptField& field : ReceiptFields)
        out << receipt.*field.member;
    out << receipt.ValueCentavos.has_value() << receipt.ValueCentavos.value_or(0) << receipt.IssuedAt;
    return out;
}

QDataStream& operator>>(QDataStream& in, Receipt& receipt)
{
    bool hasCentavos = false;
    qint64 centavos = 0;
    for (const ReceiptField& field : ReceiptFields)
        in >> receipt.*field.member;
    in >> hasCentavos >> centavos >> receipt.IssuedAt;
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

// How many rows are converted for a process at a time: a few pages of its
// drawing, so that every process has rows to draw soon after it starts.
constexpr int RowsAtATime = 32;

// A process drawing a slice of the pages: the rows still to send it, and
// what it has said.
struct Child
{
    SliceProcesses* processes = nullptr;
    int process = -1;
    bool rows = false;  // its receipts are still being written
    bool heard = false; // it may still tell pages
    // Its receipts, from the first-th on: found when first fed, so that
    // finding the last slices' first rows does not delay the start of all.
    const ReceiptsFrom* receipts = nullptr;
    int first = 0;
    NextReceipt next;
    int unsent = 0;     // rows not yet converted for it
    QByteArray pending; // converted, not yet taken
    qsizetype taken = 0;
    int pages = 0;
    bool failing = false; // what follows is its message
    QByteArray message;
    bool finished = false;

    void Heard(const char* bytes, qsizetype size)
    {
        for (qsizetype at = 0; at < size; ++at) {
            if (failing)
                message.append(bytes[at]);
            else if (bytes[at] == '.')
                ++pages;
            else if (bytes[at] == '!')
                failing = true;
        }
    }

    // Writes what the process can take now, converting rows as it goes,
    // without waiting; its rows are closed once all are sent.
    void Feed()
    {
        while (rows) {
            if (taken == pending.size() && unsent > 0) {
                pending.clear();
                taken = 0;
                QDataStream out(&pending, QIODevice::WriteOnly);
                out.setVersion(RowsVersion);
                for (int row = 0; row < RowsAtATime && unsent > 0; ++row, --unsent) {
                    Receipt receipt;
                    if (!next)
                        next = (*receipts)(first);
                    next(receipt);
                    out << receipt;
                }
            }
            if (taken == pending.size()) {
                Stop();
                return;
            }
            const qsizetype now = processes->Write(process, pending.constData() + taken, pending.size() - taken);
            if (now > 0)
                taken += now;
            else if (now == 0)
                return;
            else
                Stop(); // the process has gone: its status says why
        }
    }

    void Stop()
    {
        processes->CloseInput(process);
        rows = false;
        next = nullptr;
        pending = QByteArray();
    }
};

// Starts this program drawing into output the count receipts it will be
// sent from the first-th on; false when no process can be had.
bool Start(SliceProcesses& processes, Child& child, int copies, const QString& output, const ReceiptsFrom& receipts,
           int first, int count)
{
    const int process = processes.Start({QString::fromLatin1(DrawSliceOption), QString::number(copies), output});
    if (process < 0)
        return false;
    child.processes = &processes;
    child.process = process;
    child.rows = true;
    child.heard = true;
    child.receipts = &receipts;
    child.first = first;
    child.unsent = count;
    QDataStream out(&child.pending, QIODevice::WriteOnly);
    out.setVersion(RowsVersion);
    out << qint32(count);
    return true;
}

// A slice's file beside the output, removed when it goes. Made with a name
// of its own and then no handle on it: Windows' Qt keeps a temporary file
// open until the object goes, and there a file open cannot be removed, by
// the batch stopped from its console either (Ctrl+C left the slices' files).
class PartFile
{
public:
    explicit PartFile(const QString& pattern)
    {
        QTemporaryFile file(pattern);
        if (!file.open()) {
            error_ = file.errorString();
            return;
        }
        file.setAutoRemove(false);
        name_ = file.fileName();
    }
    ~PartFile()
    {
        if (!name_.isEmpty())
            QFile::remove(name_);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool Made() const { return !name_.isEmpty(); }
    QString FileName() const { return name_; }
    QString ErrorString() const { return error_; }

private:
    QString name_;
    QString error_;
};

// A failure of the drawing into the file, told as the disk's when it has no
// room left: looked at at once, while the slices still take their room. A
// process that stops for want of it says only that it could not go on.
[[noreturn]] void Fail(const QFileInfo& file, const QString& why, bool full = false)
{
    if (full || Platform::LittleRoomIn(file.absolutePath(), qint64(1024) * 1024))
        throw EOutputFull(why);
    throw EPrintError(why);
}

// The slices drawn side by side, each by a process of this program started
// afresh (a process forked from this one would inherit its threads, its
// display connection and its open book), then joined in order. Qt's font
// database takes one lock for every text drawn, and threads drawing side
// by side spend their time queueing on it. The rows are converted here,
// once, so that numbers, dates and words are decided by this process alone,
// a few at a time for each process as it draws. False, with nothing left
// behind, when no process can be had or a slice is in a form the join does
// not take.
bool DrawInSlices(const QString& path, int pages, int copies, int slices, const ReceiptsFrom& receipts,
                  const std::function<void(const Receipt&)>& each, int& told, const std::function<void(int)>& done,
                  const std::function<void(DrawMoment)>& at)
{
    const QFileInfo info(path);
    std::vector<std::unique_ptr<PartFile>> parts;
    for (int slice = 0; slice < slices; ++slice) {
        parts.push_back(std::make_unique<PartFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                                   QStringLiteral(".XXXXXX")));
        if (!parts.back()->Made())
            Fail(info, info.absolutePath() + QStringLiteral(": ") + parts.back()->ErrorString());
        SignalCleanup::AddFile(parts.back()->FileName());
    }
    std::optional<PdfJoin> join;
    try {
        join.emplace(QFile::encodeName(path).toStdString());
    } catch (const EPdfJoinFailed& error) {
        Fail(info, error.Message(), error.DiskFull());
    }

    // A failure here leaves no process drawing for nothing.
    SliceProcesses processes;
    std::vector<Child> children(slices);
    for (int slice = 0; slice < slices; ++slice) {
        const int begin = int(qint64(pages) * slice / slices);
        const int end = int(qint64(pages) * (slice + 1) / slices);
        if (!Start(processes, children[slice], copies, parts[slice]->FileName(), receipts, begin, end - begin))
            return false;
    }
    if (at)
        at(DrawMoment::SlicesStarted);

    // Meanwhile, between the processes' turns, the receipts once more in
    // order for the caller.
    const NextReceipt inOrder = receipts(0);
    const auto tell = [&](int rows) {
        for (const int last = std::min(told + rows, pages); told < last; ++told) {
            Receipt receipt;
            inOrder(receipt);
            each(receipt);
        }
    };

    // Slices are joined in order as soon as they and those before them
    // are drawn, and removed: at no time are all of them on the disk.
    int joined = 0;
    for (;;) {
        for (; joined < slices && children[joined].finished; ++joined) {
            try {
                join->Add(QFile::encodeName(parts[joined]->FileName()).toStdString());
            } catch (const EPdfNotJoinable&) {
                return false;
            } catch (const EPdfJoinFailed& error) {
                Fail(info, error.Message(), error.DiskFull());
            }
            parts[joined].reset();
            if (joined == 0 && at)
                at(DrawMoment::FirstSliceJoined);
        }
        int drawn = 0;
        bool listening = false;
        for (Child& child : children) {
            drawn += child.pages;
            child.Feed();
            listening = listening || child.heard || child.rows;
        }
        done(drawn);
        if (!listening)
            break;
        tell(RowsAtATime);
        processes.Wait(told == pages ? 100 : 0);
        for (Child& child : children) {
            if (!child.heard)
                continue;
            char buffer[512];
            const qsizetype got = processes.Read(child.process, buffer, sizeof buffer);
            if (got > 0)
                child.Heard(buffer, got);
            if (got >= 0)
                continue;
            child.heard = false;
            if (!processes.Succeeded(child.process))
                Fail(info, child.message.isEmpty() ? TQuickRep::tr("Could not finish printing on \"%1\".").arg(path)
                                                   : QString::fromUtf8(child.message));
            child.finished = true;
        }
    }
    tell(pages);
    try {
        join->Finish();
    } catch (const EPdfJoinFailed& error) {
        Fail(info, error.Message(), error.DiskFull());
    }
    return true;
}

// What a slice's process tells the batch; a batch that is gone ends it.
void Tell(const QByteArray& bytes)
{
    if (!SliceProcesses::TellBatch(bytes))
        std::_Exit(ExitFailed);
}

} // namespace

void DrawPages(QPrinter& printer, int copies, int count, const NextReceipt& next,
               const std::function<void(const Receipt&)>& drawn)
{
    std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
    report->PrintPainted(printer, count, [&](QPainter& painter, int) {
        Receipt receipt;
        next(receipt);
        PaintReceipt(receipt, copies, painter, report->PageLayout());
        drawn(receipt);
    });
}

void DrawPdf(const QString& path, int pages, int copies, int slices, const ReceiptsFrom& receipts,
             const std::function<void(const Receipt&)>& each, const std::function<void(int pages)>& done,
             const std::function<void(DrawMoment)>& at)
{
    // The receipts already told to each, when the slices could not be joined.
    int told = 0;
    if (slices > 1 && DrawInSlices(path, pages, copies, slices, receipts, each, told, done, at))
        return;
    const auto printer = PdfPrinter(path);
    int drawn = 0;
    DrawPages(*printer, copies, pages, receipts(0), [&](const Receipt& receipt) {
        if (drawn >= told)
            each(receipt);
        done(++drawn);
    });
}

int RunDrawSlice(int argc, char** argv)
{
    SliceProcesses::BecomeSlice();
    if (argc != 4)
        return ExitUsage;
    DrawingApplication application(argc, argv);
    const int copies = std::atoi(argv[2]);
    const QString output = QFile::decodeName(argv[3]);
    // Read as they are drawn: the batch converts them meanwhile.
    QFile input;
    QDataStream rows(&input);
    rows.setVersion(RowsVersion);
    try {
        const auto unreadable = [] {
            return EPrintError(QStringLiteral("os recibos a desenhar não puderam ser lidos"));
        };
        qint32 count = -1;
        if (input.open(0, QIODevice::ReadOnly)) // standard input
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
