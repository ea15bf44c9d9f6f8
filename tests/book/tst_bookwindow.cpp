// The receipt book seen from the window: what printing records, the
// questions before issuing, "Novo recibo", completion, the CPF/CNPJ mark and
// the list of issued receipts, on a real book in a temporary folder.

#include "book/ReceiptModel.h"
#include "bookchoice/BookDialog.h"
#include "bookwindow/BookWindow.h"
#include "checks/IssueChecks.h"
#include "dialogs/Dialogs.h"
#include "entry/Completion.h"
#include "entry/Unit1.h"
#include "preview/QRPreview.h"
#include "report/PreparedReceipt.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "tests/report/PdfText.h"
#include "tests/support/BookInUse.h"
#include "tests/support/ClickPrint.h"
#include "tests/support/EntryWindow.h"
#include "tests/support/OnModal.h"
#include "tests/support/PdfNumbers.h"
#include "tests/support/TestServer.h"
#include "tests/support/Unprivileged.h"
#include "toolkit/Application.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThreadPool>
#include <QtTest>

#include <functional>

namespace {

// Records every message box and answers it: a question with `answer`,
// any other box with OK.
class Answerer
{
public:
    // What a box showed at the moment it was answered, copied out because the box itself is gone
    // by the time a test looks. An empty yes or no means the box had no such button.
    struct Box
    {
        QString objectName;
        QString title;
        QString text;
        Qt::TextFormat format;
        QString yes;
        QString no;
    };

    // Works by polling, since a message box blocks the code that opened it: the timer fires inside
    // the box's own event loop, reads the box and clicks it, and the blocked code goes on. The
    // object must therefore exist before the action that raises the box.
    explicit Answerer(QMessageBox::StandardButton answer = QMessageBox::Yes) : answer_(answer)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Other modal windows, such as file dialogs, fail this cast and are left alone;
            // OnModal handles those beside an Answerer.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == last_)
                return;
            // Noted before the click, so a box still closing at the next tick is neither recorded
            // nor clicked a second time.
            last_ = box;
            const auto caption = [box](QMessageBox::StandardButton button) {
                return box->button(button) ? box->button(button)->text() : QString();
            };
            // Recorded before the click, because clicking may close and destroy the box.
            boxes_.push_back({box->objectName(), box->windowTitle(), box->text(), box->textFormat(),
                              caption(QMessageBox::Yes), caption(QMessageBox::No)});
            // The chosen answer comes first, then OK for boxes that only tell something. A box
            // with neither is closed, so that a test does not hang on it. With No as the answer, a
            // plain OK box is thus still accepted.
            if (QAbstractButton* button = box->button(answer_))
                button->click();
            else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->close();
        });
        timer_.start();
    }

    // In the order the boxes appeared. The reference stays valid while the Answerer lives, and a
    // later box may move the elements, so a test takes front() after the action is over.
    const std::vector<Box>& Boxes() const { return boxes_; }
    QStringList Texts() const
    {
        QStringList texts;
        for (const Box& box : boxes_)
            texts << box.text;
        return texts;
    }

private:
    QMessageBox::StandardButton answer_;
    QTimer timer_;
    // A QPointer becomes null when the box is destroyed, so a later box that happens to be
    // allocated at the same address is still seen as a new one.
    QPointer<QMessageBox> last_;
    std::vector<Box> boxes_;
};

// An unreadable file gives a marker instead of an empty array, so that it cannot be mistaken for
// an empty file in a comparison.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// What a label of that format shows of a text.
QString ReadAs(Qt::TextFormat format, const QString& text)
{
    // Automatic format shows text plainly unless Qt takes it for rich text. So "<b>7</b>" comes
    // back whole as plain text but as "7" once it is read as HTML.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A receipt that passes every check before issuing, under any settings.
void FillSound(TForm1& form, const QString& number = QStringLiteral("42"))
{
    form.LabeledEdit1->SetText(number);
    form.LabeledEdit2->SetText(QStringLiteral("100"));
    form.LabeledEdit3->SetText(QStringLiteral("Fulano de Tal"));
    form.LabeledEdit4->SetText(QStringLiteral("Rua das Flores, 10"));
    form.Memo1->SetText(QStringLiteral("Cem Reais."));
    form.Memo2->SetText(QStringLiteral("Aluguel\nde dezembro"));
    form.LabeledEdit5->SetText(QStringLiteral("São Paulo"));
    form.LabeledEdit6->SetText(QStringLiteral("20 de dezembro de 2026"));
    form.LabeledEdit7->SetText(QStringLiteral("Maria Souza"));
    form.LabeledEdit8->SetText(QStringLiteral("529.982.247-25"));
    form.LabeledEdit9->SetText(QStringLiteral("Av. Brasil, 2"));
}

// Windows' print dialog is the system's own, not Qt's widgets.
#ifdef Q_OS_WIN
constexpr bool NativePrintDialog = true;
#else
constexpr bool NativePrintDialog = false;
#endif

// The number's box on the receipt's page, in band pixels.
const QRectF NumberBox(9, 10, 180, 23);

// Text and centavos are both given, 100 and 10000, because nothing here derives one from the
// other. IssuedAt stays unset; a test whose order or dates matter sets it before recording.
Receipt Stored(const QString& number, const QString& payer, const QString& address = QString())
{
    Receipt r;
    r.Number = number;
    r.Value = QStringLiteral("100");
    r.ValueCentavos = 10000;
    r.ReceivedFrom = payer;
    r.PayerAddress = address;
    r.AmountInWords = QStringLiteral("Cem Reais.");
    r.City = QStringLiteral("Recife");
    r.Date = QStringLiteral("1 de dezembro de 2026");
    return r;
}

} // namespace

class BookWindowTest : public QObject
{
    Q_OBJECT

    TForm1* form_ = nullptr;
    // One folder for the whole run, not one per test. Files written beside the book outlive a
    // test, which is why tests with several data rows remove their PDF first or put the row's tag
    // in its name.
    QTemporaryDir dir_;
    // Set even when the tests run on the server, where it names no book in use; cleanup() still
    // clears its folder.
    QString book_;
    // Run as tst_bookwindow_server, the book is a fresh database on the
    // server scripts/test runs the tests beside, else the file book_.
    const bool onServer_ = qEnvironmentVariable("RECIBO_TEST_ENGINE") == QStringLiteral("server");
    // Null when the book is a file. It has to outlive the window and the threads that use its
    // address, so cleanup() resets it after both.
    std::unique_ptr<TestDatabase> database_;
    // What tests open the book by, whichever engine is used. Tests that touch the file itself take
    // book_ and skip on the server.
    BookAddress address_;

    // Null while no preview exists, so callers that poll for it test the pointer first.
    TQRPreview* Preview() const { return TQRPreview::Of(*form_->QuickRep1); }

    // The leading :: is needed: inside the class the plain name would find this method and not the
    // helper it forwards to.
    void ClickPrint(const std::function<void(TQRPreview&)>& whileOpen) { ::ClickPrint(*form_, whileOpen); }

