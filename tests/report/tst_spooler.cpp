// A real print through a real spooler: the preview's Print command, the
// system's print dialog, Qt's CUPS client and a scheduler of the test's own
// whose queue writes the job into a file.

#include "conversions/Conversions.h"
#include "entry/Unit1.h"
#include "preview/QRPreview.h"
#include "report/QuickRep.h"
#include "tests/report/PdfText.h"
#include "tests/report/cups/CupsScheduler.h"
#include "tests/support/ModalWatcher.h"
#include "toolkit/Application.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

class SpoolerTest : public QObject
{
    Q_OBJECT

private:
    TQRPreview* Preview() const { return TQRPreview::Of(*form_->QuickRep1); }

    // Opens the preview with the print button, presses Ctrl+P there, picks
    // the queue in the print dialog and prints; then closes the preview.
    // Returns whether the dialog offered the queue.
    bool PrintFromThePreview(const QString& queue, const std::function<void()>& beforePrinting = {})
    {
        // Stays false when the dialog never came up as well as when it did not list the queue.
        bool offered = false;
        // The print dialog, answered from a timer of its own while it runs.
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before anything is clicked, so that a later tick cannot answer the same
            // dialog again.
            answer.stop();
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            // A missing combo box and an unknown name both give -1, which rejects the dialog and
            // lets the waiting key click return.
            const int index = printers ? printers->findText(queue) : -1;
            offered = index >= 0;
            if (!offered) {
                dialog->reject();
                return;
            }
            printers->setCurrentIndex(index);
            // The queue is already chosen and OK not yet pressed, so the callback can change the
            // queue behind the dialog's back.
            if (beforePrinting)
                beforePrinting();
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            TQRPreview* preview = Preview();
            if (!preview || !preview->isVisible())
                return;
            // Ctrl+P is the preview window's shortcut: it must be active.
            if (QApplication::activeWindow() != preview) {
                // Activation is only a request to the window system; the poll keeps running and
                // looks again 10 ms later.
                preview->activateWindow();
                return;
            }
            poll.stop();
            // Has to run before the key click, which does not return until the print dialog has
            // closed.
            answer.start();
            QTest::keyClick(preview, Qt::Key_P, Qt::ControlModifier);
            // Back from the dialog and the print.
            preview->close();
        });
        poll.start();
        // Ends a stuck run after 30 seconds: the modal widget goes first, as it blocks the preview
        // beneath it.
        QTimer rescue;
        rescue.setSingleShot(true);
        connect(&rescue, &QTimer::timeout, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            if (Preview())
                Preview()->close();
        });
        rescue.start(30000);
        QTest::mouseClick(form_->SpeedButton1, Qt::LeftButton);
        return offered;
    }

    CupsScheduler scheduler_;
    TForm1* form_ = nullptr;
    // A book of each test's own: each prints Nº 123.
    QTemporaryDir books_;
    int book_ = 0;

