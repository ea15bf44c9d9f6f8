// The modes without a window as the command line runs them: a batch read, drawn, recorded and put in place.
#include "batch/Batch.h"

#include "batch/BatchBook.h"
#include "batch/BatchFailure.h"
#include "batch/BatchFile.h"
#include "batch/BatchInput.h"
#include "batch/Headless.h"
#include "batch/Messages.h"
#include "batch/NewBook.h"
#include "batch/OutputReplacement.h"
#include "batch/PrinterChoice.h"
#include "batch/Progress.h"
#include "batch/SignalCleanup.h"
#include "batch/SliceDrawing.h"
#include "batch/Summary.h"
#include "batch/TestPause.h"
#include "book/ReceiptStore.h"
#include "bookservice/BookService.h"
#include "platform/FileAccess.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPrinter>
#include <QThread>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace Batch {

namespace {

// Whether both names, links followed, are one file that is there: by the
// disk's own identity, since Windows' stat gives every file inode 0.
bool SameFile(const QString& one, const QString& other)
{
    const QString identity = Platform::FileIdentity(one);
    return !identity.isEmpty() && identity == Platform::FileIdentity(other);
}

PasswordSource passwordSource;

QString PasswordFor(const BookAddress& address)
{
    return address.IsServer() && passwordSource ? passwordSource(address) : QString();
}

// The book named by --register, else the one chosen last in the window, else the default file.
BookAddress BookOf(const Options& options)
{
    return options.book ? *options.book : RememberedBook(ReceiptStore::DefaultPath());
}

// How many slices a PDF of this many pages is drawn in: one per core, each
// of fifty pages at least; RECIBO_BATCH_THREADS sets the cores.
int Slices(int pages)
{
    bool set = false;
    const int asked = qEnvironmentVariableIntValue("RECIBO_BATCH_THREADS", &set);
    const int cores = set && asked > 0 ? asked : QThread::idealThreadCount();
    return std::clamp(pages / 50, 1, std::max(cores, 1));
}

// One batch of receipts from a spreadsheet, from the command line's options
// to its last line. Every failure is a BatchFailure thrown where it happens.
class ReceiptBatch
{
public:
    explicit ReceiptBatch(const Options& options) : options_(options) {}

