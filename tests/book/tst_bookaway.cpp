// The window with its book away: a server gone silent, refusing, and back; a
// file locked by another program past the timeout; a disk with no room left,
// under the book or under the PDF. Nothing is printed or
// written that the book has not taken, one box says why, and no number is
// ever on two receipts, on paper or in the book. Real windows, a real server
// behind a relay the test turns off and on, real processes beside them.
#include "bookwindow/BookWindow.h"
#include "entry/Unit1.h"
#include "preview/QRPreview.h"
#include "tests/support/ClickPrint.h"
#include "tests/support/HostProgram.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/OnModal.h"
#include "tests/support/PdfNumbers.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SoundReceipt.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestServer.h"
#include "tests/support/WriteHolder.h"
#include "toolkit/Application.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Saves the window's receipt as PDF from its preview, running `meanwhile`
// on the first wait for the book that shows, if any.
void ExportPdf(TForm1& form, const QString& path, const std::function<void(QProgressDialog&)>& meanwhile = {})
{
    OnModal<QProgressDialog> waiting([&](QProgressDialog& shown) {
        if (meanwhile)
            meanwhile(shown);
    });
    ClickPrint(form, [&](TQRPreview& preview) {
        OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, path); });
        preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
    });
}

// The receipts the book holds, number and payer, in the order they were recorded.
QStringList Recorded(const BookAddress& address)
{
    ReceiptStore store(address);
    QStringList rows;
    for (const StoredReceipt& row : store.List({}, {ReceiptOrder::IssuedAt, false}, 0, 1000))
        rows << QStringLiteral("%1 %2%3").arg(row.receipt.Number, row.receipt.ReceivedFrom,
                                              row.voidedAt.isValid() ? QStringLiteral(" (cancelado)") : QString());
    return rows;
}

// Fills the disk holding `folder` with one file, `name`, until the system
// says there is no room left.
void FillDisk(const QString& folder, const QString& name)
{
    QFile filler(QDir(folder).filePath(name));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(64 * 1024, 'x');
    qint64 written = 0;
    while (filler.write(block) == block.size())
        written += block.size();
    // What is left is less than a block; a byte at a time fills it.
    while (filler.write("x", 1) == 1)
        ++written;
    QVERIFY(written > 0);
}

// Every error box that opens while it is alive: its text recorded, and
// `answer` choosing Tentar de novo (true) or Voltar (false) for each.
class RetryBoxes
{
public:
    explicit RetryBoxes(std::function<bool(int shown)> answer) : answer_(std::move(answer))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == last_)
                return;
            last_ = box;
            texts_ << box->text();
            const bool retry = box->objectName() == QStringLiteral("RetryBox") && answer_(int(texts_.size()));
            for (QAbstractButton* button : box->buttons())
                if (button->text() == (retry ? QStringLiteral("Tentar de novo") : QStringLiteral("Voltar")) ||
                    (!retry && box->objectName() != QStringLiteral("RetryBox"))) {
                    button->click();
                    return;
                }
            box->close();
        });
        timer_.start();
    }
    const QStringList& Texts() const { return texts_; }

private:
    std::function<bool(int)> answer_;
    QTimer timer_;
    QPointer<QMessageBox> last_;
    QStringList texts_;
};

// What `sqlite3` says of the book's integrity.
QString IntegrityOf(const QString& book)
{
    const HostRun check =
        RunHostProgram(QStringLiteral("sqlite3"), {book, QStringLiteral("PRAGMA integrity_check;")}, 30000);
    if (!check.finished)
        return check.error;
    return QString::fromUtf8(check.output).trimmed();
}

} // namespace

class BookAwayTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString Path(const QString& name) const { return dir_->filePath(name); }

    // A batch of three receipts the book numbers, recorded by the program.
    void RunBatch(const BookAddress& book)
    {
        QFile csv(Path(QStringLiteral("lote.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("numero;valor;recebido_de\n;10;Lote\n;10;Lote\n;10;Lote\n");
        csv.close();
        QProcess batch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The batch's own drawing platform, as a user's batch has it.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        batch.setProcessEnvironment(environment);
        batch.setWorkingDirectory(dir_->path());
        batch.start(QStringLiteral(RECIBO_PROGRAM),
                    {QStringLiteral("--batch"), QStringLiteral("lote.csv"), QStringLiteral("--output"),
                     QStringLiteral("lote.pdf"), QStringLiteral("--register"), book.ToText()});
        QVERIFY2(batch.waitForFinished(120000), qPrintable(batch.errorString()));
        QVERIFY2(batch.exitStatus() == QProcess::NormalExit && batch.exitCode() == 0,
                 batch.readAllStandardError().constData());
    }

    // Every PDF the window wrote carries a number the book gives to that
    // receipt and to no other, and no number is in the book twice.
    void CheckPaperAgainstBook(const BookAddress& book, const QStringList& pdfs, const QStringList& expected)
    {
        const QStringList rows = Recorded(book);
        QCOMPARE(rows, expected);
        QStringList numbers;
        for (const QString& row : rows)
            numbers << row.section(u' ', 0, 0);
        QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size());
        for (const QString& pdf : pdfs) {
            const QStringList onPaper = PdfNumbers(Path(pdf));
            QCOMPARE(onPaper.size(), 1);
            QVERIFY2(rows.contains(onPaper.front() + QStringLiteral(" Fulano de Tal")),
                     qPrintable(pdf + QStringLiteral(": ") + onPaper.front()));
        }
        QCOMPARE(PdfNumbers(Path(QStringLiteral("lote.pdf"))), (QStringList{"3", "4", "5"}));
        if (book.kind == BookAddress::Kind::File)
            QCOMPARE(IntegrityOf(book.path), QStringLiteral("ok"));
    }

private slots:
    void init()
    {
        QSettings().remove(QStringLiteral("book/address"));
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void cleanup()
    {
        dir_.reset();
        QSettings().remove(QStringLiteral("book/address"));
    }

    void aServerGoneSilentRefusingAndBackIssuesOnlyWhatItTook()
    {
        const TestDatabase database;
        if (!database.Problem().isEmpty())
            QSKIP(qPrintable(database.Problem()));
        TcpProxy proxy(database.Address());
        QVERIFY(proxy.Port() > 0);
        ModalWatcher boxes;
        {
            TForm1 form;
            form.SetBook(proxy.Address());
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QTRY_COMPARE(form.LabeledEdit1->placeholderText(), QStringLiteral("1"));

            FillSound(form, QStringLiteral("1"));
            ExportPdf(form, Path(QStringLiteral("um.pdf")));
            QVERIFY(QFileInfo::exists(Path(QStringLiteral("um.pdf"))));

            // Silent: the window says what it waits for, keeps its events
            // going, and gives up when asked; nothing is written.
            proxy.Set(TcpProxy::Mode::Silent);
            FillSound(form, QStringLiteral("2"));
            QString waitedFor;
            int ticks = 0;
            QTimer tick;
            connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
            tick.start(10);
            ExportPdf(form, Path(QStringLiteral("dois.pdf")), [&](QProgressDialog& waiting) {
                waitedFor = waiting.labelText();
                const int before = ticks;
                QTest::qWait(200);
                QVERIFY(ticks > before);
                // Desistir, as the user clicks it.
                QPushButton* giveUp = waiting.findChild<QPushButton*>();
                QVERIFY(giveUp);
                QCOMPARE(giveUp->text(), QStringLiteral("Desistir"));
                giveUp->click();
            });
            tick.stop();
            QVERIFY2(waitedFor.contains(QStringLiteral("livro de recibos")), qPrintable(waitedFor));
            QVERIFY(!QFileInfo::exists(Path(QStringLiteral("dois.pdf"))));
            QCOMPARE(boxes.Boxes().size(), std::size_t(0));

            // Refused: one box says why; the receipt stays as typed.
            proxy.Set(TcpProxy::Mode::Refuse);
            ExportPdf(form, Path(QStringLiteral("dois.pdf")));
            QVERIFY(!QFileInfo::exists(Path(QStringLiteral("dois.pdf"))));
            QCOMPARE(boxes.Boxes().size(), std::size_t(1));
            QCOMPARE(boxes.Boxes().back().objectName, QStringLiteral("RetryBox"));
            QVERIFY2(boxes.Boxes().back().text.startsWith(QStringLiteral("O recibo não foi emitido")),
                     qPrintable(boxes.Boxes().back().text));
            QCOMPARE(form.LabeledEdit1->Text(), QStringLiteral("2"));
            QCOMPARE(form.LabeledEdit1->placeholderText(), QStringLiteral("sem livro: servidor fora do ar"));

            // Back: the same receipt is issued.
            proxy.Set(TcpProxy::Mode::Forward);
            ExportPdf(form, Path(QStringLiteral("dois.pdf")));
            QVERIFY(QFileInfo::exists(Path(QStringLiteral("dois.pdf"))));
            QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        }
        RunBatch(proxy.Address());
        CheckPaperAgainstBook(database.Address(), {QStringLiteral("um.pdf"), QStringLiteral("dois.pdf")},
                              {"1 Fulano de Tal", "2 Fulano de Tal", "3 Lote", "4 Lote", "5 Lote"});
    }

    void aFileLockedPastTheTimeoutIssuesNothing()
    {
        const BookAddress book = BookAddress::File(Path(QStringLiteral("recibos.sqlite")));
        ModalWatcher boxes;
        {
            TForm1 form;
            form.SetBook(book);
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QTRY_COMPARE(form.LabeledEdit1->placeholderText(), QStringLiteral("1"));
            FillSound(form, QStringLiteral("1"));
            ExportPdf(form, Path(QStringLiteral("um.pdf")));
            QVERIFY(QFileInfo::exists(Path(QStringLiteral("um.pdf"))));

            // Another program holds the book's write lock past the timeout.
            WriteHolder holder(book.path);
            QVERIFY2(holder.Held(), qPrintable(holder.Problem()));
            FillSound(form, QStringLiteral("2"));
            bool waitShown = false;
            ExportPdf(form, Path(QStringLiteral("dois.pdf")), [&](QProgressDialog&) { waitShown = true; });
            QVERIFY(waitShown);
            QVERIFY(!QFileInfo::exists(Path(QStringLiteral("dois.pdf"))));
            QCOMPARE(boxes.Boxes().size(), std::size_t(1));
            QCOMPARE(boxes.Boxes().back().objectName, QStringLiteral("RetryBox"));
            QVERIFY2(boxes.Boxes().back().text.startsWith(QStringLiteral("O recibo não foi emitido")),
                     qPrintable(boxes.Boxes().back().text));
            QVERIFY(holder.Release());

            // Let go: the same receipt is issued.
            ExportPdf(form, Path(QStringLiteral("dois.pdf")));
            QVERIFY(QFileInfo::exists(Path(QStringLiteral("dois.pdf"))));
            QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        }
        RunBatch(book);
        CheckPaperAgainstBook(book, {QStringLiteral("um.pdf"), QStringLiteral("dois.pdf")},
                              {"1 Fulano de Tal", "2 Fulano de Tal", "3 Lote", "4 Lote", "5 Lote"});
    }

    // "Recibos emitidos" scrolled and searched while the server goes
    // silent: the rows not yet read come later or not at all, the window
    // and the list take keys meanwhile, the failure is told once, and the
    // list reads again once the server is back.
    void theListBehindASilentServerHoldsNeitherTheWindowNorItsRows()
    {
        const TestDatabase database;
        if (!database.Problem().isEmpty())
            QSKIP(qPrintable(database.Problem()));
        {
            // More receipts than the list reads at once.
            std::vector<Receipt> many;
            for (int number = 1; number <= 600; ++number) {
                Receipt receipt;
                receipt.Number = QString::number(number);
                receipt.Value = QStringLiteral("10,00");
                receipt.ValueCentavos = 1000;
                receipt.ReceivedFrom = QStringLiteral("Fulano de Tal");
                receipt.IssuedAt = QDateTime::currentDateTimeUtc();
                many.push_back(receipt);
            }
            ReceiptStore(database.Address()).RecordAll(many);
        }
        TcpProxy proxy(database.Address());
        QVERIFY(proxy.Port() > 0);
        ModalWatcher boxes;
        TForm1 form;
        form.SetBook(proxy.Address());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_COMPARE(form.LabeledEdit1->placeholderText(), QStringLiteral("601"));
        QTest::keyClick(form.LabeledEdit1, Qt::Key_L, Qt::ControlModifier);
        BookWindow* list = form.IssuedReceiptsWindow();
        QVERIFY(list);
        QTRY_COMPARE(list->Model()->rowCount(), ReceiptModel::Batch);
        auto* search = list->findChild<QLineEdit*>(QStringLiteral("SearchEdit"));
        QVERIFY(search);

        proxy.Set(TcpProxy::Mode::Silent);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start(10);
        const auto going = [&] {
            const int before = ticks;
            QTest::qWait(200);
            return ticks > before + 5;
        };
        // Scrolled to the end: the next rows are asked for, and do not come.
        list->Table()->scrollToBottom();
        QVERIFY(going());
        QVERIFY(list->Model()->Reading());
        QCOMPARE(list->Model()->rowCount(), ReceiptModel::Batch);
        // A search typed meanwhile lands in the search, and is read later.
        list->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == list);
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("F"));
        QCOMPARE(search->text(), QStringLiteral("F"));
        QVERIFY(going());
        QVERIFY(list->Model()->Reading());
        QCOMPARE(list->findChild<QLabel*>(QStringLiteral("SummaryLabel"))->text(),
                 QStringLiteral("Lendo os recibos do livro..."));
        // The statement's watchdog gives up on the silent path: told once.
        QTRY_VERIFY_WITH_TIMEOUT(!list->Model()->Reading(), 60000);
        QTRY_COMPARE(boxes.Boxes().size(), std::size_t(1));
        QVERIFY2(boxes.Boxes().front().text.contains(QStringLiteral("não responde")),
                 qPrintable(boxes.Boxes().front().text));
        QVERIFY(going());
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));

        // Back: the search is read again.
        proxy.Set(TcpProxy::Mode::Forward);
        QTest::keyClicks(search, QStringLiteral("u"));
        QTRY_COMPARE(list->Model()->rowCount(), ReceiptModel::Batch);
        list->Table()->scrollToBottom();
        QTRY_COMPARE(list->Model()->rowCount(), 2 * ReceiptModel::Batch);
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        tick.stop();
    }

    // The book on a disk that fills up: nothing is printed or written while
    // it is full, Tentar de novo fails again until there is room, and then
    // issues the same receipt.
    void aFullDiskUnderTheBookIssuesNothingUntilThereIsRoom()
    {
        const QString full = Path(QStringLiteral("cheio"));
        QVERIFY(QDir().mkpath(full));
        RECIBO_SMALL_DISK(disk, full, "2m");
        const BookAddress book = BookAddress::File(QDir(full).filePath(QStringLiteral("recibos.sqlite")));
        {
            TForm1 form;
            form.SetBook(book);
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QTRY_COMPARE(form.LabeledEdit1->placeholderText(), QStringLiteral("1"));
            FillSound(form, QStringLiteral("1"));
            {
                RetryBoxes boxes([](int) { return false; });
                ExportPdf(form, Path(QStringLiteral("um.pdf")));
                QCOMPARE(boxes.Texts(), QStringList());
            }
            QVERIFY(QFileInfo::exists(Path(QStringLiteral("um.pdf"))));

            FillDisk(full, QStringLiteral("enche"));
            FillSound(form, QStringLiteral("2"));
            // Tentar de novo while the disk is still full; then room is
            // made, and Tentar de novo again.
            RetryBoxes boxes([&](int shown) {
                if (shown == 2)
                    QFile::remove(QDir(full).filePath(QStringLiteral("enche")));
                return true;
            });
            ExportPdf(form, Path(QStringLiteral("dois.pdf")));
            QCOMPARE(boxes.Texts().size(), 2);
            for (const QString& told : boxes.Texts()) {
                QVERIFY2(told.startsWith(QStringLiteral("O recibo não foi emitido: ")), qPrintable(told));
                QVERIFY2(told.contains(QStringLiteral("o disco está cheio")), qPrintable(told));
                QVERIFY2(told.contains(QStringLiteral("nada foi impresso nem gravado")), qPrintable(told));
            }
            QVERIFY(QFileInfo::exists(Path(QStringLiteral("dois.pdf"))));
            QCOMPARE(PdfNumbers(Path(QStringLiteral("dois.pdf"))), QStringList{"2"});
        }
        RunBatch(book);
        CheckPaperAgainstBook(book, {QStringLiteral("um.pdf"), QStringLiteral("dois.pdf")},
                              {"1 Fulano de Tal", "2 Fulano de Tal", "3 Lote", "4 Lote", "5 Lote"});
    }

    // The book has room, the PDF's disk has none: the book took the number,
    // the PDF could not be written, and the receipt is voided in the book
    // with the reason, and the user told. Its number goes to no one else.
    void aFullDiskUnderThePdfVoidsTheReceiptItTook()
    {
        const QString full = Path(QStringLiteral("cheio"));
        QVERIFY(QDir().mkpath(full));
        RECIBO_SMALL_DISK(disk, full, "256k");
        const BookAddress book = BookAddress::File(Path(QStringLiteral("recibos.sqlite")));
        const QString pdf = QDir(full).filePath(QStringLiteral("dois.pdf"));
        {
            TForm1 form;
            form.SetBook(book);
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QTRY_COMPARE(form.LabeledEdit1->placeholderText(), QStringLiteral("1"));
            FillSound(form, QStringLiteral("1"));
            ExportPdf(form, Path(QStringLiteral("um.pdf")));
            QVERIFY(QFileInfo::exists(Path(QStringLiteral("um.pdf"))));

            FillDisk(full, QStringLiteral("enche"));
            FillSound(form, QStringLiteral("2"));
            RetryBoxes boxes([](int) { return false; });
            ExportPdf(form, pdf);
            const QStringList& told = boxes.Texts();
            QVERIFY2(told.size() == 1, qPrintable(told.join(QStringLiteral(" | "))));
            QVERIFY2(told.front().startsWith(QDir::toNativeSeparators(pdf) +
                                             QStringLiteral(": o PDF não pôde ser gravado (o disco está cheio).")),
                     qPrintable(told.front()));
            QVERIFY2(told.front().contains(QStringLiteral("O recibo Nº 2 não foi emitido e foi cancelado no livro")),
                     qPrintable(told.front()));
            // Nothing with the number is left on the disk.
            QCOMPARE(QDir(full).entryList(QDir::Files | QDir::Hidden), QStringList{"enche"});
        }
        {
            ReceiptStore store(book);
            const std::vector<StoredReceipt> rows = store.List({}, {ReceiptOrder::IssuedAt, false}, 0, 10);
            QCOMPARE(rows.size(), std::size_t(2));
            QVERIFY(rows[1].voidedAt.isValid());
            QVERIFY2(rows[1].voidReason.startsWith(QStringLiteral("não emitido: ")), qPrintable(rows[1].voidReason));
        }
        QFile::remove(QDir(full).filePath(QStringLiteral("enche")));
        RunBatch(book);
        CheckPaperAgainstBook(book, {QStringLiteral("um.pdf")},
                              {"1 Fulano de Tal", "2 Fulano de Tal (cancelado)", "3 Lote", "4 Lote", "5 Lote"});
    }
};

int main(int argc, char** argv)
{
    if (const std::optional<int> holder = RunWriteHolder(argc, argv))
        return *holder;
    // The program's own application: its preview window, its error box, and
    // its words as a Brazilian user's desktop shows them.
    qputenv("LC_ALL", "pt_BR.UTF-8");
#ifdef Q_OS_WIN
    // Windows keeps the settings in the registry, one for every suite at
    // once: a file of this run's instead.
    QTemporaryDir settings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
#endif
    TApplication application(argc, argv);
    // Qt's own file dialogs, which a test drives (Windows' native ones it cannot).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    BookAwayTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_bookaway.moc"