private slots:
    void initTestCase()
    {
        const QString failure = scheduler_.Start();
        // An empty string means the scheduler started. A skip here skips every test in the class.
        if (!failure.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no spooler of our own: ") + failure));
        QVERIFY2(scheduler_.AddPdfQueue(QStringLiteral("Recibo")), qPrintable(scheduler_.Failure()));
    }

    void cleanupTestCase() { scheduler_.Stop(); }

    void init()
    {
        form_ = new TForm1();
        form_->SetBookPath(books_.filePath(QStringLiteral("recibos-%1.sqlite").arg(++book_)));
        form_->LabeledEdit1->SetText(QStringLiteral("123"));
        // Written as the user's settings write a number, so that it is read as one.
        form_->LabeledEdit2->SetText(Conversions::FormatNumber(5999.99));
        form_->LabeledEdit3->SetText(QStringLiteral("João da Silva"));
        form_->Memo1->SetText(
            QStringLiteral("Cinco Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos."));
        form_->Memo2->SetText(QStringLiteral("Aluguel\nde dezembro"));
        form_->LabeledEdit5->SetText(QStringLiteral("São Paulo"));
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_));
    }

    void cleanup()
    {
        delete form_;
        form_ = nullptr;
    }

    void printsTheReceiptOnTheQueue()
    {
        const QString output = scheduler_.OutputOf(QStringLiteral("Recibo"));
        ModalWatcher boxes(ModalWatcher::AnswerQuestionsYes);
        QVERIFY(PrintFromThePreview(QStringLiteral("Recibo")));
        QVERIFY(boxes.Boxes().empty());

        PdfText printed;
        QTRY_VERIFY_WITH_TIMEOUT((printed = ReadPdf(output)).pages > 0, 30000);
        QCOMPARE(printed.pages, 1);
        QVERIFY(std::abs(printed.pageSize.width() - 210) < 0.5 && std::abs(printed.pageSize.height() - 297) < 0.5);
        // Where the PDF puts them: the page reached the spooler unscaled.
        const auto lines = [&](int left, int top, int width, int height) {
            return printed.LinesIn(BandBoxOnPage(QRectF(left, top, width, height)).adjusted(-0.5, -0.5, 0.5, 0.5));
        };
        QCOMPARE(lines(9, 10, 180, 23), QStringList{QStringLiteral("Nº 123")});
        QCOMPARE(lines(350, 10, 213, 23),
                 QStringList{QStringLiteral("VALOR R$ ") + Conversions::FormatNumber(5999.99)});
        QCOMPARE(lines(16, 72, 545, 20), QStringList{QStringLiteral("Recebi (emos) de: João da Silva")});
        QCOMPARE(lines(16, 175, 545, 44),
                 QStringList({QStringLiteral("Referente Aluguel"), QStringLiteral("de dezembro")}));
        QCOMPARE(lines(16, 254, 545, 20), QStringList{QStringLiteral("São Paulo,")});
        QCOMPARE(lines(16, 392, 545, 20), QStringList{QStringLiteral("Assinatura")});
    }

    void aQueueThatRefusesJobsIsReportedInItsWords()
    {
        QVERIFY2(scheduler_.AddPdfQueue(QStringLiteral("Fechada")), qPrintable(scheduler_.Failure()));
        // A rejecting queue still exists, so the dialog goes on offering it and the refusal comes
        // only when the job is sent.
        QVERIFY2(scheduler_.Run(QStringLiteral("cupsreject"), {QStringLiteral("Fechada")}),
                 qPrintable(scheduler_.Failure()));
        ModalWatcher boxes(ModalWatcher::AnswerQuestionsYes);
        QVERIFY(PrintFromThePreview(QStringLiteral("Fechada")));
        // Checked first because a failed comparison leaves the test, which keeps front() off an
        // empty list.
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        QVERIFY2(boxes.Boxes().front().text.startsWith(QStringLiteral("Fechada: ")) &&
                     boxes.Boxes().front().text.contains(QStringLiteral("not accepting jobs")),
                 qPrintable(boxes.Boxes().front().text));
        // Plain text keeps the spooler's words from being read as markup.
        QCOMPARE(boxes.Boxes().front().textFormat, Qt::PlainText);
        QVERIFY(!QFile::exists(scheduler_.OutputOf(QStringLiteral("Fechada"))));
    }

    void aQueueRemovedMeanwhileIsReported()
    {
        QVERIFY2(scheduler_.AddPdfQueue(QStringLiteral("Sumida")), qPrintable(scheduler_.Failure()));
        ModalWatcher boxes(ModalWatcher::AnswerQuestionsYes);
        QVERIFY(PrintFromThePreview(QStringLiteral("Sumida"), [this] {
            // A failure here leaves only the lambda: the test is marked failed, but OK is still
            // pressed and the preview still closes.
            QVERIFY2(scheduler_.Run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("Sumida")}),
                     qPrintable(scheduler_.Failure()));
        }));
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        // In the spooler's words, whatever they are for a queue gone.
        const QString text = boxes.Boxes().front().text;
        // "Sumida: " is 8 characters long, so more than 10 means at least three characters of
        // reason follow it.
        QVERIFY2(text.startsWith(QStringLiteral("Sumida: ")) && text.size() > 10, qPrintable(text));
    }
};

int main(int argc, char** argv)
{
    // Created before the test object because widgets need a running application object.
    TApplication application(argc, argv);
    SpoolerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_spooler.moc"