    // The last line, told on standard output.
    QString Print()
    {
        try {
            return PrintBatch();
        } catch (const BatchFailure& failure) {
            // The book still to be put in place is told by its own name.
            if (!newBook_)
                throw;
            const QString message = newBook_->Shown(failure.Message());
            throw failure.NamesItsPlace() ? BatchFailure::Told(failure.Status(), message)
                                          : BatchFailure(failure.Status(), message);
        }
    }

private:
    QString PrintBatch()
    {
        // The PDF put in place of the spreadsheet or of the book would lose them.
        if (!options_.output.isEmpty()) {
            const QString nothing = QStringLiteral("; nada foi gravado nem registrado");
            if (options_.input != QStringLiteral("-") && SameFile(options_.output, options_.input))
                throw BatchFailure(ExitFailed,
                                   options_.output + QStringLiteral(": é a própria planilha de entrada") + nothing);
            if (const BookAddress book = BookOf(options_);
                !options_.noRegister && !book.IsServer() && SameFile(options_.output, book.path))
                throw BatchFailure(ExitFailed,
                                   options_.output + QStringLiteral(": é o próprio livro de recibos") + nothing);
        }
        // A book named by hand that is not there is most often a name
        // mistyped: made empty, it would start the numbers again at 1.
        // A server's book is there once its database is: the schema is made
        // on it by whoever opens it first.
        const BookAddress bookAddress = BookOf(options_);
        // An empty file is no book: it holds no receipts to number from.
        const bool emptyFile = !bookAddress.IsServer() && NewBook::EmptyFile(bookAddress.path);
        const bool bookThere =
            !options_.noRegister && (bookAddress.IsServer() || (QFileInfo::exists(bookAddress.path) && !emptyFile));
        const QString bookName = bookAddress.Display();
        if (options_.book && !options_.newBook && !bookThere)
            throw BatchFailure(ExitFailed, QStringLiteral("O livro ") + bookName +
                                               (emptyFile ? QStringLiteral(" é um arquivo vazio, não um livro de "
                                                                           "recibos")
                                                          : QStringLiteral(" não existe")) +
                                               QStringLiteral("; para começar um livro novo nesse arquivo use "
                                                              "--new-book"));
        if (options_.newBook && bookThere)
            throw BatchFailure(ExitFailed, QStringLiteral("O livro ") + bookName +
                                               QStringLiteral(" já existe; para acrescentar os recibos a ele, tire "
                                                              "--new-book"));
        QByteArray bytes = ReadInput(options_.input);
        // A book still to be made is made only for a batch that prints.
        if (bookThere)
            book_ = std::make_unique<BatchBook>(bookAddress, PasswordFor(bookAddress));

        RowContext context;
        context.format = format_;
        context.numbering = !options_.noRegister;
        context.cutTexts = [](const Receipt& receipt) { return CutTexts(receipt); };
        if (book_) {
            context.largestInBook = book_->LargestNumber();
            context.issuedInBook = [this](const QString& number) { return book_->IssuedWith(number); };
        }
        QByteArray text = DecodeInput(bytes, options_.input);
        // A file in UTF-8 that is written to a PDF is read again as its
        // pages are drawn rather than held; what a printer prints is held,
        // so that the book records what was printed whatever the file
        // becomes meanwhile.
        QString again;
        const qsizetype offset = bytes.size() - text.size();
        if (options_.input != QStringLiteral("-") && !options_.printer && offset >= 0 && offset % 3 == 0 &&
            QByteArrayView(bytes).sliced(offset) == text)
            again = options_.input;
        bytes = QByteArray();
        std::optional<BatchFile> checked;
        const auto check = [&] { checked.emplace(std::move(text), context, again, offset); };
        if (book_)
            book_->ReadTogether(check);
        else
            check();
        const BatchFile& file = *checked;
        TellInputErrors(file, options_.input, options_.acceptWarnings);
        if (!options_.noRegister && !book_) {
            // Begun under a hidden name, and under its own once the batch
            // has printed: a batch killed before leaves no book behind.
            if (!bookAddress.IsServer()) {
                newBook_.emplace(bookAddress.path);
                book_ = std::make_unique<BatchBook>(BookAddress::File(newBook_->Hidden()));
            } else {
                book_ = std::make_unique<BatchBook>(bookAddress, PasswordFor(bookAddress));
            }
        }
        bookAddress_ = bookAddress;

        try {
            if (book_)
                book_->TakeNumbers(file);
            return options_.printer ? ToPrinter(file) : ToFile(file);
        } catch (const EInputChanged& changed) {
            throw BatchFailure::Told(ExitInputErrors,
                                     InputName(options_.input) + QStringLiteral(": ") + changed.Message());
        }
    }

    // The new book, recorded, put under its own name (and opened there
    // again, to clear its note of the output once that is in place).
    void PlaceNewBook(bool reopen)
    {
        if (!newBook_)
            return;
        book_->Close();
        newBook_->PutInPlace();
        book_.reset();
        // Not opened again, the book clears its note itself when next opened.
        try {
            if (reopen)
                book_ = std::make_unique<BatchBook>(bookAddress_);
        } catch (const BatchFailure&) {
        }
    }

    // The batch's receipts from the first-th on, the rows converted again
    // one at a time.
    ReceiptsFrom Receipts(const BatchFile& file) const
    {
        return [this, &file](int first) -> NextReceipt {
            auto cursor = std::make_shared<BatchFile::Cursor>(file.Receipts(first));
            // With the book, a page carries the number the book is to take.
            return [this, cursor, at = std::size_t(first)](Receipt& receipt) mutable {
                if (!cursor->Next(receipt))
                    return false;
                if (book_)
                    receipt.Number = book_->NumberOf(at);
                ++at;
                return true;
            };
        };
    }

