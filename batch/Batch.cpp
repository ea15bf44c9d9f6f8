#include "batch/Batch.h"

#include "batch/BatchFile.h"
#include "batch/Headless.h"
#include "batch/Leftovers.h"
#include "batch/SliceDrawing.h"
#include "book/ReceiptStore.h"
#include "csv/Csv.h"
#include "numbering/Numbering.h"
#include "report/Receipt.h"
#include "reporting/QuickRep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Batch {

namespace {

// A message to go on with more words: without its full stop.
QString Clause(QString message)
{
    while (message.endsWith(u'.'))
        message.chop(1);
    return message;
}

void Say(std::FILE* stream, const QString& line)
{
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// A failure of the output, the printer or the book, already told in full.
class EFailed : public Exception
{
public:
    using Exception::Exception;
};

// A row whose number another program recorded while the batch was drawn,
// told as the file's other input errors are.
class ERowError : public Exception
{
public:
    using Exception::Exception;
};

// For the tests of what a kill at a given moment leaves: with
// RECIBO_TEST_PAUSE_AT naming the moment, the batch makes the file of that
// name in RECIBO_TEST_PAUSE_DIR and waits there until NAME.go appears.
void PauseForTest(const char* moment)
{
    static const QByteArray at = qgetenv("RECIBO_TEST_PAUSE_AT");
    if (at.isEmpty() || at != moment)
        return;
    const QString dir = qEnvironmentVariable("RECIBO_TEST_PAUSE_DIR");
    QFile(dir + u'/' + QString::fromLatin1(moment)).open(QIODevice::WriteOnly);
    const QString go = dir + u'/' + QString::fromLatin1(moment) + QStringLiteral(".go");
    while (!QFileInfo::exists(go))
        QThread::msleep(5);
}

// Data and name on the disk before anything is told or recorded of them.
void SyncFile(int fd)
{
    if (fd >= 0)
        fsync(fd);
}

void SyncFolder(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    SyncFile(fd);
    if (fd >= 0)
        close(fd);
}

// Text from the file in a message line: a control character is shown by its
// picture (U+2400 on), so that the line stays one line, a NUL does not end
// it and nothing in the file drives the terminal.
QString Visible(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421);
        else if (c.unicode() >= 0x80 && c.unicode() < 0xa0)
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

QString InputName(const QString& input)
{
    return input == QStringLiteral("-") ? QStringLiteral("<stdin>") : input;
}

QByteArray ReadInput(const QString& input)
{
    QFile file;
    const bool opened = input == QStringLiteral("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                     : (file.setFileName(input), file.open(QIODevice::ReadOnly));
    if (!opened)
        throw Exception(InputName(input) + QStringLiteral(": não foi possível ler: ") + file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(InputName(input) + QStringLiteral(": não foi possível ler: ") + file.errorString());
    return bytes;
}

// Whether both names, links followed, are one file that is there.
bool SameFile(const QString& one, const QString& other)
{
    struct stat a
    {
    };
    struct stat b
    {
    };
    return stat(QFile::encodeName(one).constData(), &a) == 0 && stat(QFile::encodeName(other).constData(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString BookPath(const Options& options)
{
    return options.book ? *options.book : ReceiptStore::DefaultPath();
}

// The book, ready to take the batch's records; EFailed when it cannot.
// The book's messages name its file.
std::unique_ptr<ReceiptStore> OpenBook(const QString& path)
{
    try {
        auto store = std::make_unique<ReceiptStore>(path);
        if (store->ReadOnly())
            throw EBookError(store->ReadOnlyReason());
        store->EnsureWritable();
        // A batch numbers from the book and adds many receipts to it: never to a damaged one.
        store->CheckIntact();
        return store;
    } catch (const EBookError& error) {
        throw EFailed(Clause(error.Message()) + QStringLiteral("; nada foi impresso"));
    }
}

// What the final line tells: how many, from which number to which, and the total.
struct Summary
{
    int count = 0;
    QString first;
    QString last;
    qint64 centavos = 0;

    void Add(const Receipt& receipt)
    {
        if (count++ == 0)
            first = receipt.Number;
        last = receipt.Number;
        centavos += receipt.ValueCentavos.value_or(0);
    }

    QString Line(const QString& where, const Conversions::FormatSettings& format) const
    {
        const QString numbers = count == 1 ? first : first + QStringLiteral(" a ") + last;
        return QString::number(count) + (count == 1 ? QStringLiteral(" recibo ") : QStringLiteral(" recibos ")) +
               where + QStringLiteral(" (Nº ") + numbers + QStringLiteral("), total R$ ") +
               Conversions::FormatNumber(double(centavos) / 100.0, format);
    }
};

// A line on standard error that counts the pages, only on a terminal.
class Progress
{
public:
    explicit Progress(int total) : total_(total), shown_(isatty(fileno(stderr)) && total >= 20) {}
    ~Progress()
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
    }

    // How many pages are done so far; the line changes with each percent.
    void Done(int pages)
    {
        const int percent = int(qint64(pages) * 100 / std::max(total_, 1));
        if (!shown_ || percent == shownPercent_)
            return;
        shownPercent_ = percent;
        std::fprintf(stderr, "\r%d de %d recibos...", pages, total_);
        std::fflush(stderr);
    }

private:
    int total_;
    bool shown_;
    int shownPercent_ = -1;
};

// Qt reports a failed PDF only by what it leaves: a complete file ends with
// its end-of-file marker.
void CheckComplete(const QString& path, const QString& target)
{
    QFile file(path);
    QByteArray tail;
    if (file.open(QIODevice::ReadOnly) && file.size() > 16) {
        file.seek(file.size() - 16);
        tail = file.readAll();
    }
    if (!tail.contains("%%EOF"))
        throw EFailed(target + QStringLiteral(": o PDF não pôde ser gravado por inteiro (disco cheio?); "
                                              "nada foi gravado nem registrado"));
}

// The new file gets the permissions any new file of the user gets.
void GiveUsualPermissions(const QString& path)
{
    const mode_t mask = umask(0);
    umask(mask);
    chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

class Run
{
public:
    Run(const Options& options, QString program) : options_(options), program_(std::move(program)) {}

    // A question to the book: its failure stops the batch before anything is printed.
    template <typename Query> auto Book(Query query)
    {
        try {
            return query();
        } catch (const EBookError& error) {
            throw EFailed(Clause(error.Message()) + QStringLiteral("; nada foi impresso"));
        }
    }

    int Execute()
    {
        // The PDF put in place of the spreadsheet or of the book would lose them.
        if (!options_.output.isEmpty()) {
            const QString nothing = QStringLiteral("; nada foi gravado nem registrado");
            if (options_.input != QStringLiteral("-") && SameFile(options_.output, options_.input))
                throw EFailed(options_.output + QStringLiteral(": é a própria planilha de entrada") + nothing);
            if (!options_.noRegister && SameFile(options_.output, BookPath(options_)))
                throw EFailed(options_.output + QStringLiteral(": é o próprio livro de recibos") + nothing);
        }
        // A book named by hand that is not there is most often a name
        // mistyped: made empty, it would start the numbers again at 1.
        const QString bookPath = BookPath(options_);
        const bool bookThere = !options_.noRegister && QFileInfo::exists(bookPath);
        const QString bookName = QDir::toNativeSeparators(QFileInfo(bookPath).absoluteFilePath());
        if (options_.book && !options_.newBook && !bookThere)
            throw EFailed(QStringLiteral("O livro ") + bookName +
                          QStringLiteral(" não existe; para começar um livro novo nesse arquivo use --new-book"));
        if (options_.newBook && bookThere)
            throw EFailed(QStringLiteral("O livro ") + bookName +
                          QStringLiteral(" já existe; para acrescentar os recibos a ele, tire --new-book"));
        QByteArray bytes = ReadInput(options_.input);
        // A book still to be made is made only for a batch that prints.
        if (bookThere)
            store_ = OpenBook(bookPath);

        RowContext context;
        context.format = format_;
        context.numbering = !options_.noRegister;
        const std::unique_ptr<TQuickRep> measure(CreateReceiptReport(nullptr));
        context.cutTexts = [&measure](const Receipt& receipt) {
            FillReceipt(*measure, receipt);
            return CutTexts(*measure);
        };
        if (store_) {
            context.largestInBook = Book([&] { return store_->LargestNumericNumber(); });
            context.issuedInBook = [this](const QString& number) -> std::optional<QString> {
                // The book's numbers read at once, the first time a row gives
                // one: a big file is not looked up row by row.
                if (!activeKeys_)
                    activeKeys_ = Book([&] { return store_->ActiveNumberKeys(); });
                if (!activeKeys_->contains(Numbering::Key(number)))
                    return std::nullopt;
                const auto stored = Book([&] { return store_->ActiveWithNumber(number); });
                if (!stored)
                    return std::nullopt;
                QString issued = QStringLiteral("em ") +
                                 stored->receipt.IssuedAt.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
                if (!stored->receipt.ReceivedFrom.isEmpty())
                    issued += QStringLiteral(" para ") + stored->receipt.ReceivedFrom;
                return issued;
            };
        }
        if (const std::optional<Csv::MixedEncoding> mixed = Csv::FindMixedEncoding(bytes)) {
            Say(stderr, InputName(options_.input) + u':' + QString::number(mixed->otherLine) +
                            QStringLiteral(": o arquivo mistura duas codificações: UTF-8 (como na linha ") +
                            QString::number(mixed->utf8Line) +
                            QStringLiteral(") e outra (como nesta linha); salve-o de novo numa só codificação"));
            return ExitInputErrors;
        }
        QString text = Csv::Decode(bytes);
        bytes = QByteArray(); // a big file is held once, as text
        // Every row's number looked up in the book under one read lock.
        std::optional<BatchFile> checked;
        const auto check = [&] { checked.emplace(std::move(text), context); };
        if (store_)
            Book([&] { store_->ReadTogether(check); });
        else
            check();
        const BatchFile& file = *checked;
        activeKeys_.reset();
        if (!file.Errors().empty()) {
            const QString name = InputName(options_.input);
            for (const InputError& error : file.Errors())
                Say(stderr,
                    name + u':' + QString::number(error.line) + u':' +
                        Visible((error.column.isEmpty() ? QString() : error.column + u':') +
                                (error.warning ? QStringLiteral(" aviso: ") : QStringLiteral(" ")) + error.message));
            if (file.MoreErrors())
                Say(stderr, QStringLiteral("…"));
            if (file.Refused())
                return ExitInputErrors;
            if (!options_.acceptWarnings) {
                Say(stderr, program_ + QStringLiteral(": a planilha tem avisos; nada foi impresso nem registrado "
                                                      "(para imprimir assim mesmo, use --accept-warnings)"));
                return ExitInputErrors;
            }
        }
        if (!options_.noRegister && !store_)
            store_ = OpenBook(bookPath);

        if (store_) {
            // The numbers are the book's to check and to change; the rest of
            // each receipt is read again from the file when needed.
            BatchFile::Cursor cursor = file.Receipts();
            for (Receipt receipt; cursor.Next(receipt);) {
                numbers_.push_back(receipt.Number);
                rows_.push_back({cursor.Line(), cursor.Numbered()});
            }
        }
        QString line;
        try {
            line = options_.printer ? ToPrinter(file) : ToFile(file);
        } catch (const ERowError& error) {
            Say(stderr, InputName(options_.input) + u':' + Visible(error.Message()));
            return ExitInputErrors;
        }
        Say(stdout, line);
        return ExitPrinted;
    }

private:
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
                if (store_)
                    receipt.Number = numbers_[at];
                ++at;
                return true;
            };
        };
    }

    // Pages begin to end of the batch as one job on the printer.
    Summary PrintSlice(QPrinter& printer, const BatchFile& file, int begin, int end,
                       const std::function<void()>& pageDone) const
    {
        Summary summary;
        DrawPages(printer, options_.copies, end - begin, Receipts(file)(begin), [&](const Receipt& receipt) {
            summary.Add(receipt);
            pageDone();
        });
        return summary;
    }

    // How many slices a PDF of this many pages is drawn in: one per core,
    // each of fifty pages at least; RECIBO_BATCH_THREADS sets the cores.
    static int Slices(int pages)
    {
        bool set = false;
        const int asked = qEnvironmentVariableIntValue("RECIBO_BATCH_THREADS", &set);
        const int cores = set && asked > 0 ? asked : QThread::idealThreadCount();
        return std::clamp(pages / 50, 1, std::max(cores, 1));
    }

    // The whole PDF into the file at path: slices drawn side by side into
    // files of their own beside it, then joined in order.
    void PrintPdf(const QString& path, const BatchFile& file)
    {
        const int pages = file.Count();
        Progress progress(pages);
        // With the book, the rows recorded make the summary's line.
        summary_ = {};
        DrawPdf(
            path, pages, options_.copies, Slices(pages), Receipts(file),
            [&](const Receipt& receipt) {
                if (!store_)
                    summary_.Add(receipt);
            },
            [&](int done) { progress.Done(done); },
            [&](DrawMoment moment) {
                if (moment == DrawMoment::SlicesStarted) {
                    PauseForTest("drawing");
                    StageOnce(file);
                } else {
                    PauseForTest("joining");
                }
            });
    }

    // The batch's row behind a receipt: its line and whether its number is the batch's.
    struct Row
    {
        int line = 0;
        bool numbered = false;
    };

    // Numbers another program took after the batch read the book: the
    // batch's own numbers are taken again after the largest in the book
    // now (and the file's), and redraw puts them on the pages; a number the
    // file gives stops the batch at its row.
    void Renumber(const BatchFile& file, const std::vector<TakenNumber>& taken, std::optional<qint64> largest,
                  const std::function<void()>& redraw)
    {
        for (const TakenNumber& number : taken) {
            if (rows_[number.index].numbered)
                continue;
            const QString& mine = numbers_[number.index];
            const Receipt& other = number.takenBy.receipt;
            QString issued = other.IssuedAt.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
            if (!other.ReceivedFrom.isEmpty())
                issued += QStringLiteral(" para ") + other.ReceivedFrom;
            throw ERowError(QString::number(rows_[number.index].line) + QStringLiteral(":numero: o recibo Nº ") + mine +
                            QStringLiteral(" foi emitido em ") + issued + QStringLiteral(" (Nº ") + other.Number +
                            QStringLiteral(") enquanto este lote era impresso; nada foi gravado nem registrado"));
        }
        qint64 next = std::max(largest.value_or(0), file.LargestGiven().value_or(0)) + 1;
        qint64 count = 0;
        for (const Row& row : rows_)
            count += row.numbered ? 1 : 0;
        if (count > Numbering::LargestNumber - next + 1)
            throw EFailed(QStringLiteral("os números seguintes a ") + QString::number(next - 1) +
                          QStringLiteral(" passariam de 18 algarismos; nada foi gravado nem registrado"));
        for (std::size_t i = 0; i < numbers_.size(); ++i)
            if (rows_[i].numbered)
                numbers_[i] = QString::number(next++);
        if (redraw)
            redraw();
    }

    // Records the batch under the book's lock, its numbers checked there;
    // issue runs before the commit, and pending is kept by the book with the
    // rows. A failure of the book is told with nothing after it. Returns the
    // pending output's mark.
    qint64 Record(const BatchFile& file, const std::function<void()>& redraw, const std::function<void()>& issue,
                  const std::optional<PendingOutput>& pending, const QString& nothing)
    {
        if (!store_) {
            issue();
            return 0;
        }
        try {
            const qint64 mark = store_->RecordBatch(
                numbers_, Feed(file),
                [&](const std::vector<TakenNumber>& taken, std::optional<qint64> largest) {
                    Renumber(file, taken, largest, redraw);
                },
                issue, pending);
            // Numbered again, the batch says the numbers the book took.
            if (!numbers_.empty()) {
                summary_.first = numbers_.front();
                summary_.last = numbers_.back();
            }
            return mark;
        } catch (const EBookError& error) {
            throw EFailed(Clause(error.Message()) + nothing);
        }
    }

    // The batch's receipts for the book, read from the file again; the
    // summary counts them on the way.
    std::function<ReceiptStore::ReceiptFeed()> Feed(const BatchFile& file)
    {
        return [this, &file]() -> ReceiptStore::ReceiptFeed {
            summary_ = {};
            auto cursor = std::make_shared<BatchFile::Cursor>(file.Receipts());
            return [this, cursor](Receipt& receipt) {
                if (!cursor->Next(receipt))
                    return false;
                summary_.Add(receipt);
                return true;
            };
        };
    }

    // The book copies the receipts aside while the pages are drawn, once:
    // under its lock it then only has to take them in.
    void StageOnce(const BatchFile& file)
    {
        if (!store_ || staged_)
            return;
        staged_ = true;
        try {
            store_->Stage(numbers_, Feed(file));
        } catch (const EBookError&) {
            // Tried again, and told, when recording.
        }
    }

    QString ToFile(const BatchFile& file)
    {
        const QString target = options_.output;
        // A link is followed: the file it names gets the PDF, and the link stays.
        QFileInfo info(target);
        for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
            info.setFile(info.symLinkTarget());
        // A device or a pipe would be replaced by a file of the same name.
        if (info.exists() && !info.isFile() && !info.isDir())
            throw EFailed(target + QStringLiteral(": não é um arquivo comum; nada foi gravado nem registrado"));
        // Nor can a folder be: said before anything is drawn or recorded.
        if (info.isDir())
            throw EFailed(target + QStringLiteral(": não foi possível pôr o PDF no lugar: ") +
                          QString::fromLocal8Bit(std::strerror(EISDIR)) +
                          QStringLiteral("; nada foi gravado nem registrado"));
        const QString destination = info.absoluteFilePath();
        // Beside the target, so that putting it in place is a rename.
        QTemporaryFile partial(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                               QStringLiteral(".XXXXXX"));
        if (!partial.open())
            throw EFailed(target + QStringLiteral(": não foi possível gravar em ") + info.absolutePath() +
                          QStringLiteral(": ") + partial.errorString());
        Leftovers::AddFile(partial.fileName());
        partial.close();

        const auto draw = [&] {
            try {
                PrintPdf(partial.fileName(), file);
            } catch (const EPrintError& error) {
                // Qt does not say why a file stopped growing; a full disk is the usual reason.
                QStorageInfo storage(info.absolutePath());
                const bool full = storage.isValid() && storage.bytesAvailable() < qint64(1024) * 1024;
                throw EFailed(
                    target + QStringLiteral(": o PDF não pôde ser gravado") +
                    (full ? QStringLiteral(" (disco cheio)") : QStringLiteral(": ") + Clause(error.Message())) +
                    QStringLiteral("; nada foi gravado nem registrado"));
            }
        };
        draw();
        // A PDF replaced keeps its permissions (receipts carry CPF numbers:
        // one kept private stays private); a new one gets the usual ones.
        const auto finish = [&] {
            CheckComplete(partial.fileName(), target);
            if (struct stat existing{}; stat(QFile::encodeName(destination).constData(), &existing) == 0)
                chmod(QFile::encodeName(partial.fileName()).constData(), existing.st_mode & 07777);
            else
                GiveUsualPermissions(partial.fileName());
        };
        finish();

        // The order that a kill at any moment cannot break: the PDF complete
        // on the disk; the rows recorded with a note of the PDF to put in
        // place, in one transaction; the rename; the note cleared. Killed
        // between the commit and the rename, the batch leaves its note, and
        // whoever opens the book next puts the PDF in place. Meanwhile the
        // batch holds the file, so that nobody does it while it still runs.
        const QByteArray partialName = QFile::encodeName(partial.fileName());
        int hold = -1;
        const auto closeHold = qScopeGuard([&] {
            if (hold >= 0)
                close(hold);
        });
        const auto takeHold = [&] {
            if (hold >= 0)
                close(hold);
            hold = open(partialName.constData(), O_RDONLY | O_CLOEXEC);
            SyncFile(hold);
            if (hold < 0 || flock(hold, LOCK_EX) != 0)
                throw EFailed(target + QStringLiteral(": o PDF não pôde ser gravado: ") +
                              QString::fromLocal8Bit(std::strerror(errno)) +
                              QStringLiteral("; nada foi gravado nem registrado"));
        };
        takeHold();
        PauseForTest("drawn");
        const QString nothing = QStringLiteral("; nada foi gravado nem registrado");
        const qint64 mark = Record(
            file,
            [&] {
                // New numbers, new pages, drawn again while the book waits.
                draw();
                finish();
                takeHold();
            },
            [&] { Leftovers::Forget(partial.fileName()); }, PendingOutput{partial.fileName(), destination}, nothing);
        partial.setAutoRemove(false);
        PauseForTest("committed");
        if (std::rename(partialName.constData(), QFile::encodeName(destination).constData()) != 0)
            throw EFailed(target +
                          QStringLiteral(": os recibos foram registrados, mas o PDF não pôde ser posto no "
                                         "lugar: ") +
                          QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral("; ele está em ") +
                          partial.fileName() +
                          QStringLiteral(" e vai para o lugar na próxima vez que o livro de recibos for aberto"));
        SyncFolder(info.absolutePath());
        PauseForTest("renamed");
        // Left in the book, the note is cleared at its next opening.
        try {
            if (store_)
                store_->Settled(mark);
        } catch (const EBookError&) {
        }
        return summary_.Line(QStringLiteral("em ") + target, format_);
    }

    QString ToPrinter(const BatchFile& file)
    {
        // No printer at all is most often a print service that is not running.
        const QString none = QPrinterInfo::availablePrinterNames().isEmpty()
                                 ? QStringLiteral(" (não há nenhuma impressora: o serviço de impressão, o CUPS, está "
                                                  "parado ou não tem impressoras)")
                                 : QString();
        const QString name = options_.printer->isEmpty() ? QPrinterInfo::defaultPrinterName() : *options_.printer;
        if (name.isEmpty())
            throw EFailed(QStringLiteral("não há impressora padrão") + none +
                          QStringLiteral("; diga qual com --printer NOME"));
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull())
            throw EFailed(QStringLiteral("impressora \"") + name + QStringLiteral("\" não encontrada") + none);
        QPrinter printer(info, QPrinter::HighResolution);
        // Printed under the book's lock, the numbers checked first: recorded
        // if and only if printed, but for a commit that fails afterwards.
        bool printed = false;
        try {
            Record(
                file, {},
                [&] {
                    try {
                        Progress progress(file.Count());
                        int done = 0;
                        summary_ = PrintSlice(printer, file, 0, file.Count(), [&] { progress.Done(++done); });
                        printed = true;
                    } catch (const EPrintError& error) {
                        throw EFailed(Clause(error.Message()) + QStringLiteral("; nada foi registrado"));
                    }
                },
                std::nullopt, QString());
        } catch (const EFailed& failure) {
            if (!store_ || failure.Message().endsWith(QStringLiteral("; nada foi registrado")))
                throw;
            throw EFailed(Clause(failure.Message()) +
                          (printed
                               ? QStringLiteral("; os recibos foram impressos, mas os recibos não foram registrados")
                               : QStringLiteral("; nada foi impresso nem registrado")));
        }
        return summary_.Line(QStringLiteral("na impressora ") + name, format_);
    }

    const Options& options_;
    const QString program_;
    const Conversions::FormatSettings format_ = Conversions::FormatSettings::System();
    std::unique_ptr<ReceiptStore> store_;
    std::vector<QString> numbers_; // of each receipt, with the book
    std::vector<Row> rows_;        // of each receipt, with the book
    bool staged_ = false;
    std::optional<QSet<QString>> activeKeys_; // while the file is read
    Summary summary_;
};

QString ProgramName(char** argv)
{
    return QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
}

} // namespace

int RunBatch(int argc, char** argv, const Options& options)
{
    DrawingApplication application(argc, argv);
    const QString program = ProgramName(argv);
    Leftovers::Install();
    try {
        return Run(options, program).Execute();
    } catch (const EFailed& failure) {
        Say(stderr, program + QStringLiteral(": ") + failure.Message());
        return ExitFailed;
    } catch (const Exception& error) {
        // The input could not be read.
        Say(stderr, program + QStringLiteral(": ") + error.Message());
        return ExitInputErrors;
    } catch (const std::exception& error) {
        Say(stderr, program + QStringLiteral(": ") + QString::fromUtf8(error.what()));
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
    const QString program = ProgramName(argv);
    const QString path = BookPath(options);
    // Opening a book that is not there would make an empty one: a name
    // mistyped would leave a new book behind and export nothing.
    if (!QFileInfo::exists(path)) {
        Say(stderr, program + QStringLiteral(": Livro de recibos ") +
                        QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) +
                        QStringLiteral(": o arquivo não existe; nada foi exportado"));
        return ExitFailed;
    }
    try {
        ReceiptStore store(path);
        store.ExportCsv(options.exportPath);
    } catch (const EBookError& error) {
        Say(stderr, program + QStringLiteral(": ") + error.Message());
        return ExitFailed;
    }
    Say(stdout, QStringLiteral("livro de recibos ") + path + QStringLiteral(" exportado em ") + options.exportPath);
    return ExitPrinted;
}

} // namespace Batch
