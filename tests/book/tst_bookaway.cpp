// The window with its book away: a server gone silent, refusing, and back; a
// file locked by another program past the timeout. Nothing is printed or
// written that the book has not taken, one box says why, and no number is
// ever on two receipts, on paper or in the book. Real windows, a real server
// behind a relay the test turns off and on, real processes beside them.
#include "entry/Unit1.h"
#include "preview/QRPreview.h"
#include "tests/support/ClickPrint.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/OnModal.h"
#include "tests/support/PdfNumbers.h"
#include "tests/support/SoundReceipt.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestServer.h"
#include "toolkit/Application.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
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
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
            QProcess holder;
            holder.start(QStringLiteral("sqlite3"), {book.path});
            QVERIFY(holder.waitForStarted());
            holder.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
            QVERIFY(holder.waitForReadyRead(10000));
            FillSound(form, QStringLiteral("2"));
            bool waitShown = false;
            ExportPdf(form, Path(QStringLiteral("dois.pdf")), [&](QProgressDialog&) { waitShown = true; });
            QVERIFY(waitShown);
            QVERIFY(!QFileInfo::exists(Path(QStringLiteral("dois.pdf"))));
            QCOMPARE(boxes.Boxes().size(), std::size_t(1));
            QCOMPARE(boxes.Boxes().back().objectName, QStringLiteral("RetryBox"));
            QVERIFY2(boxes.Boxes().back().text.startsWith(QStringLiteral("O recibo não foi emitido")),
                     qPrintable(boxes.Boxes().back().text));
            holder.write("ROLLBACK;\n.quit\n");
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(10000));

            // Let go: the same receipt is issued.
            ExportPdf(form, Path(QStringLiteral("dois.pdf")));
            QVERIFY(QFileInfo::exists(Path(QStringLiteral("dois.pdf"))));
            QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        }
        RunBatch(book);
        CheckPaperAgainstBook(book, {QStringLiteral("um.pdf"), QStringLiteral("dois.pdf")},
                              {"1 Fulano de Tal", "2 Fulano de Tal", "3 Lote", "4 Lote", "5 Lote"});
    }
};

int main(int argc, char** argv)
{
    // The program's own application: its preview window, its error box.
    TApplication application(argc, argv);
    BookAwayTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_bookaway.moc"