    // The whole PDF into the file at path: slices drawn side by side into
    // files of their own beside it, then joined in order. The summary
    // counts the pages drawn.
    void PrintPdf(const QString& path, const BatchFile& file)
    {
        const int pages = file.Count();
        Progress progress(pages);
        summary_ = {};
        DrawPdf(
            path, pages, options_.copies, Slices(pages), Receipts(file),
            [&](const Receipt& receipt) {
                summary_.Add(receipt);
                if (book_)
                    book_->Drawn(receipt);
            },
            [&](int done) { progress.Done(done); },
            [&](DrawMoment moment) { PauseForTest(moment == DrawMoment::SlicesStarted ? "drawing" : "joining"); });
    }

    QString ToFile(const BatchFile& file)
    {
        OutputReplacement output(options_.output);
        const auto draw = [&] {
            try {
                PrintPdf(output.Partial(), file);
            } catch (const EOutputFull& error) {
                output.DrawingFailed(error.Message(), true);
            } catch (const EPrintError& error) {
                output.DrawingFailed(error.Message());
            }
            output.Finish();
        };
        draw();

        // The order that a kill at any moment cannot break: the PDF complete
        // on the disk; the rows recorded with a note of the PDF to put in
        // place, in one transaction; the rename; the note cleared. Killed
        // between the commit and the rename, the batch leaves its note, and
        // whoever opens the book next puts the PDF in place. Meanwhile the
        // batch holds the file, so that nobody does it while it still runs.
        PauseForTest("drawn");
        qint64 mark = 0;
        if (book_) {
            // New numbers, new pages, drawn again while the book waits.
            mark = book_->Record(
                file, options_.input, draw,
                [&] {
                    file.CheckUnchanged();
                    output.HandOver();
                },
                PendingOutput{output.Partial(), output.Destination()},
                QStringLiteral("; nada foi gravado nem registrado"));
        } else {
            file.CheckUnchanged();
            output.HandOver();
        }
        output.Keep();
        PauseForTest("committed");
        try {
            PlaceNewBook(true);
        } catch (const BatchFailure&) {
            // Recorded, if in a book left under its hidden name: their pages
            // are put in place all the same.
            output.PutInPlace();
            throw;
        }
        output.PutInPlace();
        PauseForTest("renamed");
        if (book_)
            book_->Settled(mark);
        return summary_.Line(QStringLiteral("em ") + options_.output, format_);
    }

    QString ToPrinter(const BatchFile& file)
    {
        const ChosenPrinter chosen = ChoosePrinter(*options_.printer);
        QPrinter printer(chosen.info, QPrinter::HighResolution);
        // Printed under the book's lock, the numbers checked first: recorded
        // if and only if printed, but for a commit that fails afterwards.
        bool printed = false;
        bool printerFailed = false;
        const auto print = [&] {
            try {
                Progress progress(file.Count());
                int done = 0;
                summary_ = {};
                DrawPages(printer, options_.copies, file.Count(), Receipts(file)(0), [&](const Receipt& receipt) {
                    summary_.Add(receipt);
                    progress.Done(++done);
                });
                printed = true;
            } catch (const EPrintError& error) {
                printerFailed = true;
                throw BatchFailure(ExitFailed,
                                   WithoutFullStop(error.Message()) + QStringLiteral("; nada foi registrado"));
            }
        };
        if (!book_) {
            print();
        } else {
            try {
                book_->Record(file, options_.input, {}, print, std::nullopt, QString());
            } catch (const BatchFailure& failure) {
                // The printer's failure and a row's say what became of the
                // batch; the book's is told with what was printed.
                if (failure.NamesItsPlace() || printerFailed)
                    throw;
                throw BatchFailure(
                    failure.Status(),
                    WithoutFullStop(failure.Message()) +
                        (printed ? QStringLiteral("; os recibos foram impressos, mas os recibos não foram registrados")
                                 : QStringLiteral("; nada foi impresso nem registrado")));
            }
        }
        PlaceNewBook(false);
        return summary_.Line(QStringLiteral("na impressora ") + chosen.name, format_);
    }