    // Prints the form's receipt to a PDF file from the preview; returns the
    // file name the dialog offered, empty when the questions before it were
    // answered Não and no dialog came.
    QString ExportPdf(const QString& path)
    {
        // The name is read before ChooseFileAndAccept replaces it with the test's path. A test can
        // so check the offered name and still know where the file went.
        QString offered;
        ClickPrint([&](TQRPreview& preview) {
            // Armed before the action is triggered, because the trigger does not return until the
            // dialog is over.
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) {
                offered = QFileInfo(shown.selectedFiles().value(0)).fileName();
                ChooseFileAndAccept(shown, path);
            });
            preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
        });
        return offered;
    }

    // Reads through a store of its own, opened and closed in the call. Ascending by time of issue,
    // so rows[0] is the oldest receipt and back() the newest; at most 1000 rows, enough for the
    // tests that call it.
    std::vector<StoredReceipt> Rows()
    {
        ReceiptStore store(address_);
        return store.List({}, {ReceiptOrder::IssuedAt, false}, 0, 1000);
    }

    // Goes through Ctrl+L as a user would, which reaches the window only while it is active.
    // Returns null when the window does not become active or when no list came up, as with a book
    // that cannot be opened, so callers verify the pointer before using it.
    BookWindow* OpenList()
    {
        form_->activateWindow();
        if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == form_; }))
            return nullptr;
        QTest::keyClick(form_->LabeledEdit1, Qt::Key_L, Qt::ControlModifier);
        BookWindow* list = form_->IssuedReceiptsWindow();
        return list;
    }

    // The case's book, of a few thousand receipts, damaged in the middle,
    // with no window on it.
    void DamageTheBook()
    {
        QTRY_VERIFY(QFileInfo::exists(book_));
        delete form_;
        form_ = nullptr;
        {
            ReceiptStore store(address_);
            std::vector<Receipt> many;
            for (int i = 1; i <= 3000; ++i)
                many.push_back(Stored(QString::number(i), QStringLiteral("Fulano %1").arg(i)));
            store.RecordAll(many);
        }
        {
            QFile file(book_);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 450000);
            QVERIFY(file.seek(400000));
            file.write(QByteArray(3000, '\x5a'));
        }
    }

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        book_ = dir_.filePath(QStringLiteral("livro/recibos.sqlite"));
        address_ = BookAddress::File(book_);
        if (onServer_) {
            database_ = std::make_unique<TestDatabase>();
            if (!database_->Problem().isEmpty())
                QSKIP(qPrintable(database_->Problem()));
            address_ = database_->Address();
        }
        QVERIFY((form_ = OpenEntryWindow(address_)));
    }

    void cleanup()
    {
        // Before its folder or its database goes, or the window's work would make the book anew.
        CloseEntryWindow(form_);
        database_.reset();
        QFile::setPermissions(QFileInfo(book_).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(QFileInfo(book_).absolutePath()).removeRecursively();
    }

    // Whether this process holds a lock on the book, as SQLite does for as
    // long as a connection is open, and whether a journal of it was deleted
    // under the process (another program took the book for unused).
    bool HoldsTheBook() const { return ::HoldsTheBook(book_); }
    QStringList DeletedJournals() const { return JournalsGone(book_); }

    // Receipts saved from the preview, each after a file dialog of the
    // program has shown the book's own folder for a while (Qt's dialog reads
    // the files it lists, the book among them, to tell their types), batches
    // of the program on the same book in between: the window keeps its hold
    // throughout, nothing is deleted under it, and every receipt on paper is
    // in the book with its number.
    void aFileDialogOnTheBooksFolderTakesNothingFromTheBook_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("the preview's Salvar...") << QString();
        QTest::newRow("Salvar recibo...") << QStringLiteral("SaveReceiptAction");
        QTest::newRow("Abrir recibo...") << QStringLiteral("OpenReceiptAction");
        QTest::newRow("Exportar recibos...") << QStringLiteral("ExportReceiptsAction");
        QTest::newRow("Livro de recibos..., Escolher...") << QStringLiteral("BookAction");
    }

    void aFileDialogOnTheBooksFolderTakesNothingFromTheBook()
    {
        if (onServer_)
            QSKIP("only a file's: the file's locks and journals");
        QFETCH(QString, dialog);
        const QString folder = QFileInfo(book_).absolutePath();
        form_->OnBook([](ReceiptStore&) {}, {});
        QVERIFY(HoldsTheBook());
        QFile csv(QDir(folder).filePath(QStringLiteral("lote.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("numero;valor;recebido_de\n;10;Lote\n;10;Lote\n");
        csv.close();
        // The folder listed, its files' types and icons read, as the user
        // looks for a name.
        const auto look = [&](QFileDialog& shown) {
            shown.setDirectory(folder);
            QTest::qWait(1500);
            QVERIFY(HoldsTheBook());
            QCOMPARE(DeletedJournals(), QStringList());
        };
        QStringList pdfs;
        for (int round = 0; round < 2; ++round) {
            if (!dialog.isEmpty()) {
                OnModal<BookDialog> book([&](BookDialog& shown) {
                    shown.BrowseButton->click();
                    shown.reject();
                });
                OnModal<QFileDialog> files([&](QFileDialog& shown) {
                    look(shown);
                    shown.reject();
                });
                form_->activateWindow();
                QTRY_COMPARE(QApplication::activeWindow(), form_);
                form_->findChild<QAction*>(dialog)->trigger();
                QVERIFY(files.Ran());
            }
            FillSound(*form_, QString());
            const QString pdf = QDir(folder).filePath(QStringLiteral("janela-%1.pdf").arg(round));
            ClickPrint([&](TQRPreview& preview) {
                OnModal<QFileDialog> save([&](QFileDialog& shown) {
                    if (dialog.isEmpty())
                        look(shown);
                    ChooseFileAndAccept(shown, pdf);
                });
                preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
            });
            QVERIFY(QFileInfo::exists(pdf));
            pdfs << pdf;
            QVERIFY(HoldsTheBook());
            QProcess batch;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The batch draws where it chooses to, as a user's does: Qt's
            // offscreen platform on Linux, Windows' own there.
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            batch.setProcessEnvironment(environment);
            batch.setWorkingDirectory(folder);
            batch.start(QStringLiteral(RECIBO_PROGRAM),
                        {QStringLiteral("--batch"), QStringLiteral("lote.csv"), QStringLiteral("--output"),
                         QStringLiteral("lote-%1.pdf").arg(round), QStringLiteral("--register"), address_.ToText()});
            QVERIFY2(batch.waitForFinished(60000), qPrintable(batch.errorString()));
            QVERIFY2(batch.exitStatus() == QProcess::NormalExit && batch.exitCode() == 0,
                     batch.readAllStandardError().constData());
            QVERIFY(HoldsTheBook());
            QCOMPARE(DeletedJournals(), QStringList());
        }
        delete form_;
        form_ = nullptr;
        QStringList numbers;
        QStringList windows;
        for (const StoredReceipt& row : Rows()) {
            numbers << row.receipt.Number;
            if (row.receipt.ReceivedFrom == QStringLiteral("Fulano de Tal"))
                windows << row.receipt.Number;
        }
        QCOMPARE(numbers.size(), 2 * 3);
        QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size());
        QStringList onPaper;
        for (const QString& pdf : pdfs)
            onPaper << PdfNumbers(pdf);
        QCOMPARE(onPaper, windows);
    }

    // The window keeps its hold on the book while batches, other windows and
    // sqlite3 use it beside it: what it issues meanwhile stays in the book,
    // and so does everything the others record.
    void theWindowKeepsItsHoldWhileOthersUseTheBook()
    {
        if (onServer_)
            QSKIP("only a file's: the file's locks and journals, sqlite3 beside it");
        // Opened on the window's book service; a job after the completion
        // lists' reading waits for it.
        form_->OnBook([](ReceiptStore&) {}, {});
        QVERIFY(HoldsTheBook());
        QFile csv(dir_.filePath(QStringLiteral("lote.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("numero;valor;recebido_de\n;10;Lote\n;10;Lote\n;10;Lote\n");
        csv.close();
        const auto run = [&](const QString& program, const QStringList& arguments) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Where the batch chooses to draw, as a user's does.
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            process.setProcessEnvironment(environment);
            process.setWorkingDirectory(dir_.path());
            process.start(program, arguments);
            QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
            QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                     process.readAllStandardError().constData());
        };
        int issued = 0;
        for (int round = 0; round < 3; ++round) {
            run(QStringLiteral(RECIBO_PROGRAM),
                {QStringLiteral("--batch"), QStringLiteral("lote.csv"), QStringLiteral("--output"),
                 QStringLiteral("lote.pdf"), QStringLiteral("--register"), address_.ToText()});
#ifndef Q_OS_WIN
            // Windows comes with no sqlite3; there the batches and the other
            // window are the others.
            run(QStringLiteral("sqlite3"), {book_, QStringLiteral(".backup copia.sqlite")});
#endif
            {
                // Another window of this program, opened and closed.
                TForm1 other;
                other.SetBookPath(book_);
                other.OnBook([](ReceiptStore&) {}, {});
            }
            QVERIFY(HoldsTheBook());
            QCOMPARE(DeletedJournals(), QStringList());
            for (int i = 0; i < 2; ++i) {
                const IssueResult result = form_->OnBook(
                    [](ReceiptStore& book) {
                        return book.IssueOne(Stored(book.ProposeNextNumber(), QStringLiteral("Janela")));
                    },
                    {});
                QVERIFY(result.id > 0);
                ++issued;
            }
        }
        QCOMPARE(DeletedJournals(), QStringList());
        delete form_;
        form_ = nullptr;

        const std::vector<StoredReceipt> rows = Rows();
        QCOMPARE(rows.size(), std::size_t(3 * 3 + issued));
        QStringList numbers;
        for (const StoredReceipt& row : rows)
            numbers << row.receipt.Number;
        QCOMPARE(numbers.size(), QSet<QString>(numbers.begin(), numbers.end()).size());
        QCOMPARE(numbers.first(), QStringLiteral("1"));
        QCOMPARE(numbers.last(), QString::number(rows.size()));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(book_);
        QVERIFY(db.open());
        QSqlQuery check(db);
        QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        check = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    void theBookOpensAfterTheFirstPaint()
    {
        if (onServer_)
            QSKIP("only a file's: a file appearing on the disk");
        TForm1 form;
        const QString path = dir_.filePath(QStringLiteral("lazy/recibos.sqlite"));
        // Setting the path must not touch the disk: the file is checked to be absent before the
        // window is shown and to appear only afterwards.
        form.SetBookPath(path);
        QVERIFY(!QFileInfo::exists(path));
        form.show();
        // Waits, since the opening happens in the event loop after show() has returned.
        QTRY_VERIFY(QFileInfo::exists(path));
        QCOMPARE(form.BookPath(), path);
    }

    void printingToPdfRecordsOneRowWithTheExactTexts()
    {
        FillSound(*form_);
        // Taken before printing, as the measure for the stored row: the texts must arrive in the
        // book exactly as the fields held them, line break in the reference included.
        const Receipt shown = form_->CurrentReceipt();
        QCOMPARE(shown.ValueCentavos, std::optional<qint64>(10000));
        Answerer boxes;
        // One second of slack, so that a time stored without its milliseconds still counts as
        // later: 12:00:00 is after 11:59:59.700, though not after 12:00:00.700.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        ExportPdf(dir_.filePath(QStringLiteral("recibo.pdf")));
        // An empty list shows that a sound receipt is issued without any question and without any
        // error being told.
        QCOMPARE(boxes.Texts(), QStringList());
        QCOMPARE(ReadPdf(dir_.filePath(QStringLiteral("recibo.pdf"))).pages, 1);
        const std::vector<StoredReceipt> rows = Rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QVERIFY(rows[0].receipt.SameTexts(shown));
        QCOMPARE(rows[0].receipt.ReceivedFrom, QStringLiteral("Fulano de Tal"));
        QCOMPARE(rows[0].receipt.Reference, QStringLiteral("Aluguel\nde dezembro"));
        QCOMPARE(rows[0].receipt.ValueCentavos, std::optional<qint64>(10000));
        QVERIFY(rows[0].receipt.IssuedAt >= before);
        QCOMPARE(rows[0].reprints, 0);
        // The fields keep their texts, and the next number is proposed.
        QCOMPARE(form_->LabeledEdit1->Text(), QStringLiteral("42"));
        // 42 was just issued, so 43 is next. It is waited for, as the proposal may be refreshed
        // after the printing is over.
        QTRY_COMPARE(form_->LabeledEdit1->placeholderText(), QStringLiteral("43"));
    }

    // The grey number of an empty field is the one issued: the field takes
    // it once the preview opens, and the page and the book carry it.
    void anEmptyNumberTakesTheProposal()
    {
        {
            ReceiptStore store(address_);
            store.Record(Stored(QStringLiteral("9"), QStringLiteral("X")));
        }
        FillSound(*form_, QString());
        // Waited for because the proposal comes from the book, which the window opens only after
        // it is shown. With 9 recorded, the next number is 10.
        QTRY_COMPARE(form_->LabeledEdit1->placeholderText(), QStringLiteral("10"));
        Answerer boxes;
        QString shown;
        // The preview is opened once without printing, to show that opening it is enough to fill
        // the field. The field then keeps the 10, and the export below prints it.
        ClickPrint([&](TQRPreview&) { shown = form_->LabeledEdit1->Text(); });
        QCOMPARE(shown, QStringLiteral("10"));
        const QString pdf = dir_.filePath(QStringLiteral("proposto.pdf"));
        QCOMPARE(ExportPdf(pdf), QStringLiteral("Recibo 10 - Fulano de Tal.pdf"));
        QCOMPARE(boxes.Texts(), QStringList());
        // Read back from the PDF at the place of the number's box, so the check is on what was
        // printed and not on the field's text.
        QCOMPARE(ReadPdf(pdf).LinesIn(BandBoxOnPage(NumberBox)), QStringList{QStringLiteral("Nº 10")});
        QCOMPARE(Rows().back().receipt.Number, QStringLiteral("10"));
    }

    // The questions come before the file name and the print dialog: after a
    // Não there is no dialog to cancel; after Sim the dialog follows.
    void theQuestionsComeBeforeTheFileNameAndThePrintDialog_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("yes");
        QTest::newRow("save, Não") << "ExportPdf" << false;
        QTest::newRow("save, Sim") << "ExportPdf" << true;
        QTest::newRow("print, Não") << "PrintReport" << false;
        QTest::newRow("print, Sim") << "PrintReport" << true;
    }

    void theQuestionsComeBeforeTheFileNameAndThePrintDialog()
    {
        QFETCH(QString, action);
        QFETCH(bool, yes);
        if (NativePrintDialog && yes && action == QStringLiteral("PrintReport"))
            QSKIP("Windows' own print dialog, which a test cannot drive");
        FillSound(*form_);
        form_->LabeledEdit6->SetText(QString());
        QStringList seen;
        QTimer watch;
        QPointer<QWidget> last;
        connect(&watch, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == last)
                return;
            last = modal;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->text();
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            } else {
                seen << modal->metaObject()->className();
                // A dialog reached: cancelled, nothing issued.
                static_cast<QDialog*>(modal)->reject();
            }
        });
        watch.start(5);
        ClickPrint([&](TQRPreview& preview) { preview.findChild<QAction*>(action)->trigger(); });
        QStringList expected{IssueChecks::Question({QStringLiteral("A data está vazia.")})};
        if (yes)
            expected << (action == QStringLiteral("ExportPdf") ? "QFileDialog" : "QPrintDialog");
        QCOMPARE(seen, expected);
        QVERIFY(Rows().empty());
    }

    void thePreviewAloneRecordsNothing()
    {
        FillSound(*form_);
        Answerer boxes;
        ClickPrint([](TQRPreview& preview) { QVERIFY(preview.isVisible()); });
        QVERIFY(boxes.Texts().isEmpty());
        QVERIFY(Rows().empty());
        if (NativePrintDialog)
            QSKIP("the rest: Windows' own print dialog, which a test cannot drive");
        // A print dialog cancelled issues nothing either.
        ClickPrint([](TQRPreview& preview) {
            OnModal<QDialog> dialog([](QDialog& shown) { shown.reject(); });
            preview.findChild<QAction*>(QStringLiteral("PrintReport"))->trigger();
            QVERIFY(dialog.Ran());
        });
        QVERIFY(boxes.Texts().isEmpty());
        QVERIFY(Rows().empty());
    }

    void aReceiptReopenedAndPrintedUnchangedIsAReprint()
    {
        {
            ReceiptStore store(address_);
            Receipt r = Stored(QStringLiteral("7"), QStringLiteral("Beltrano"), QStringLiteral("Rua B"));
            store.Record(r);
        }
        BookWindow* list = OpenList();
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(list->Model()->rowCount(), 1);
        list->Table()->setFocus();
        list->Table()->selectRow(0);
        QTest::keyClick(list->Table(), Qt::Key_Return);
        QCOMPARE(form_->LabeledEdit1->Text(), QStringLiteral("7"));
        QCOMPARE(form_->LabeledEdit3->Text(), QStringLiteral("Beltrano"));
        QCOMPARE(form_->LabeledEdit4->Text(), QStringLiteral("Rua B"));
        QCOMPARE(form_->Memo1->Text(), QStringLiteral("Cem Reais."));

        Answerer boxes;
        // A name of its own, not the original's to be overwritten.
        QCOMPARE(ExportPdf(dir_.filePath(QStringLiteral("2via.pdf"))),
                 QStringLiteral("Recibo 7 - Beltrano (2ª via).pdf"));
        ExportPdf(dir_.filePath(QStringLiteral("3via.pdf")));
        // No duplicate-number question for a second copy.
        QCOMPARE(boxes.Texts(), QStringList());
        std::vector<StoredReceipt> rows = Rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].reprints, 2);
        // The list shows what the book now holds.
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(list->Model()->rowCount(), 1);

        // Changed, it would be a second receipt with the same number: the
        // next free number is offered, and taken (Sim).
        form_->LabeledEdit3->SetText(QStringLiteral("Beltrano Filho"));
        const QString changed = dir_.filePath(QStringLiteral("novo.pdf"));
        QCOMPARE(ExportPdf(changed), QStringLiteral("Recibo 8 - Beltrano Filho.pdf"));
        QVERIFY2(boxes.Texts().last().endsWith(QStringLiteral("Emitir este recibo com o próximo número livre, Nº 8?")),
                 qPrintable(boxes.Texts().last()));
        QCOMPARE(form_->LabeledEdit1->Text(), QStringLiteral("8"));
        rows = Rows();
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].reprints, 2);
        QCOMPARE(rows[1].receipt.Number, QStringLiteral("8"));
        QCOMPARE(rows[1].receipt.ReceivedFrom, QStringLiteral("Beltrano Filho"));
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(list->Model()->rowCount(), 2);
    }

    // A 2ª via opened from the list keeps its recorded texts, date included,
    // while the user walks through every field: it is printed as a reprint
    // of its number, dated as recorded. A field edited on purpose still
    // writes what the window writes for a receipt typed in.
    void aSecondCopyWalkedThroughStaysWhatItWas()
    {
        Receipt recorded = Stored(QStringLiteral("101"), QStringLiteral("Fulano de Tal"), QStringLiteral("Rua A, 1"));
        // A value shown with a thousands separator would not convert again.
        recorded.Value = QStringLiteral("2.350,00");
        recorded.ValueCentavos = 235000;
        recorded.AmountInWords = QStringLiteral("Dois Mil, e Trezentos e Cinqüenta Reais.");
        recorded.Reference = QStringLiteral("Aluguel\nde novembro");
        recorded.Date = QStringLiteral("05 de dezembro de 2026");
        recorded.Issuer = QStringLiteral("Maria Souza");
        recorded.IssuerId = QStringLiteral("529.982.247-25");
        recorded.IssuerAddress = QStringLiteral("Av. Brasil, 2");
        {
            ReceiptStore store(address_);
            store.Record(recorded);
        }
        form_->CurrentDate = [] { return QDate(2026, 12, 31); };
        // Where the cursor was before: leaving the city writes the date.
        form_->LabeledEdit5->setFocus();
        QCOMPARE(form_->focusWidget(), form_->LabeledEdit5);

        BookWindow* list = OpenList();
        QVERIFY(list);
        QTRY_COMPARE(list->Model()->rowCount(), 1);
        list->Table()->setFocus();
        list->Table()->selectRow(0);
        Answerer boxes;
        QTest::keyClick(list->Table(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        QCOMPARE(form_->focusWidget(), form_->LabeledEdit1);
        QVERIFY(form_->CurrentReceipt().SameTexts(recorded));

        // Every field left forwards by Tab and Enter, and backwards by Esc.
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape})
            for (std::size_t i = 0; i < ReceiptFields.size(); ++i)
                QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(form_->focusWidget(), form_->LabeledEdit1);
        QCOMPARE(form_->LabeledEdit6->Text(), QStringLiteral("05 de dezembro de 2026"));
        QVERIFY(form_->CurrentReceipt().SameTexts(recorded));
        QCOMPARE(boxes.Texts(), QStringList());

        const QString copy = dir_.filePath(QStringLiteral("101 2via.pdf"));
        QCOMPARE(ExportPdf(copy), QStringLiteral("Recibo 101 - Fulano de Tal (2ª via).pdf"));
        QCOMPARE(boxes.Texts().join(u'|'), QString());
        std::vector<StoredReceipt> rows = Rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].reprints, 1);
        QCOMPARE(ReadPdf(copy).LinesIn(BandBoxOnPage(QRectF(16, 254, 545, 20))),
                 QStringList{QStringLiteral("Recife, 05 de dezembro de 2026")});

        // Edited on purpose: the value's words and the city's date follow.
        form_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        form_->LabeledEdit2->setFocus();
        form_->LabeledEdit2->selectAll();
        QTest::keyClicks(form_->LabeledEdit2, QStringLiteral("200"));
        QTest::keyClick(form_->LabeledEdit2, Qt::Key_Tab);
        QCOMPARE(form_->Memo1->Text(), QStringLiteral("Duzentos Reais."));
        QCOMPARE(form_->LabeledEdit6->Text(), QStringLiteral("05 de dezembro de 2026"));
        form_->LabeledEdit5->setFocus();
        QTest::keyClick(form_->LabeledEdit5, Qt::Key_Backspace);
        QTest::keyClick(form_->LabeledEdit5, Qt::Key_E);
        QTest::keyClick(form_->LabeledEdit5, Qt::Key_Tab);
        QCOMPARE(form_->LabeledEdit6->Text(), QStringLiteral("31 de dezembro de 2026"));
        QCOMPARE(boxes.Texts(), QStringList());

        // "Novo recibo" is a receipt typed fresh: leaving the city writes the date.
        form_->NewReceiptAction->trigger();
        QCOMPARE(form_->focusWidget(), form_->LabeledEdit2);
        QTest::keyClicks(form_->LabeledEdit2, QStringLiteral("100"));
        form_->LabeledEdit5->setFocus();
        form_->LabeledEdit5->SetText(QStringLiteral("Recife"));
        form_->LabeledEdit6->SetText(QStringLiteral("05 de dezembro de 2026"));
        QTest::keyClick(form_->LabeledEdit5, Qt::Key_Tab);
        QCOMPARE(boxes.Texts().join(u'|'), QString());
        QCOMPARE(form_->LabeledEdit6->Text(), QStringLiteral("31 de dezembro de 2026"));
    }

    // Every file offered is the current receipt's, in the folder last used:
    // the print dialog's file for two receipts in a row, then the save and
    // the export dialogs.
    void theFilesOfferedAreTheCurrentReceiptsInTheFolderLastUsed()
    {
        if (NativePrintDialog)
            QSKIP("Windows' own print dialog, which a test cannot drive");
        const QString folder = dir_.filePath(QStringLiteral("impressos"));
        QVERIFY(QDir().mkpath(folder));
        const auto printToFile = [&](const QString& chosen) {
            QString offered;
            ClickPrint([&](TQRPreview& preview) {
                OnModal<QPrintDialog> dialog([&](QPrintDialog& shown) {
                    auto* printers = shown.findChild<QComboBox*>(QStringLiteral("printers"));
                    auto* file = shown.findChild<QLineEdit*>(QStringLiteral("filename"));
                    QVERIFY(printers && file);
                    offered = QDir::fromNativeSeparators(file->text());
                    // "Print to File (PDF)" is the last of the printers.
                    printers->setCurrentIndex(printers->count() - 1);
                    if (!chosen.isEmpty())
                        file->setText(chosen);
                    shown.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                });
                preview.findChild<QAction*>(QStringLiteral("PrintReport"))->trigger();
                QVERIFY(dialog.Ran());
            });
            return offered;
        };
        Answerer boxes;
        FillSound(*form_, QStringLiteral("2"));
        const QString first = folder + QStringLiteral("/Recibo 2 - Fulano de Tal.pdf");
        QCOMPARE(QFileInfo(printToFile(first)).fileName(), QStringLiteral("Recibo 2 - Fulano de Tal.pdf"));
        QCOMPARE(ReadPdf(first).LinesIn(BandBoxOnPage(NumberBox)), QStringList{QStringLiteral("Nº 2")});

        FillSound(*form_, QStringLiteral("3"));
        form_->LabeledEdit3->SetText(QStringLiteral("Beltrano"));
        QCOMPARE(printToFile({}), folder + QStringLiteral("/Recibo 3 - Beltrano.pdf"));
        QCOMPARE(boxes.Texts(), QStringList());
        QCOMPARE(ReadPdf(first).LinesIn(BandBoxOnPage(NumberBox)), QStringList{QStringLiteral("Nº 2")});
        QCOMPARE(ReadPdf(folder + QStringLiteral("/Recibo 3 - Beltrano.pdf")).LinesIn(BandBoxOnPage(NumberBox)),
                 QStringList{QStringLiteral("Nº 3")});
        QCOMPARE(Rows().size(), std::size_t(2));

        // Saving it again offers its 2ª via's name there.
        ClickPrint([&](TQRPreview& preview) {
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) {
                QCOMPARE(shown.directory().absolutePath(), QDir(folder).absolutePath());
                QCOMPARE(QFileInfo(shown.selectedFiles().value(0)).fileName(),
                         QStringLiteral("Recibo 3 - Beltrano (2ª via).pdf"));
                shown.reject();
            });
            preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
            QVERIFY(dialog.Ran());
        });
        OnModal<QFileDialog> exportDialog([&](QFileDialog& shown) {
            QCOMPARE(shown.directory().absolutePath(), QDir(folder).absolutePath());
            shown.reject();
        });
        form_->ExportReceiptsAction->trigger();
        QVERIFY(exportDialog.Ran());
    }

    // A receipt voided after it was printed, in the list or by another copy
    // of the program, and printed again unchanged is a new receipt, asked
    // about: the voided one gets no 2ª via.
    void aVoidedReceiptPrintedAgainIsANewReceipt_data()
    {
        QTest::addColumn<bool>("inTheList");
        QTest::newRow("voided in the list") << true;
        QTest::newRow("voided by another program") << false;
    }

    void aVoidedReceiptPrintedAgainIsANewReceipt()
    {
        QFETCH(bool, inTheList);
        // Part of the file names, because the two data rows write into the same folder.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        FillSound(*form_);
        Answerer boxes;
        ExportPdf(dir_.filePath(tag + QStringLiteral(" recibo.pdf")));
        QCOMPARE(Rows().size(), std::size_t(1));

        if (inTheList) {
            BookWindow* list = OpenList();
            QVERIFY(list);
            list->Table()->selectRow(0);
            // Set up before the click: the button opens the dialog and does not return until a
            // reason has been given.
            OnModal<QInputDialog> reason([](QInputDialog& dialog) {
                dialog.setTextValue(QStringLiteral("pagamento devolvido"));
                dialog.accept();
            });
            list->findChild<QPushButton*>(QStringLiteral("VoidButton"))->click();
            QVERIFY(reason.Ran());
        } else {
            // Void() through a second store goes past the window entirely, so the window can learn
            // of it only by asking the book again when it prints.
            ReceiptStore other(address_);
            other.Void(Rows()[0].id, QStringLiteral("pagamento devolvido"));
        }

        ExportPdf(dir_.filePath(tag + QStringLiteral(" de-novo.pdf")));
        // The comparison is with the whole list, so the voided receipt is asked about once, and
        // the first export is shown to have asked nothing.
        QCOMPARE(boxes.Texts(),
                 QStringList{QStringLiteral("O recibo Nº 42 foi cancelado em %1 (pagamento devolvido). Emitir um novo "
                                            "recibo com o mesmo número?")
                                 .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))});
        const std::vector<StoredReceipt> rows = Rows();
        QCOMPARE(rows.size(), std::size_t(2));
        QVERIFY(rows[0].voidedAt.isValid());
        // The second printing must not be counted on the voided row; it became rows[1], with the
        // same texts.
        QCOMPARE(rows[0].reprints, 0);
        QVERIFY(!rows[1].voidedAt.isValid());
        QVERIFY(rows[1].receipt.SameTexts(form_->CurrentReceipt()));

        // That new receipt, printed once more unchanged, is its 2ª via.
        ExportPdf(dir_.filePath(tag + QStringLiteral(" 2via.pdf")));
        QCOMPARE(Rows().size(), std::size_t(2));
        // The copy is counted on the new receipt, so the window now follows that row and no longer
        // the voided one.
        QCOMPARE(Rows()[1].reprints, 1);
    }

    // A cancelled receipt opened from the list says so, and issuing it
    // again with its number is asked about: Não issues nothing, Sim a new
    // receipt with that number.
    void aCancelledReceiptOpenedFromTheListIsToldAndAskedAbout()
    {
        {
            ReceiptStore store(address_);
            const qint64 id = store.Record(Stored(QStringLiteral("2"), QStringLiteral("Beltrano")));
            // Voided before the list is opened, so the row is cancelled from the start and the
            // date in the message is today's.
            store.Void(id, QStringLiteral("valor errado"));
        }
        BookWindow* list = OpenList();
        QVERIFY(list);
        list->Table()->setFocus();
        list->Table()->selectRow(0);
        const QString cancelled = QStringLiteral("O recibo Nº 2 foi cancelado em %1 (valor errado).")
                                      .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        {
            // Each Answerer lives in its own block. Two alive at once would both watch the same
            // boxes, and the one with the other answer might click first.
            Answerer boxes;
            QTest::keyClick(list->Table(), Qt::Key_Return);
            QCOMPARE(boxes.Texts(), QStringList{cancelled});
        }
        QCOMPARE(form_->LabeledEdit1->Text(), QStringLiteral("2"));

        const QString pdf = dir_.filePath(QStringLiteral("cancelado.pdf"));
        {
            Answerer boxes(QMessageBox::No);
            // An empty name means that no file dialog came: after Não the export ended at the
            // question.
            QCOMPARE(ExportPdf(pdf), QString());
            QCOMPARE(boxes.Texts(),
                     QStringList{cancelled + QStringLiteral(" Emitir um novo recibo com o mesmo número?")});
        }
        QVERIFY(!QFileInfo::exists(pdf));
        QCOMPARE(Rows().size(), std::size_t(1));
        {
            Answerer boxes(QMessageBox::Yes);
            ExportPdf(pdf);
            // One box only: Sim to the question about the cancelled receipt also settles the
            // number, so no second question about a number in use follows.
            QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        }
        QVERIFY(QFileInfo::exists(pdf));
        const std::vector<StoredReceipt> rows = Rows();
        QCOMPARE(rows.size(), std::size_t(2));
        // A voided receipt does not hold its number, so the new one may carry 2 again, beside the
        // cancelled row.
        QCOMPARE(rows[1].receipt.Number, QStringLiteral("2"));
        QVERIFY(!rows[1].voidedAt.isValid());
    }

    // A number a receipt not voided holds is asked about before the file
    // name: Sim issues with the next free number, on the page, in the field
    // and in the book; Não goes back before any file is chosen.
    void aNumberAlreadyIssuedIsAskedAbout_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Sim takes the next free number") << true;
        QTest::newRow("Não goes back") << false;
    }

    void aNumberAlreadyIssuedIsAskedAbout()
    {
        QFETCH(bool, yes);
        {
            ReceiptStore store(address_);
            Receipt voided = Stored(QStringLiteral("42"), QStringLiteral("Cicrano"));
            // Number 42 is recorded twice, the first time voided. The question must name the
            // second payer, the one whose receipt still holds the number.
            store.Void(store.Record(voided), QStringLiteral("errado"));
            Receipt r = Stored(QStringLiteral("42"), QStringLiteral("Fulano de Tal"));
            // Noon in local time, turned to UTC for the book. The question shows the local day
            // again, so it reads 20/12/2026 in whatever zone the test runs.
            r.IssuedAt = QDateTime(QDate(2026, 12, 20), QTime(12, 0)).toUTC();
            store.Record(r);
            // A number with letters, recorded last, must not steer the proposal: the next free
            // number comes from 42 and is 43.
            store.Record(Stored(QStringLiteral("A-7"), QStringLiteral("Outro")));
        }
        // Typed with a leading zero, it is the same number.
        FillSound(*form_, QStringLiteral("042"));
        form_->LabeledEdit3->SetText(QStringLiteral("Outro Pagador"));
        Answerer boxes(yes ? QMessageBox::Yes : QMessageBox::No);
        const QString pdf = dir_.filePath(QStringLiteral("dup.pdf"));
        // The row answered Sim leaves its PDF in the shared folder, and the row answered Não then
        // expects that no file exists.
        QFile::remove(pdf);
        const QString offered = ExportPdf(pdf);
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        const Answerer::Box& box = boxes.Boxes().front();
        QCOMPARE(box.text, QStringLiteral("O recibo Nº 42 já foi emitido em 20/12/2026 para Fulano de Tal. Emitir este "
                                          "recibo com o próximo número livre, Nº 43?"));
        QCOMPARE(box.title, Dialogs::Title());
        QCOMPARE(box.objectName, QStringLiteral("QuestionBox"));
        // Plain text, because the box repeats a payer's name from the book, which might look like
        // markup.
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.yes, QStringLiteral("Sim"));
        QCOMPARE(box.no, QStringLiteral("Não"));
        QCOMPARE(QFileInfo::exists(pdf), yes);
        // The three recorded above, plus the new one after Sim.
        QCOMPARE(Rows().size(), std::size_t(yes ? 4 : 3));
        if (yes) {
            QCOMPARE(offered, QStringLiteral("Recibo 43 - Outro Pagador.pdf"));
            QCOMPARE(form_->LabeledEdit1->Text(), QStringLiteral("43"));
            QCOMPARE(ReadPdf(pdf).LinesIn(BandBoxOnPage(NumberBox)), QStringList{QStringLiteral("Nº 43")});
            QCOMPARE(Rows().back().receipt.Number, QStringLiteral("43"));
            QCOMPARE(Rows().back().receipt.ReceivedFrom, QStringLiteral("Outro Pagador"));
        } else {
            QVERIFY2(offered.isEmpty(), qPrintable(offered));
            // Not even the leading zero is touched: going back leaves the field as it was typed.
            QCOMPARE(form_->LabeledEdit1->Text(), QStringLiteral("042"));
        }
    }

    // What the batch calls an error the window refuses: one box, with no
    // Sim to issue it anyway, and nothing written nor recorded.
    void aWrongAmountIsRefusedBeforeIssuing()
    {
        FillSound(*form_);
        // Type 1500 and leave, then 1.000 and leave: the value field is
        // refused, so the words still say 1500.
        form_->LabeledEdit2->setFocus();
        form_->LabeledEdit2->clear();
        QTest::keyClicks(form_->LabeledEdit2, QStringLiteral("1500"));
        Answerer boxes(QMessageBox::Yes);
        QTest::keyClick(form_->LabeledEdit2, Qt::Key_Return);
        form_->LabeledEdit2->setFocus();
        form_->LabeledEdit2->selectAll();
        QTest::keyClicks(form_->LabeledEdit2, QStringLiteral("1.000"));
        QTest::keyClick(form_->LabeledEdit2, Qt::Key_Return);
        form_->LabeledEdit3->clear();
        form_->Memo2->SetText(QString(400, u'x').replace(u'x', QStringLiteral("palavra ")));
        const Receipt before = form_->CurrentReceipt();
        const QString pdf = dir_.filePath(QStringLiteral("errado.pdf"));
        ClickPrint([&](TQRPreview& preview) {
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, pdf); });
            preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
            QVERIFY(!dialog.Ran());
            QVERIFY(preview.isVisible());
        });
        const Answerer::Box refusal = boxes.Boxes().back();
        QVERIFY2(refusal.text.startsWith(QStringLiteral("Este recibo não pode ser emitido:")),
                 qPrintable(refusal.text));
        QVERIFY2(refusal.text.contains(QStringLiteral("O valor \"1.000\" não é um número.")) ||
                     refusal.text.contains(QStringLiteral("diz R$ 1.500,00; o valor é R$ 1.000,00")),
                 qPrintable(refusal.text));
        QVERIFY2(refusal.text.contains(QStringLiteral("O campo \"Recebi (emos) de\" está vazio.")),
                 qPrintable(refusal.text));
        QVERIFY(!refusal.text.contains(QStringLiteral("assim mesmo")));
        QVERIFY(refusal.yes.isEmpty() && refusal.no.isEmpty());
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(Rows().empty());
        QVERIFY(form_->CurrentReceipt().SameTexts(before));
    }

    void whatIsWrongIsRefusedWithNoSim_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("payer");
        QTest::addColumn<QString>("finding");

        QTest::newRow("the words of 1 500 for 2 000") << "2000"
                                                      << "Um Mil, e Quinhentos Reais."
                                                      << "Fulano de Tal"
                                                      << "diz R$ 1";
        QTest::newRow("out of range") << "1e308"
                                      << ""
                                      << "Fulano de Tal"
                                      << "fora do intervalo";
        QTest::newRow("words that are no amount") << "100"
                                                  << "cem pratas"
                                                  << "Fulano de Tal"
                                                  << "não é um valor por extenso";
        QTest::newRow("a NUL in the payer") << "100"
                                            << "Cem Reais." << QStringLiteral("Jo") + QChar(0) + "ão"
                                            << "caractere de controle (U+0000) na posição 3";
        QTest::newRow("an escape in the payer") << "100"
                                                << "Cem Reais."
                                                << "Jo\x1bão"
                                                << "caractere de controle (U+001B) na posição 3";
    }

    void whatIsWrongIsRefusedWithNoSim()
    {
        QFETCH(QString, value);
        QFETCH(QString, words);
        QFETCH(QString, payer);
        QFETCH(QString, finding);
        FillSound(*form_);
        form_->LabeledEdit2->SetText(value);
        form_->Memo1->SetText(words);
        form_->LabeledEdit3->SetText(payer);
        Answerer boxes(QMessageBox::Yes);
        const QString pdf = dir_.filePath(QStringLiteral("errado.pdf"));
        ClickPrint([&](TQRPreview& preview) {
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, pdf); });
            preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
            QVERIFY(!dialog.Ran());
        });
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        const Answerer::Box& refusal = boxes.Boxes().front();
        QVERIFY2(refusal.text.contains(finding), qPrintable(refusal.text));
        QVERIFY(refusal.yes.isEmpty());
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(Rows().empty());
    }

    // A prepared receipt the batch would refuse, opened and printed, is
    // refused as well: its value of 1e308 never reaches the book.
    void aPreparedReceiptOutOfRangeIsRefused()
    {
        Receipt prepared;
        FillSound(*form_);
        prepared = form_->CurrentReceipt();
        prepared.Value = QStringLiteral("1e308");
        const QString path = dir_.filePath(QStringLiteral("enorme.recibo"));
        QVERIFY(!WritePreparedReceipt(path, prepared, 1));
        form_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        {
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, path); });
            QTest::keyClick(form_->LabeledEdit3, Qt::Key_O, Qt::ControlModifier);
            QVERIFY(dialog.Ran());
        }
        QCOMPARE(form_->LabeledEdit2->Text(), QStringLiteral("1e308"));
        Answerer boxes(QMessageBox::Yes);
        const QString pdf = dir_.filePath(QStringLiteral("enorme.pdf"));
        ClickPrint([&](TQRPreview& preview) {
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, pdf); });
            preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
            QVERIFY(!dialog.Ran());
        });
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        QVERIFY2(boxes.Texts().front().contains(QStringLiteral("O valor 1e308 está fora do intervalo")),
                 qPrintable(boxes.Texts().front()));
        QVERIFY(boxes.Boxes().front().yes.isEmpty());
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(Rows().empty());
    }

    // A value of zero is no error, but asked about: Não issues nothing, Sim
    // issues it with its R$ 0,00.
    void aValueOfZeroIsAsked()
    {
        FillSound(*form_);
        form_->LabeledEdit2->SetText(QStringLiteral("0"));
        form_->Memo1->SetText(QString());
        const QString pdf = dir_.filePath(QStringLiteral("zero.pdf"));
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            Answerer boxes(answer);
            ClickPrint([&](TQRPreview& preview) {
                OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, pdf); });
                preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
                QCOMPARE(dialog.Ran(), answer == QMessageBox::Yes);
            });
            QCOMPARE(boxes.Boxes().size(), std::size_t(1));
            QVERIFY2(boxes.Boxes().front().text.contains(QStringLiteral("R$ 0")) &&
                         boxes.Boxes().front().text.endsWith(QStringLiteral("Emitir assim mesmo?")),
                     qPrintable(boxes.Boxes().front().text));
            QCOMPARE(QFileInfo::exists(pdf), answer == QMessageBox::Yes);
        }
        const std::vector<StoredReceipt> rows = Rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].receipt.ValueCentavos, std::optional<qint64>(0));
    }

    void novoReciboKeepsTheIssuerAndProposesTheNextNumber()
    {
        {
            ReceiptStore store(address_);
            for (const char* number : {"7", "A-900", "41", "12/2026"})
                store.Record(Stored(QString::fromLatin1(number), QStringLiteral("X")));
        }
        FillSound(*form_, QStringLiteral("3"));
        form_->CurrentDate = [] { return QDate(2026, 12, 24); };
        // The focus is the active window's: the window's first.
        form_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        form_->LabeledEdit9->setFocus();
        QTest::keyClick(form_->LabeledEdit9, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(form_->LabeledEdit1->Text(), QStringLiteral("42"));
        QCOMPARE(form_->LabeledEdit1->placeholderText(), QStringLiteral("42"));
        // Today's date in words, as leaving the city writes it: the next
        // receipt does not go out with "São Paulo," and no date.
        QCOMPARE(form_->LabeledEdit6->Text(), QStringLiteral("24 de dezembro de 2026"));
        for (QWidget* emptied :
             std::initializer_list<QWidget*>{form_->LabeledEdit2, form_->LabeledEdit3, form_->LabeledEdit4})
            QVERIFY2(static_cast<TLabeledEdit*>(emptied)->Text().isEmpty(), qPrintable(emptied->objectName()));
        QVERIFY(form_->Memo1->Text().isEmpty());
        QVERIFY(form_->Memo2->Text().isEmpty());
        QCOMPARE(form_->LabeledEdit5->Text(), QStringLiteral("São Paulo"));
        QCOMPARE(form_->LabeledEdit7->Text(), QStringLiteral("Maria Souza"));
        QCOMPARE(form_->LabeledEdit8->Text(), QStringLiteral("529.982.247-25"));
        QCOMPARE(form_->LabeledEdit9->Text(), QStringLiteral("Av. Brasil, 2"));
        QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit2);
    }

    void novoReciboOnAnEmptyBookStartsAtOne()
    {
        form_->NewReceiptAction->trigger();
        QCOMPARE(form_->LabeledEdit1->Text(), QStringLiteral("1"));
    }

    void choosingAKnownPayerFillsTheAddress()
    {
        {
            ReceiptStore store(address_);
            Receipt old = Stored(QStringLiteral("1"), QStringLiteral("João Conceição"), QStringLiteral("Rua Velha"));
            old.IssuedAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
            store.Record(old);
            Receipt last = Stored(QStringLiteral("2"), QStringLiteral("João Conceição"), QStringLiteral("Rua Nova, 5"));
            last.IssuedAt = QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC);
            store.Record(last);
            Receipt other = Stored(QStringLiteral("3"), QStringLiteral("Joana Dark"), QStringLiteral("Rua C"));
            other.IssuedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
            store.Record(other);
        }
        FoldingCompleter* completer = form_->CompleterOf(form_->LabeledEdit3);
        QVERIFY(completer);
        QTRY_COMPARE(completer->Texts(), (QStringList{"Joana Dark", "João Conceição"}));
        QTRY_COMPARE(form_->CompleterOf(form_->LabeledEdit5)->Texts(), QStringList{"Recife"});

        form_->LabeledEdit3->setFocus();
        QTest::keyClicks(form_->LabeledEdit3, QStringLiteral("JOAO"));
        QTRY_VERIFY(completer->popup()->isVisible());
        QCOMPARE(completer->completionCount(), 1);
        // Enter takes the completion, the first with none chosen, and stays
        // in the field.
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QCOMPARE(form_->LabeledEdit3->Text(), QStringLiteral("João Conceição"));
        // The book answers on its own thread, the window going on meanwhile
        // (and handing the activation, on this platform, to the list closed).
        QTRY_COMPARE(form_->LabeledEdit4->Text(), QStringLiteral("Rua Nova, 5"));
        form_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        QVERIFY(!completer->popup()->isVisible());
        QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit3);
        // Without a list open, Enter moves on as ever.
        QTest::keyClick(form_->LabeledEdit3, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit4);

        // An address already typed is kept.
        form_->LabeledEdit3->setFocus();
        form_->LabeledEdit3->clear();
        form_->LabeledEdit4->SetText(QStringLiteral("Outra rua"));
        QTest::keyClicks(form_->LabeledEdit3, QStringLiteral("jo"));
        QTRY_VERIFY(completer->popup()->isVisible());
        QCOMPARE(completer->completionCount(), 2);
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QCOMPARE(form_->LabeledEdit3->Text(), QStringLiteral("Joana Dark"));
        // Once the book has answered too.
        form_->OnBook([](ReceiptStore&) {}, {});
        QCoreApplication::processEvents();
        QCOMPARE(form_->LabeledEdit4->Text(), QStringLiteral("Outra rua"));
    }

    // What completion compares: the letters without accents or case, so
    // that "joao" finds "João" however the accent was typed.
    void completionFoldsAccentsAndCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("accents") << QStringLiteral("João Conceição") << QStringLiteral("joao conceicao");
        QTest::newRow("capitals") << QStringLiteral("AÇÃO") << QStringLiteral("acao");
        QTest::newRow("diaeresis") << QStringLiteral("Cinqüenta") << QStringLiteral("cinquenta");
        // The accent is a character of its own after the a. Folding must drop it and give the same
        // as for the single letter ã.
        QTest::newRow("accent typed apart") << QStringLiteral("Joa\u0303o") << QStringLiteral("joao");
        // This letter breaks down in two steps, into ü with a macron and then into u with two
        // marks, so taking apart only once would leave an accent behind.
        QTest::newRow("two accents on one letter") << QStringLiteral("\u01D6") << QStringLiteral("u");
        // The emoji takes two UTF-16 units. It has no case or accent and must come through whole.
        QTest::newRow("outside the first plane") << QStringLiteral("A\U0001F600") << QStringLiteral("a\U0001F600");
        QTest::newRow("empty") << QString() << QString();
    }

    void completionFoldsAccentsAndCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(FoldingCompleter::Fold(text), folded);
        // Folding as far as a limit gives the start of the same.
        const QString start = FoldingCompleter::Fold(text, 2);
        // The length is left open and only the beginning is compared, so the check holds whether
        // the limit is met exactly or, for instance, a character of two units is kept together.
        QCOMPARE(start, folded.left(start.size()));
    }

    void aWrongCpfOrCnpjIsMarkedOnLeaving_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mark");
        // The check digits are worked out modulo 11. The weighted sum of 529982247 is 295, which
        // leaves 9, and 11 - 9 gives 2. With that 2 included the sum is 347, which leaves 6, and
        // 11 - 6 gives 5, hence 25. The next row's 26 differs in the second digit.
        QTest::newRow("valid CPF") << "529.982.247-25"
                                   << "";
        QTest::newRow("wrong CPF") << "529.982.247-26"
                                   << "CPF inválido";
        // The arithmetic alone would accept this one: the sums 54 and 65 both leave 10 modulo 11,
        // which gives the digits 1 and 1. It takes a separate rule against equal digits to mark
        // it.
        QTest::newRow("all equal") << "111.111.111-11"
                                   << "CPF inválido";
        // Fourteen digits instead of eleven: the sums 102 and 120 leave 3 and 10, which gives the
        // check digits 8 and 1.
        QTest::newRow("valid CNPJ") << "11.222.333/0001-81"
                                    << "";
        QTest::newRow("wrong CNPJ") << "11.222.333/0001-80"
                                    << "CNPJ inválido";
        // Nine digits are neither a CPF nor a CNPJ, so there is nothing to verify and no mark.
        QTest::newRow("RG") << "12.345.678-9"
                            << "";
    }

    void aWrongCpfOrCnpjIsMarkedOnLeaving()
    {
        QFETCH(QString, text);
        QFETCH(QString, mark);
        // Read before anything is typed, because the normal colour depends on the style and cannot
        // be written down here.
        const QColor regular = form_->LabeledEdit8->palette().color(QPalette::Text);
        form_->LabeledEdit8->setFocus();
        QTest::keyClicks(form_->LabeledEdit8, text);
        QTest::keyClick(form_->LabeledEdit8, Qt::Key_Return);
        // Never blocks, never changes the text.
        QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit9);
        QCOMPARE(form_->LabeledEdit8->Text(), text);
        QCOMPARE(form_->LabeledEdit8->toolTip(), mark);
        QCOMPARE(form_->LabeledEdit8->palette().color(QPalette::Text), mark.isEmpty() ? regular : QColor(Qt::red));
        // Typing again takes the mark away until the field is left again.
        form_->LabeledEdit8->setFocus();
        // End puts the cursor behind the text, so that Backspace removes just the last digit
        // whatever the focus change selected.
        QTest::keyClick(form_->LabeledEdit8, Qt::Key_End);
        QTest::keyClick(form_->LabeledEdit8, Qt::Key_Backspace);
        // The shortened number is not judged yet: the mark goes at the first change and could come
        // back only on leaving the field.
        QCOMPARE(form_->LabeledEdit8->toolTip(), QString());
        QCOMPARE(form_->LabeledEdit8->palette().color(QPalette::Text), regular);
    }

    void theListCountsTotalsFindsAndVoids()
    {
        {
            ReceiptStore store(address_);
            const QStringList payers{"Ana", "'); DROP TABLE receipts;--", "Loja 50% off"};
            for (int i = 0; i < payers.size(); ++i) {
                Receipt r = Stored(QString::number(i + 1), payers[i]);
                r.ValueCentavos = 150000 * (i + 1);
                r.IssuedAt = QDateTime(QDate(2026, 3, 1 + i), QTime(12, 0)).toUTC();
                store.Record(r);
            }
        }
        BookWindow* list = OpenList();
        QVERIFY(list);
        QCOMPARE(list->windowTitle(), QStringLiteral("Recibos emitidos"));
        auto* summary = list->findChild<QLabel*>(QStringLiteral("SummaryLabel"));
        const QString total = QLocale::system().toString(9000.0, 'f', 2);
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(summary->text(), QStringLiteral("3 recibos, total R$ ") + total);
        QAbstractItemModel* model = list->Table()->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nº"));
        QCOMPARE(model->index(0, ReceiptModel::NumberColumn).data().toString(), QStringLiteral("3"));
        QCOMPARE(model->index(0, ReceiptModel::IssuedColumn).data().toString(),
                 QLocale::system().toString(QDate(2026, 3, 3), QLocale::ShortFormat));
        QCOMPARE(model->index(0, ReceiptModel::ValueColumn).data().toString(),
                 QLocale::system().toString(4500.0, 'f', 2));
        QCOMPARE(model->index(0, ReceiptModel::StatusColumn).data().toString(), QStringLiteral("Emitido"));

        // The search takes what is typed literally.
        auto* search = list->findChild<QLineEdit*>(QStringLiteral("SearchEdit"));
        QTest::keyClicks(search, QStringLiteral("50%"));
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, ReceiptModel::PayerColumn).data().toString(), QStringLiteral("Loja 50% off"));
        search->clear();
        QTest::keyClicks(search, QStringLiteral("'); DROP"));
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(model->rowCount(), 1);
        search->clear();
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(model->rowCount(), 3);

        // Sorted by a column, as its header is clicked.
        list->Table()->sortByColumn(ReceiptModel::PayerColumn, Qt::AscendingOrder);
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(model->index(0, ReceiptModel::PayerColumn).data().toString(),
                 QStringLiteral("'); DROP TABLE receipts;--"));

        // Void the first row: it stays listed, greyed, out of the total.
        list->Table()->selectRow(0);
        OnModal<QInputDialog> reason([](QInputDialog& dialog) {
            QCOMPARE(dialog.objectName(), QStringLiteral("VoidReasonDialog"));
            dialog.setTextValue(QStringLiteral("emitido por engano"));
            dialog.accept();
        });
        list->findChild<QPushButton*>(QStringLiteral("VoidButton"))->click();
        QVERIFY(reason.Ran());
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(0, ReceiptModel::StatusColumn).data().toString(), QStringLiteral("Cancelado"));
        QVERIFY(model->index(0, 0).data(ReceiptModel::VoidedRole).toBool());
        QCOMPARE(summary->text(),
                 QStringLiteral("3 recibos (1 cancelado), total R$ ") + QLocale::system().toString(6000.0, 'f', 2));
        QVERIFY(!list->findChild<QPushButton*>(QStringLiteral("VoidButton"))->isEnabled());
        const std::vector<StoredReceipt> rows = Rows();
        QCOMPARE(rows.size(), std::size_t(3));
        QCOMPARE(rows[1].voidReason, QStringLiteral("emitido por engano"));
    }

    // The cancel dialog names the receipt by its number, payer and value,
    // and stays open, with what was typed, until a reason is given.
    void theCancelDialogNamesTheReceiptAndWantsAReason()
    {
        {
            ReceiptStore store(address_);
            Receipt r = Stored(QStringLiteral("101"), QStringLiteral("Fulano de Tal"));
            r.Value = QStringLiteral("2350");
            r.ValueCentavos = 235000;
            store.Record(r);
        }
        BookWindow* list = OpenList();
        QVERIFY(list);
        list->Table()->selectRow(0);
        Answerer boxes;
        QString label;
        bool stayed = false;
        OnModal<QInputDialog> dialog([&](QInputDialog& shown) {
            label = shown.findChild<QLabel*>()->text();
            auto* edit = shown.findChild<QLineEdit*>();
            auto* ok = shown.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            QVERIFY(!ok->isEnabled());
            QTest::keyClicks(edit, QStringLiteral("   "));
            QVERIFY(!ok->isEnabled());
            QTest::keyClick(edit, Qt::Key_Return);
            shown.accept();
            stayed = shown.isVisible();
            QCOMPARE(shown.textValue(), QStringLiteral("   "));
            QTest::keyClicks(edit, QStringLiteral("valor errado"));
            QVERIFY(ok->isEnabled());
            QTest::keyClick(edit, Qt::Key_Return);
        });
        list->findChild<QPushButton*>(QStringLiteral("VoidButton"))->click();
        QVERIFY(dialog.Ran());
        QVERIFY(stayed);
        QCOMPARE(label, QStringLiteral("Recibo Nº 101, recebido de Fulano de Tal, no valor de R$ %1.\n\nMotivo do "
                                       "cancelamento:")
                            .arg(QLocale::system().toString(2350.0, 'f', 2)));
        QCOMPARE(boxes.Texts(), QStringList());
        const std::vector<StoredReceipt> rows = Rows();
        QVERIFY(rows[0].voidedAt.isValid());
        QCOMPARE(rows[0].voidReason, QStringLiteral("valor errado"));
    }

    // The list counts each receipt's 2ª vias, sorts by them, and draws a
    // cancelled receipt struck out and marked, not only by its word.
    void theListShowsReprintsAndCancelledReceiptsStandOut()
    {
        {
            ReceiptStore store(address_);
            const qint64 cancelled = store.Record(Stored(QStringLiteral("1"), QStringLiteral("Fulano de Tal")));
            store.Record(Stored(QStringLiteral("2"), QStringLiteral("Fulano de Tal")));
            store.Void(cancelled, QStringLiteral("engano"));
        }
        // Two 2ª vias of Nº 2, printed from the window.
        BookWindow* list = OpenList();
        QVERIFY(list);
        QAbstractItemModel* model = list->Table()->model();
        list->Table()->sortByColumn(ReceiptModel::NumberColumn, Qt::AscendingOrder);
        QTRY_VERIFY(!list->Model()->Reading());
        list->Table()->setFocus();
        list->Table()->selectRow(1);
        QTest::keyClick(list->Table(), Qt::Key_Return);
        Answerer boxes;
        ExportPdf(dir_.filePath(QStringLiteral("2 2via.pdf")));
        ExportPdf(dir_.filePath(QStringLiteral("2 3via.pdf")));
        QCOMPARE(boxes.Texts(), QStringList());
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(model->headerData(ReceiptModel::ReprintsColumn, Qt::Horizontal).toString(), QStringLiteral("2ª vias"));
        QCOMPARE(model->index(1, ReceiptModel::ReprintsColumn).data().toInt(), 2);
        QCOMPARE(model->index(0, ReceiptModel::ReprintsColumn).data().toInt(), 0);
        list->Table()->sortByColumn(ReceiptModel::ReprintsColumn, Qt::DescendingOrder);
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(model->index(0, ReceiptModel::NumberColumn).data().toString(), QStringLiteral("2"));

        // The same payer in both rows: the cancelled one is struck through
        // (a row of its cell all ink), and its state carries an icon.
        list->Table()->sortByColumn(ReceiptModel::NumberColumn, Qt::AscendingOrder);
        QTRY_VERIFY(!list->Model()->Reading());
        list->Table()->clearSelection();
        list->Table()->setCurrentIndex({});
        QTRY_VERIFY(list->isVisible());
        const QImage shot = list->Table()->viewport()->grab().toImage();
        const auto cell = [&](int row, int column) { return list->Table()->visualRect(model->index(row, column)); };
        const QColor base = shot.pixelColor(cell(1, ReceiptModel::PayerColumn).topRight() - QPoint(2, -2));
        const int textWidth = list->Table()->fontMetrics().horizontalAdvance(QStringLiteral("Fulano de Tal"));
        const auto struck = [&](const QRect& box) {
            for (int y = box.top(); y <= box.bottom(); ++y) {
                int ink = 0;
                for (int x = box.left() + 6; x < box.left() + textWidth - 2; ++x)
                    ink += shot.pixelColor(x, y) != base;
                if (ink >= textWidth - 10)
                    return true;
            }
            return false;
        };
        QVERIFY(struck(cell(0, ReceiptModel::PayerColumn)));
        QVERIFY(!struck(cell(1, ReceiptModel::PayerColumn)));
        const auto inkAtStart = [&](const QRect& box) {
            int ink = 0;
            for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
                for (int x = box.left() + 2; x < box.left() + 18; ++x)
                    ink += shot.pixelColor(x, y) != base;
            return ink;
        };
        // "Cancelado" and "Emitido" begin alike in ink; the icon makes the difference.
        QVERIFY2(inkAtStart(cell(0, ReceiptModel::StatusColumn)) > inkAtStart(cell(1, ReceiptModel::StatusColumn)) + 40,
                 qPrintable(QStringLiteral("%1 %2")
                                .arg(inkAtStart(cell(0, ReceiptModel::StatusColumn)))
                                .arg(inkAtStart(cell(1, ReceiptModel::StatusColumn)))));
    }

    // A number or a reason that looks like markup is read as it was typed, in
    // the question before voiding and in the voided row's tip.
    void textsThatLookLikeMarkupAreShownAsTyped()
    {
        const QString number = QStringLiteral("<b>7</b>");
        const QString reason = QStringLiteral("<i>engano</i> & <img src=\"x.png\">");
        {
            ReceiptStore store(address_);
            store.Record(Stored(number, QStringLiteral("Ana")));
        }
        BookWindow* list = OpenList();
        QVERIFY(list);
        list->Table()->selectRow(0);
        QString asked;
        OnModal<QInputDialog> dialog([&](QInputDialog& shown) {
            for (const QLabel* label : shown.findChildren<QLabel*>())
                asked += ReadAs(label->textFormat(), label->text());
            shown.setTextValue(reason);
            shown.accept();
        });
        list->findChild<QPushButton*>(QStringLiteral("VoidButton"))->click();
        QVERIFY(dialog.Ran());
        QCOMPARE(asked, QStringLiteral("Recibo Nº <b>7</b>, recebido de Ana, no valor de R$ %1.\n\nMotivo do "
                                       "cancelamento:")
                            .arg(QLocale::system().toString(100.0, 'f', 2)));

        // A tip is shown as a label of automatic format shows it.
        const QString tip = list->Table()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
        QVERIFY2(ReadAs(Qt::AutoText, tip).endsWith(QStringLiteral(": ") + reason), qPrintable(tip));
    }

    void theListFiltersByPeriodAndOpensOnDoubleClick()
    {
        {
            ReceiptStore store(address_);
            for (int day = 1; day <= 3; ++day) {
                Receipt r = Stored(QString::number(day), QStringLiteral("Dia %1").arg(day));
                r.IssuedAt = QDateTime(QDate(2026, 5, day), QTime(12, 0)).toUTC();
                store.Record(r);
            }
        }
        BookWindow* list = OpenList();
        QVERIFY(list);
        QAbstractItemModel* model = list->Table()->model();
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(model->rowCount(), 3);
        list->findChild<QDateEdit*>(QStringLiteral("FromDate"))->setDate(QDate(2026, 5, 2));
        list->findChild<QDateEdit*>(QStringLiteral("ToDate"))->setDate(QDate(2026, 5, 2));
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(model->rowCount(), 3);
        list->findChild<QCheckBox*>(QStringLiteral("PeriodCheck"))->click();
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(list->findChild<QLabel*>(QStringLiteral("SummaryLabel"))->text(),
                 QStringLiteral("1 recibo, total R$ ") + QLocale::system().toString(100.0, 'f', 2));

        const QRect cell = list->Table()->visualRect(model->index(0, ReceiptModel::PayerColumn));
        QTest::mouseClick(list->Table()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->Table()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(form_->LabeledEdit3->Text(), QStringLiteral("Dia 2"));
        QCOMPARE(form_->LabeledEdit1->Text(), QStringLiteral("2"));
    }

    void theWholeBookExportsAsCsv()
    {
        {
            ReceiptStore store(address_);
            Receipt r = Stored(QStringLiteral("1"), QStringLiteral("Silva; \"Filho\""));
            r.ValueCentavos = 150000;
            store.Record(r);
            store.Record(Stored(QStringLiteral("2"), QStringLiteral("Ana")));
        }
        const QString csv = dir_.filePath(QStringLiteral("livro.csv"));
        OnModal<QFileDialog> dialog([&](QFileDialog& shown) {
            QCOMPARE(shown.objectName(), QStringLiteral("ExportCsvDialog"));
            ChooseFileAndAccept(shown, csv);
        });
        Answerer boxes;
        form_->ExportReceiptsAction->trigger();
        QVERIFY(dialog.Ran());
        QCOMPARE(boxes.Texts(),
                 QStringList{QStringLiteral("2 recibos exportados em %1.").arg(QDir::toNativeSeparators(csv))});
        const QByteArray bytes = Bytes(csv);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith(QStringLiteral("numero;valor;recebido_de;")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("1;100;\"Silva; \"\"Filho\"\"\";;Cem Reais.;")) &&
                     lines[1].endsWith(QStringLiteral(";150000")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("2;100;Ana;")) && lines[2].endsWith(QStringLiteral(";10000")),
                 qPrintable(lines[2]));
    }

    void theListExportsTheListedRows()
    {
        {
            ReceiptStore store(address_);
            store.Record(Stored(QStringLiteral("1"), QStringLiteral("Ana")));
            store.Record(Stored(QStringLiteral("2"), QStringLiteral("Bruno")));
        }
        BookWindow* list = OpenList();
        QVERIFY(list);
        QTest::keyClicks(list->findChild<QLineEdit*>(QStringLiteral("SearchEdit")), QStringLiteral("bruno"));
        const QString csv = dir_.filePath(QStringLiteral("lista.csv"));
        OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, csv); });
        Answerer boxes;
        list->findChild<QPushButton*>(QStringLiteral("ExportButton"))->click();
        QVERIFY(dialog.Ran());
        // Said how many went where.
        QCOMPARE(boxes.Texts(),
                 QStringList{QStringLiteral("1 recibo exportado em %1.").arg(QDir::toNativeSeparators(csv))});
        const QStringList lines = QString::fromUtf8(Bytes(csv).mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].startsWith(QStringLiteral("2;100;Bruno;")));
    }

    void aBookThatCannotBeWrittenIsReportedAndLeftAsItWas_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("not a database") << false;
        QTest::newRow("read-only folder") << true;
    }

    void aBookThatCannotBeWrittenIsReportedAndLeftAsItWas()
    {
        if (onServer_)
            QSKIP("only a file's: a file the program may not write");
        QFETCH(bool, readOnlyFolder);
        // The window is started on the book later, as nobody; the one of init()
        // goes first, with anything it made.
        delete form_;
        form_ = nullptr;
        const QString folder = QFileInfo(book_).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        RECIBO_AS_NOBODY(nobody, dir_.path());
        QVERIFY(QDir().mkpath(folder));
        if (readOnlyFolder) {
            {
                ReceiptStore store(address_);
                store.Record(Stored(QStringLiteral("1"), QStringLiteral("Ana")));
            }
            QVERIFY(QFile::setPermissions(book_, QFile::ReadOwner | QFile::ReadOther));
            QVERIFY(
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
            if (QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
                QSKIP("this user may write into read-only folders");
        } else {
            QFile file(book_);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Nome;Valor\r\nAna;10\r\n");
        }
        const QByteArray before = Bytes(book_);
        // A window started on it says at once that its book cannot be used.
        Answerer boxes;
        form_ = new TForm1();
        form_->SetBookPath(book_);
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QTRY_COMPARE(boxes.Boxes().size(), std::size_t(1));
        QVERIFY2(boxes.Texts().front().contains(QDir::toNativeSeparators(book_)), qPrintable(boxes.Texts().front()));

        // Nothing is printed that the book cannot record: one box says why,
        // and the receipt stays as typed.
        FillSound(*form_);
        const Receipt typed = form_->CurrentReceipt();
        const QString pdf = dir_.filePath(QStringLiteral("impresso.pdf"));
        QFile::remove(pdf);
        if (readOnlyFolder) {
            // A book to read: said at start-up, listed and searched, no
            // receipt issued into it, the reason told.
            QTRY_COMPARE(boxes.Boxes().size(), std::size_t(1));
            QVERIFY2(boxes.Texts().front().contains(QDir::toNativeSeparators(book_)) &&
                         boxes.Texts().front().contains(u"só para leitura"),
                     qPrintable(boxes.Texts().front()));
            QCOMPARE(ExportPdf(pdf), QString());
            QVERIFY(!QFileInfo::exists(pdf));
            QCOMPARE(boxes.Boxes().size(), std::size_t(2));
            QVERIFY2(boxes.Texts().last().contains(u"não permite gravação") &&
                         boxes.Texts().last().endsWith(QStringLiteral("O recibo não foi emitido.")),
                     qPrintable(boxes.Texts().last()));
            BookWindow* list = OpenList();
            QVERIFY(list);
            QTRY_VERIFY(!list->Model()->Reading());
            QCOMPARE(list->Table()->model()->rowCount(), 1);
            QTest::keyClicks(list->findChild<QLineEdit*>(QStringLiteral("SearchEdit")), QStringLiteral("ana"));
            QTRY_COMPARE(list->Table()->model()->rowCount(), 1);
            QCOMPARE(boxes.Boxes().size(), std::size_t(2));
            list->close();
            QCOMPARE(Bytes(book_), before);
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"recibos.sqlite"});
            return;
        }
        QCOMPARE(form_->LabeledEdit1->placeholderText(), QStringLiteral("sem livro: livro indisponível"));
        ExportPdf(pdf);
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY2(boxes.Boxes().size() == 2, qPrintable(boxes.Texts().join(u'|')));
        const Answerer::Box& box = boxes.Boxes().back();
        QCOMPARE(box.objectName, QStringLiteral("RetryBox"));
        QVERIFY2(
            box.text.startsWith(QStringLiteral("O recibo não foi emitido: o livro de recibos não pôde registrá-lo, "
                                               "e nada foi impresso nem gravado.")),
            qPrintable(box.text));
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(book_)), qPrintable(box.text));
        QCOMPARE(box.format, Qt::PlainText);
        QVERIFY(form_->CurrentReceipt().SameTexts(typed));
        QCOMPARE(Bytes(book_), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"recibos.sqlite"});
        // The program goes on; the list says what is wrong.
        form_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        QTest::keyClick(form_->LabeledEdit1, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(boxes.Boxes().size(), std::size_t(3));
        QVERIFY(!form_->IssuedReceiptsWindow());
        QVERIFY(form_->isVisible());
    }

    void aNewerBookIsSaidToBeReadOnlyAndStaysAsItWas()
    {
        if (onServer_)
            QSKIP("only a file's: a file's user_version (the store's tests have the server's)");
        {
            ReceiptStore store(address_);
            store.Record(Stored(QStringLiteral("1"), QStringLiteral("Ana")));
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
            db.setDatabaseName(book_);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 9")));
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        const QByteArray before = Bytes(book_);
        delete form_;
        Answerer boxes;
        form_ = new TForm1();
        form_->SetBookPath(book_);
        form_->show();
        QTRY_COMPARE(boxes.Boxes().size(), std::size_t(1));
        QVERIFY2(boxes.Texts().front().contains(QStringLiteral("só para leitura")), qPrintable(boxes.Texts().front()));

        // Listed, but nothing is recorded in it.
        BookWindow* list = OpenList();
        QVERIFY(list);
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(list->Table()->model()->rowCount(), 1);
        list->close();
        // Nothing is issued from a book that records nothing.
        FillSound(*form_);
        const QString pdf = dir_.filePath(QStringLiteral("novo-livro.pdf"));
        QFile::remove(pdf);
        // No receipt is issued that the book does not hold: refused, the reason told.
        QCOMPARE(ExportPdf(pdf), QString());
        QVERIFY(!QFileInfo::exists(pdf));
        QCOMPARE(boxes.Boxes().size(), std::size_t(2));
        QVERIFY2(boxes.Texts().last().contains(QStringLiteral("versão mais nova")) &&
                     boxes.Texts().last().endsWith(QStringLiteral("O recibo não foi emitido.")),
                 qPrintable(boxes.Texts().last()));
        QCOMPARE(Bytes(book_), before);
    }

    void menusAndShortcuts_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("new") << "&Arquivo"
                             << "NewReceiptAction"
                             << "&Novo recibo" << QKeySequence("Ctrl+N");
        QTest::newRow("open") << "&Arquivo"
                              << "OpenReceiptAction"
                              << "&Abrir recibo..." << QKeySequence("Ctrl+O");
        QTest::newRow("save") << "&Arquivo"
                              << "SaveReceiptAction"
                              << "&Salvar recibo..." << QKeySequence("Ctrl+S");
        QTest::newRow("print") << "&Arquivo"
                               << "PrintAction"
                               << "&Imprimir..." << QKeySequence("Ctrl+P");
        QTest::newRow("list") << "&Arquivo"
                              << "IssuedReceiptsAction"
                              << "Recibos &emitidos..." << QKeySequence("Ctrl+L");
        QTest::newRow("export") << "&Arquivo"
                                << "ExportReceiptsAction"
                                << "E&xportar recibos..." << QKeySequence();
        QTest::newRow("book") << "&Arquivo"
                              << "BookAction"
                              << "&Livro de recibos..." << QKeySequence();
        QTest::newRow("quit") << "&Arquivo"
                              << "QuitAction"
                              << "Sai&r" << QKeySequence("Ctrl+Q");
        QTest::newRow("about") << "A&juda"
                               << "AboutAction"
                               << "&Sobre o Recibo" << QKeySequence();
    }

    void menusAndShortcuts()
    {
        QFETCH(QString, menu);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QKeySequence, key);
        // Found by object name, so a renamed action fails here even if its caption is unchanged.
        auto* found = form_->findChild<QAction*>(action);
        QVERIFY(found);
        QCOMPARE(found->text(), text);
        QCOMPARE(found->shortcut(), key);
        bool inMenu = false;
        // The menu's text is compared with its & mark, so the access key is checked along with the
        // name.
        for (QAction* top : form_->MenuBar1->actions())
            if (top->text() == menu && top->menu()->actions().contains(found))
                inMenu = true;
        QVERIFY(inMenu);
    }

    // Every item of a menu has a letter of its own, and the letters work
    // from the keyboard: Alt and the menu's letter, then the item's.
    void everyMenuItemHasALetterOfItsOwn()
    {
        for (QAction* top : form_->MenuBar1->actions()) {
            QSet<QChar> letters;
            for (QAction* item : top->menu()->actions()) {
                if (item->isSeparator())
                    continue;
                const QString text = item->text();
                const qsizetype at = text.indexOf(u'&');
                QVERIFY2(at >= 0 && at + 1 < text.size() && text.indexOf(u'&', at + 1) < 0, qPrintable(text));
                const QChar letter = text[at + 1].toLower();
                QVERIFY2(letter.isLetter() && !letters.contains(letter), qPrintable(text));
                letters.insert(letter);
            }
        }
        QCOMPARE(form_->SpeedButton1->toolTip(), QStringLiteral("Imprimir... (Ctrl+P)"));

        form_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        form_->LabeledEdit3->setFocus();
        QTest::keyClick(form_->LabeledEdit3, Qt::Key_A, Qt::AltModifier);
        QMenu* file = form_->findChild<QMenu*>(QStringLiteral("FileMenu"));
        QTRY_VERIFY(file->isVisible());
        QTest::keyClick(file, Qt::Key_E);
        QTRY_VERIFY(form_->IssuedReceiptsWindow());
        QTRY_VERIFY(form_->IssuedReceiptsWindow()->isVisible());
        form_->IssuedReceiptsWindow()->close();

        form_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        Answerer boxes;
        QTest::keyClick(form_->focusWidget(), Qt::Key_J, Qt::AltModifier);
        QMenu* help = form_->findChild<QMenu*>(QStringLiteral("HelpMenu"));
        QTRY_VERIFY(help->isVisible());
        QTest::keyClick(help, Qt::Key_S);
        QTRY_COMPARE(boxes.Boxes().size(), std::size_t(1));
        QVERIFY2(boxes.Texts().front().startsWith(QStringLiteral("Recibo\nVersão")), qPrintable(boxes.Texts().front()));
    }

    void ctrlPPreviewsAndKeepsTheFocus()
    {
        form_->LabeledEdit3->setFocus();
        bool shown = false;
        QTimer poll;
        // The key click returns only once the preview is closed, so the timer has to close it from
        // within. Preview() may still be null at the first ticks.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (Preview() && Preview()->isVisible()) {
                shown = true;
                Preview()->close();
            }
        });
        poll.start(10);
        QTest::keyClick(form_->LabeledEdit3, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(shown);
        // Seen from the window itself, so the check does not depend on whether the window is the
        // active one again.
        QCOMPARE(form_->focusWidget(), form_->LabeledEdit3);
    }

    void ctrlQClosesTheWindow()
    {
        QTest::keyClick(form_->LabeledEdit1, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!form_->isVisible());
    }

    // "Sobre o Recibo" names the book and the version, as the program's
    // --version prints it.
    void aboutNamesTheBookAndTheVersion()
    {
        QProcess program;
        program.start(QStringLiteral(RECIBO_PROGRAM), {QStringLiteral("--version")});
        QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
        const QStringList printed = QString::fromUtf8(program.readAllStandardOutput()).trimmed().split(u' ');
        QCOMPARE(printed.size(), 2);
        QVERIFY(!printed[1].isEmpty());

        Answerer boxes;
        form_->AboutAction->trigger();
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        const QString text = boxes.Boxes().front().text;
        QVERIFY(text.startsWith(QStringLiteral("Recibo\nVersão ") + printed[1] + u'\n'));
        QVERIFY2(text.endsWith(QStringLiteral("Livro de recibos: ") +
                               (onServer_ ? address_.Display() : QDir::toNativeSeparators(book_))),
                 qPrintable(text));
    }

    // The settings go to the program's own file, under the configuration
    // folder the test points at: never the user's home.
    void theSettingsAreTheProgramsOwn()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps the program's settings in the registry; this run keeps its own in a file (main)");