    const Options& options_;
    const Conversions::FormatSettings format_ = Conversions::FormatSettings::System();
    BookAddress bookAddress_;
    std::optional<NewBook> newBook_; // destroyed after the book it holds
    std::unique_ptr<BatchBook> book_;
    Summary summary_;
};

} // namespace

int RunBatch(int argc, char** argv, const Options& options)
{
    DrawingApplication application(argc, argv);
    const QString program = ProgramName(argc, argv);
    SignalCleanup::Install();
    try {
        TellLine(stdout, ReceiptBatch(options).Print());
        return ExitPrinted;
    } catch (const BatchFailure& failure) {
        if (failure.NamesItsPlace()) {
            if (!failure.Message().isEmpty())
                TellLine(stderr, failure.Message());
        } else {
            TellLine(stderr, program + QStringLiteral(": ") + failure.Message());
        }
        return failure.Status();
    } catch (const std::exception& error) {
        // Nothing the batch knows of: not the input's fault.
        TellLine(stderr, program + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        return ExitFailed;
    }
}

int RunExport(int argc, char** argv, const Options& options)
{
    qInstallMessageHandler(KeepQtNotesOut);
    QCoreApplication application(argc, argv);
    // The system's words in its messages, in Portuguese as the rest.
    QTranslator qtWords;
    if (qtWords.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtWords);
    const QString program = ProgramName(argc, argv);
    const BookAddress book = BookOf(options);
    // Opening a book that is not there would make an empty one: a name
    // mistyped would leave a new book behind and export nothing.
    if (!book.IsServer() && !QFileInfo::exists(book.path)) {
        TellLine(stderr, program + QStringLiteral(": Livro de recibos ") + book.Display() +
                             QStringLiteral(": o arquivo não existe; nada foi exportado"));
        return ExitFailed;
    }
    qint64 count = 0;
    try {
        BookService service(book, PasswordFor(book));
        count = service.Call([&](ReceiptStore& store) { return store.ExportCsv(options.exportPath); });
    } catch (const EBookError& error) {
        TellLine(stderr, program + QStringLiteral(": ") + error.Message());
        return ExitFailed;
    }
    TellLine(stdout,
             QStringLiteral("%1 %2 do livro de recibos %3 %4 em %5")
                 .arg(count)
                 .arg(count == 1 ? QStringLiteral("recibo") : QStringLiteral("recibos"), book.Display(),
                      count == 1 ? QStringLiteral("exportado") : QStringLiteral("exportados"), options.exportPath));
    return ExitPrinted;
}

void SetPasswordSource(PasswordSource source)
{
    passwordSource = std::move(source);
}

int RunImportBook(int argc, char** argv, const Options& options)
{
    qInstallMessageHandler(KeepQtNotesOut);
    QCoreApplication application(argc, argv);
    const QString program = ProgramName(argc, argv);
    const BookAddress book = BookOf(options);
    try {
        BookService service(book, PasswordFor(book));
        const ImportSummary summary = service.Call([&](ReceiptStore& store) {
            if (store.ReadOnly())
                throw EBookError(store.ReadOnlyReason());
            return store.ImportBook(options.importPath);
        });
        TellLine(stdout,
                 QStringLiteral("%1 %2 (%3 %4) de %5 importados em %6")
                     .arg(summary.count)
                     .arg(summary.count == 1 ? QStringLiteral("recibo") : QStringLiteral("recibos"))
                     .arg(summary.voided)
                     .arg(summary.voided == 1 ? QStringLiteral("cancelado") : QStringLiteral("cancelados"))
                     .arg(QDir::toNativeSeparators(QFileInfo(options.importPath).absoluteFilePath()), book.Display()));
    } catch (const EBookError& error) {
        TellLine(stderr, program + QStringLiteral(": ") + error.Message());
        // Numbers of the file already taken on the server are the input's
        // fault, as a batch's would be; anything else, the book's.
        return error.Why() == EBookError::Cause::NumberTaken ? ExitInputErrors : ExitFailed;
    }
    return ExitPrinted;
}

} // namespace Batch