#endif
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(!config.isEmpty());
        QVERIFY2(!config.startsWith(QDir::homePath() + QStringLiteral("/.config")), qPrintable(config));
        QCOMPARE(QSettings().fileName(), config + QStringLiteral("/recibo/recibo.conf"));
        QCOMPARE(QSettings().format(), QSettings::NativeFormat);
    }

    // The list from the keyboard: Down from the search into what it found,
    // Enter opens the row, Esc closes the list.
    void theListIsUsedFromTheKeyboard()
    {
        {
            ReceiptStore store(address_);
            store.Record(Stored(QStringLiteral("1"), QStringLiteral("Ana")));
            store.Record(Stored(QStringLiteral("2"), QStringLiteral("Bruno")));
        }
        BookWindow* list = OpenList();
        QVERIFY(list);
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list));
        auto* search = list->findChild<QLineEdit*>(QStringLiteral("SearchEdit"));
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("bruno"));
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(list->Model()->rowCount(), 1);
        QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(list->focusWidget(), list->Table());
        QCOMPARE(list->Table()->currentIndex().row(), 0);
        QTest::keyClick(list->Table(), Qt::Key_Return);
        QCOMPARE(form_->LabeledEdit3->Text(), QStringLiteral("Bruno"));
        QCOMPARE(form_->LabeledEdit1->Text(), QStringLiteral("2"));

        for (const bool fromTheSearch : {false, true}) {
            list = OpenList();
            QVERIFY(list);
            list->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(list));
            QWidget* focused = fromTheSearch ? list->findChild<QLineEdit*>(QStringLiteral("SearchEdit"))
                                             : static_cast<QWidget*>(list->Table());
            focused->setFocus();
            QTest::keyClick(focused, Qt::Key_Escape);
            QTRY_VERIFY2(!form_->IssuedReceiptsWindow(), fromTheSearch ? "from the search" : "from the table");
        }
    }

    // The footer counts what is listed and says how many of them are
    // cancelled, in the singular and the plural; a long list is counted by
    // the book.
    void theFooterSaysWhatItCounts_data()
    {
        QTest::addColumn<int>("receipts");
        QTest::addColumn<int>("voided");
        QTest::addColumn<QString>("footer");
        // The amounts are written out in Brazilian form, which works because main() sets the
        // locale. With 100 reais a receipt, 6 less 1 cancelled gives 500,00, and 300 less 3 gives
        // 29.700,00.
        QTest::newRow("one") << 1 << 0 << QStringLiteral("1 recibo, total R$ 100,00");
        QTest::newRow("one cancelled") << 6 << 1 << QStringLiteral("6 recibos (1 cancelado), total R$ 500,00");
        QTest::newRow("two cancelled") << 2 << 2 << QStringLiteral("2 recibos (2 cancelados), total R$ 0,00");
        QTest::newRow("counted by the book")
            << 300 << 3 << QStringLiteral("300 recibos (3 cancelados), total R$ 29.700,00");
    }

    void theFooterSaysWhatItCounts()
    {
        QFETCH(int, receipts);
        QFETCH(int, voided);
        QFETCH(QString, footer);
        {
            ReceiptStore store(address_);
            std::vector<Receipt> all;
            for (int i = 1; i <= receipts; ++i)
                all.push_back(Stored(QString::number(i), QStringLiteral("Pagador %1").arg(i)));
            store.RecordAll(all);
            for (const StoredReceipt& row : store.List({}, {ReceiptOrder::IssuedAt, false}, 0, voided))
                store.Void(row.id, QStringLiteral("engano"));
        }
        BookWindow* list = OpenList();
        QVERIFY(list);
        QTRY_COMPARE(list->findChild<QLabel*>(QStringLiteral("SummaryLabel"))->text(), footer);
    }

    // Arquivo > Salvar recibo... (Ctrl+S) keeps the fields in a prepared
    // receipt, issuing nothing; Abrir recibo... (Ctrl+O) brings them back; a
    // file that is no receipt is told and changes nothing.
    void receiptFilesOpenAndSaveFromTheFileMenu()
    {
        FillSound(*form_);
        const Receipt filled = form_->CurrentReceipt();
        const QString path = dir_.filePath(QStringLiteral("guardado.recibo"));
        form_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        const auto choose = [&](const char* name, const QString& file, Qt::Key key) {
            form_->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), form_);
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) {
                QCOMPARE(shown.objectName(), QString::fromLatin1(name));
                ChooseFileAndAccept(shown, file);
            });
            QTest::keyClick(form_->LabeledEdit3, key, Qt::ControlModifier);
            QVERIFY(dialog.Ran());
        };
        QString offered;
        {
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) {
                offered = QFileInfo(shown.selectedFiles().value(0)).fileName();
                ChooseFileAndAccept(shown, path);
            });
            QTest::keyClick(form_->LabeledEdit3, Qt::Key_S, Qt::ControlModifier);
            QVERIFY(dialog.Ran());
        }
        QCOMPARE(offered, QStringLiteral("Recibo 42 - Fulano de Tal.recibo"));
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(Rows().empty());

        form_->NewReceiptAction->trigger();
        QVERIFY(!form_->CurrentReceipt().SameTexts(filled));
        choose("OpenReceiptDialog", path, Qt::Key_O);
        QVERIFY(form_->CurrentReceipt().SameTexts(filled));

        const QString bad = dir_.filePath(QStringLiteral("ruim.recibo"));
        {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("não é um recibo");
        }
        form_->LabeledEdit3->SetText(QStringLiteral("Outro"));
        const Receipt before = form_->CurrentReceipt();
        Answerer boxes;
        choose("OpenReceiptDialog", bad, Qt::Key_O);
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        QVERIFY2(boxes.Texts().front().contains(QDir::toNativeSeparators(bad)), qPrintable(boxes.Texts().front()));
        QVERIFY(form_->CurrentReceipt().SameTexts(before));
    }

    // The number is checked again as the receipt is issued, under the
    // book's lock: taken meanwhile by another connection or by a batch run
    // of the program, it is asked about, and Sim issues the next free one.
    void aNumberTakenMeanwhileIsAskedAbout_data()
    {
        QTest::addColumn<bool>("byBatch");
        QTest::addColumn<bool>("yes");
        QTest::newRow("another connection, Sim") << false << true;
        QTest::newRow("another connection, Não") << false << false;
        QTest::newRow("a batch, Sim") << true << true;
    }

    void aNumberTakenMeanwhileIsAskedAbout()
    {
        QFETCH(bool, byBatch);
        QFETCH(bool, yes);
        const QString pdf = dir_.filePath(QStringLiteral("tomado.pdf"));
        // The three data rows share this file name, and the row answered Não expects no file.
        QFile::remove(pdf);
        FillSound(*form_);
        Answerer boxes(yes ? QMessageBox::Yes : QMessageBox::No);
        ClickPrint([&](TQRPreview& preview) {
            // The moment is the point of the test: the file dialog opens after the first check of
            // the number, and the receipt is issued after it closes. Whatever is recorded in here
            // falls between the two.
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) {
                // Past the questions: someone else takes Nº 42 now.
                if (byBatch) {
                    const QString csv = dir_.filePath(QStringLiteral("lote.csv"));
                    QFile file(csv);
                    QVERIFY(file.open(QIODevice::WriteOnly));
                    // The batch asks for number 42 itself, with a payer that can be told from the
                    // window's receipt.
                    file.write("numero;valor;recebido_de;data\n42;10;Intruso;21/12/2026\n");
                    file.close();
                    QProcess batch;
                    batch.start(QStringLiteral(RECIBO_PROGRAM),
                                {QStringLiteral("--batch"), csv, QStringLiteral("--output"),
                                 dir_.filePath(QStringLiteral("lote.pdf")), QStringLiteral("--register"),
                                 address_.ToText()});
                    // Waited for to its end, so that the number is surely taken before the dialog
                    // is accepted.
                    QVERIFY2(batch.waitForFinished(60000), qPrintable(batch.errorString()));
                    QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());
                } else {
                    ReceiptStore other(address_);
                    QVERIFY(other.IssueOne(Stored(QStringLiteral("42"), QStringLiteral("Intruso"))).id > 0);
                }
                // The PDF's path is given only now, and accepting it lets the window go on to
                // issue.
                ChooseFileAndAccept(shown, pdf);
            });
            preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
            QVERIFY(dialog.Ran());
            // Either way the preview stays, showing the number to be issued.
            QVERIFY(preview.isVisible());
            // The page behind the preview is checked too: after Sim it must already show 43, the
            // number that was printed.
            QCOMPARE(ReceiptCaption(form_->PageReceipt(), QStringLiteral("lnrecibo")),
                     yes ? QStringLiteral("Nº 43") : QStringLiteral("Nº 42"));
        });
        std::vector<StoredReceipt> rows = Rows();
        QVERIFY(!rows.empty());
        QCOMPARE(rows[0].receipt.ReceivedFrom, QStringLiteral("Intruso"));
        // Just one question, asked at the time of issue, since the first check found 42 free. The
        // date is taken from the stored row because a batch or another store decides when it was
        // issued.
        QCOMPARE(boxes.Texts(),
                 QStringList{
                     QStringLiteral("O recibo Nº 42 já foi emitido em %1 para Intruso. Emitir este recibo com o "
                                    "próximo número livre, Nº 43?")
                         .arg(rows[0].receipt.IssuedAt.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")))});
        QCOMPARE(QFileInfo::exists(pdf), yes);
        // The other's receipt, and after Sim the window's own.
        QCOMPARE(rows.size(), std::size_t(yes ? 2 : 1));
        QCOMPARE(form_->LabeledEdit1->Text(), yes ? QStringLiteral("43") : QStringLiteral("42"));
        if (yes) {
            QCOMPARE(rows[1].receipt.Number, QStringLiteral("43"));
            QCOMPARE(rows[1].receipt.ReceivedFrom, QStringLiteral("Fulano de Tal"));
            QCOMPARE(ReadPdf(pdf).LinesIn(BandBoxOnPage(NumberBox)), QStringList{QStringLiteral("Nº 43")});
        }
    }

    // The window and batch runs of the program issuing from one book at the
    // same time: every number the book holds among receipts not voided is
    // held once.
    void aWindowAndBatchesIssuingAtOnceGiveNoNumberTwice()
    {
        constexpr int Batches = 3;
        constexpr int Rows = 60;
        QByteArray csv = "numero;valor;recebido_de;data\n";
        for (int row = 1; row <= Rows; ++row)
            csv += ";10;Lote " + QByteArray::number(row) + ";21/12/2026\n";
        const QString input = dir_.filePath(QStringLiteral("juntos.csv"));
        {
            QFile file(input);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(csv);
        }
        Answerer boxes;
        int batches = 0;
        int windowReceipts = 0;
        QProcess batch;
        const auto startBatch = [&] {
            batch.start(QStringLiteral(RECIBO_PROGRAM), {QStringLiteral("--batch"), input, QStringLiteral("--output"),
                                                         dir_.filePath(QStringLiteral("juntos-%1.pdf").arg(batches)),
                                                         QStringLiteral("--register"), address_.ToText()});
            ++batches;
        };
        // The window's first receipt makes the book the batches then name:
        // a batch that asked first would be told there is no book yet.
        FillSound(*form_, QString());
        ExportPdf(dir_.filePath(QStringLiteral("janela-%1.pdf").arg(windowReceipts)));
        ++windowReceipts;
        startBatch();
        QVERIFY2(batch.waitForStarted(30000), qPrintable(batch.errorString()));
        while (true) {
            FillSound(*form_, QString());
            ExportPdf(dir_.filePath(QStringLiteral("janela-%1.pdf").arg(windowReceipts)));
            ++windowReceipts;
            if (batch.state() == QProcess::NotRunning) {
                QVERIFY2(batch.exitStatus() == QProcess::NormalExit && batch.exitCode() == 0,
                         qPrintable(batch.errorString() + QString::fromUtf8(batch.readAllStandardError())));
                if (batches == Batches)
                    break;
                startBatch();
                QVERIFY2(batch.waitForStarted(30000), qPrintable(batch.errorString()));
            }
        }
        for (const QString& text : boxes.Texts())
            QVERIFY2(text.contains(QStringLiteral("próximo número livre")), qPrintable(text));

        ReceiptStore store(address_);
        const std::vector<StoredReceipt> all = store.List({}, {ReceiptOrder::IssuedAt, false}, 0, 100000);
        QCOMPARE(int(all.size()), Batches * Rows + windowReceipts);
        QSet<QString> numbers;
        for (const StoredReceipt& row : all) {
            QVERIFY(!row.voidedAt.isValid());
            QVERIFY2(!numbers.contains(row.receipt.Number), qPrintable(row.receipt.Number));
            numbers.insert(row.receipt.Number);
        }
        QVERIFY(store.Duplicates().empty());
    }

    // A book named on the command line that does not exist is asked about,
    // and not made before the answer; an existing book and the default one
    // are not.
    void anExplicitBookThatDoesNotExistIsAskedAbout_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Sim") << true;
        QTest::newRow("Não") << false;
    }

    void anExplicitBookThatDoesNotExistIsAskedAbout()
    {
        if (onServer_)
            QSKIP("only a file's: a file that does not exist");
        QFETCH(bool, yes);
        const QString path = dir_.filePath(QStringLiteral("novo/livro.sqlite"));
        TForm1 form;
        form.SetBookPath(path);
        Answerer boxes(yes ? QMessageBox::Yes : QMessageBox::No);
        QCOMPARE(form.ConfirmNewBook(), yes);
        QCOMPARE(
            boxes.Texts(),
            QStringList{QStringLiteral("Criar um livro de recibos novo em %1?").arg(QDir::toNativeSeparators(path))});
        QVERIFY(!QFileInfo::exists(path));

        QTRY_VERIFY(QFileInfo::exists(book_));
        QVERIFY(form_->ConfirmNewBook());
        TForm1 byDefault;
        QVERIFY(byDefault.ConfirmNewBook());
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
    }

    // A book an older version wrote with a number twice opens and lists as
    // it is; the window says so once, the list marks the pair until one of
    // it is voided, and nothing is renumbered.
    void aBookWithRepeatedNumbersIsToldAndMarked()
    {
        if (onServer_)
            QSKIP("only a file's: a file an older version wrote");
        QTRY_VERIFY(QFileInfo::exists(book_));
        delete form_;
        form_ = nullptr;
        QThreadPool::globalInstance()->waitForDone(); // no other connection while the book is changed by hand
        {
            ReceiptStore store(address_);
            for (const char* payer : {"Ana", "Bruno", "Carla"})
                store.Record(Stored(QString::number(store.Summarize({}).count + 7), QString::fromLatin1(payer)));
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            db.setDatabaseName(book_);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("DROP INDEX receipts_active_number")));
            QVERIFY(
                query.exec(QStringLiteral("UPDATE receipts SET number = '07', number_key = '7' WHERE number = '8'")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));

        Answerer boxes;
        form_ = new TForm1();
        form_->SetBookPath(book_);
        form_->show();
        QTRY_COMPARE(boxes.Boxes().size(), std::size_t(1));
        QCOMPARE(
            boxes.Texts().front(),
            QStringLiteral("O livro de recibos tem 1 número repetido, de uma versão anterior do programa: Nº 07 (2 "
                           "recibos). Cancele em \"Recibos emitidos\" os recibos a mais de cada número; nada foi "
                           "renumerado nem apagado."));
        BookWindow* list = OpenList();
        QVERIFY(list);
        QTRY_VERIFY(!list->Model()->Reading());
        QCOMPARE(list->Model()->rowCount(), 3);
        QVERIFY(list->DuplicatesLabel()->isVisible());
        QCOMPARE(list->DuplicatesLabel()->text(), boxes.Texts().front());
        QStringList marked;
        for (int row = 0; row < list->Model()->rowCount(); ++row)
            if (list->IsRepeated(row))
                marked << list->Model()->At(row).receipt.Number;
        marked.sort();
        QCOMPARE(marked, (QStringList{"07", "7"}));

        for (int row = 0; row < list->Model()->rowCount(); ++row)
            if (list->Model()->At(row).receipt.Number == QStringLiteral("07"))
                list->Table()->selectRow(row);
        OnModal<QInputDialog> reason([](QInputDialog& dialog) {
            dialog.setTextValue(QStringLiteral("repetido"));
            dialog.accept();
        });
        list->findChild<QPushButton*>(QStringLiteral("VoidButton"))->click();
        QTRY_VERIFY(!list->Model()->Reading());
        QVERIFY(reason.Ran());
        QVERIFY(!list->DuplicatesLabel()->isVisible());
        for (int row = 0; row < list->Model()->rowCount(); ++row)
            QVERIFY(!list->IsRepeated(row));
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        std::vector<StoredReceipt> rows = Rows();
        QCOMPARE(rows.size(), std::size_t(3));
        QCOMPARE(rows[1].receipt.Number, QStringLiteral("07"));
    }

    // A damaged book is found at start-up and before the window's first
    // write, as a batch finds it: told with its name, nothing issued, the
    // file left as it is.
    void aDamagedBookIsFoundBeforeTheFirstReceipt_data()
    {
        QTest::addColumn<bool>("newReceiptFirst");
        QTest::newRow("opened by the window") << false;
        // The number asked for before the window's first paint has had its turn.
        QTest::newRow("opened by Novo recibo") << true;
    }

    void aDamagedBookIsFoundBeforeTheFirstReceipt()
    {
        QFETCH(bool, newReceiptFirst);
        if (onServer_)
            QSKIP("only a file's: a damaged file");
        DamageTheBook();
        if (QTest::currentTestFailed())
            return;
        const QByteArray before = Bytes(book_);
        Answerer boxes;
        form_ = new TForm1();
        form_->SetBookPath(book_);
        form_->show();
        if (newReceiptFirst)
            form_->NewReceipt();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        // Told at start-up, the book read through off the window's thread.
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.Texts().isEmpty(), 20000);
        QVERIFY2(boxes.Texts().front().contains(QStringLiteral(": o arquivo está danificado")),
                 qPrintable(boxes.Texts().front()));
        // Told once, whatever read the book first.
        QTest::qWait(200);
        QCOMPARE(boxes.Texts().size(), 1);
        FillSound(*form_, QStringLiteral("5000"));
        const QString pdf = dir_.filePath(QStringLiteral("danificado.pdf"));
        QCOMPARE(ExportPdf(pdf), QString());
        QVERIFY(!boxes.Texts().isEmpty());
        const QString told = boxes.Texts().last();
        QVERIFY2(told.startsWith(QStringLiteral("Livro de recibos ") + QDir::toNativeSeparators(book_) +
                                 QStringLiteral(": o arquivo está danificado")),
                 qPrintable(told));
        QVERIFY2(told.endsWith(QStringLiteral("O recibo não foi emitido.")), qPrintable(told));
        QVERIFY(!QFileInfo::exists(pdf));
        delete form_;
        form_ = nullptr;
        QCOMPARE(Bytes(book_), before);
    }

    void cutFieldsAreNamed()
    {
        FillSound(*form_);
        // Three hundred wide letters cannot fit on the line. The answer names the line as it is
        // called on the receipt, where the issuer's name and document stand together.
        form_->LabeledEdit7->SetText(QString(300, u'M'));
        QCOMPARE(CutFields(form_->CurrentReceipt()), QStringList{"Emitente e CPF/RG"});
        // Filled again to show that the same receipt with its normal name has no cut field, so the
        // first result came from the long name alone.
        FillSound(*form_);
        QCOMPARE(CutFields(form_->CurrentReceipt()), QStringList());
    }
};

int main(int argc, char** argv)
{
    // Brazilian settings: 1.000 is then no number the value field takes.
    qputenv("LC_ALL", "pt_BR.UTF-8");
#ifdef Q_OS_WIN
    // Windows keeps the settings in the registry, one for every run at once:
    // this run's go to a file of its own in the folder it is given, as on Linux.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qEnvironmentVariable("XDG_CONFIG_HOME"));
#endif
    TApplication application(argc, argv);
    // Qt's own file dialogs, which a test drives (Windows' native ones it cannot).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    BookWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bookwindow.moc"
