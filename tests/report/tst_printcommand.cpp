// The print button of the entry window and the preview it opens, driven
// through the real widgets.

#include "conversions/Conversions.h"
#include "entry/Unit1.h"
#include "preview/QRPreview.h"
#include "report/PreparedReceipt.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "tests/report/PdfText.h"
#include "tests/support/BookHolder.h"
#include "tests/support/ClickPrint.h"
#include "tests/support/Leftovers.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/OnModal.h"
#include "toolkit/Application.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <cstdio>
#include <functional>

namespace {

// Passed as the single argument when a test starts this same program again; main() compares it and
// then runs the entry window's course instead of the tests.
const char* const CloseWithPreviewOpen = "--close-with-preview-open";

// The report's ten filled labels and their boxes in band pixels.
const QList<std::pair<const char*, QRect>> FilledLabels{
    {"lnrecibo", {9, 10, 180, 23}},      {"lvalor", {350, 10, 213, 23}},       {"lrecebi", {16, 72, 545, 20}},
    {"lendereco", {16, 100, 545, 20}},   {"Limportancia", {16, 129, 545, 39}}, {"lreferente", {16, 175, 545, 44}},
    {"lcidade", {16, 254, 545, 20}},     {"lemitente", {16, 318, 545, 20}},    {"lendereco1", {16, 355, 545, 20}},
    {"lassinatura", {16, 392, 545, 20}},
};

// The captions of the report's filled labels, as a caller reading the
// template finds them.
QStringList Captions(const TForm1& form)
{
    // The list follows the order of FilledLabels, and the tests pick captions by that position: 0
    // is the number, 2 the payer, 6 the city and date, 9 the signature. A label that is not found
    // still takes its place with a text naming it, so the later positions do not shift and the
    // comparison shows which one is gone.
    QStringList captions;
    for (const auto& [name, box] : FilledLabels) {
        const auto* label = form.QuickRep1->findChild<const TQRLabel*>(QString::fromLatin1(name));
        captions << (label ? label->Caption() : QStringLiteral("(no label %1)").arg(QString::fromLatin1(name)));
    }
    return captions;
}

// What the window's page prints in each of its filled labels.
QStringList PageCaptions(const TForm1& form)
{
    // Kept in the same order as Captions() so that the two lists can be compared whole. The texts
    // come from the receipt on the page, not from the labels, so a click that updated one and not
    // the other is noticed.
    QStringList captions;
    for (const auto& [name, box] : FilledLabels)
        captions << ReceiptCaption(form.PageReceipt(), QString::fromLatin1(name));
    return captions;
}

int TopLevelPreviews()
{
    // A preview that is hidden but not yet destroyed does not count; each visible one adds true,
    // that is 1.
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<TQRPreview*>(widget) && widget->isVisible();
    return count;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so each starts
// with a new entry window. The temporary folder belongs to the object and is shared by the whole
// run, along with the book file in it. Most checks sit in a callback that runs while the preview
// is open; a QCOMPARE or QVERIFY that fails there returns from the callback alone, and the test
// function goes on after it, already marked as failed.
class PrintCommandTest : public QObject
{
    Q_OBJECT

private:
    // Looks the preview up through the report it belongs to, which lets a test tell whether a
    // second click reused the window or made another.
    TQRPreview* Preview() const { return TQRPreview::Of(*form_->QuickRep1); }

    // The leading :: reaches the free function of the same name; without it the lookup would stop
    // at this method, which takes one argument.
    void ClickPrint(const std::function<void(TQRPreview&)>& whileOpen) { ::ClickPrint(*form_, whileOpen); }

    // Owned by the test object from init() to cleanup(), and null in between.
    TForm1* form_ = nullptr;
    // Removed with its contents when the test object is destroyed, after the last test.
    QTemporaryDir dir_;

private slots:
    void init()
    {
        // The book path is set before the window is shown, so nothing done on showing works with
        // another book.
        form_ = new TForm1();
        // A book of this run's own: what an earlier run issued would make
        // its numbers taken.
        form_->SetBookPath(dir_.filePath(QStringLiteral("recibos.sqlite")));
        form_->show();
        // The tests type into fields and ask for the active window and the focus widget, which
        // mean something only once the window system has activated the form. A failure here keeps
        // the test function from running.
        QVERIFY(QTest::qWaitForWindowActive(form_));
    }

    void cleanup()
    {
        // Destroying the form drops its field texts and label captions, so the next test or data
        // row starts from empty ones.
        delete form_;
        form_ = nullptr;
    }

    // A receipt that may be issued: with no value or no payer it is refused.
    void FillIssuable()
    {
        // The number is left to the caller and the date stays empty. The missing date raises a
        // question when the receipt is issued, so the tests that use this also set up a
        // ModalWatcher that answers yes.
        form_->LabeledEdit2->SetText(QStringLiteral("1"));
        form_->Memo1->SetText(QStringLiteral("Um Real."));
        form_->LabeledEdit3->SetText(QStringLiteral("Fulano de Tal"));
    }

    void clickSetsTheLabelsAndPreviewsOnePage_data()
    {
        // A row has eleven fields, in the order of the inputs list in the test, and ten captions,
        // in the order of FilledLabels. The counts differ because fields 6 and 7 share caption 6
        // ("São Paulo" and "22 de dezembro de 2026" give "São Paulo, 22 de dezembro de 2026"),
        // fields 8 and 9 share caption 7, and the last caption, "Assinatura ", takes no field.
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("captions");

        // The value is expected exactly as typed, and the line break in the reference text has to
        // survive into the caption.
        QTest::newRow("filled") << QStringList{"123",
                                               "5999,99",
                                               "João",
                                               "Rua A, 1",
                                               "Cinco Mil, e Novecentos e Noventa e Nove Reais.",
                                               "Aluguel\nde dezembro",
                                               "São Paulo",
                                               "22 de dezembro de 2026",
                                               "Maria",
                                               "123.456.789-00",
                                               "Av. B, 2"}
                                << QStringList{"Nº 123",
                                               "VALOR R$ 5999,99",
                                               "Recebi (emos) de: João",
                                               "Endereço: Rua A, 1",
                                               "A importância de: Cinco Mil, e Novecentos e Noventa e Nove Reais.",
                                               "Referente Aluguel\nde dezembro",
                                               "São Paulo, 22 de dezembro de 2026",
                                               "Emitente: Maria CPF/RG: 123.456.789-00",
                                               "Endereço: Av. B, 2",
                                               "Assinatura "};
        // An empty number takes the book's proposal, which is added below.
        QTest::newRow("empty") << QStringList(11)
                               << QStringList{"Nº ",        "VALOR R$ ",           "Recebi (emos) de: ",
                                              "Endereço: ", "A importância de: ",  "Referente ",
                                              ", ",         "Emitente:  CPF/RG: ", "Endereço: ",
                                              "Assinatura "};
        // Tags, an entity and placeholders have to come out as typed. A caption built with chained
        // QString::arg() calls, for example, would replace the typed %1 with the next text.
        QTest::newRow("markup stays text")
            << QStringList{"<b>1</b>", "&amp;", "%1 %s", "", "", "", "", "", "", "", ""}
            << QStringList{"Nº <b>1</b>", "VALOR R$ &amp;",      "Recebi (emos) de: %1 %s",
                           "Endereço: ",  "A importância de: ",  "Referente ",
                           ", ",          "Emitente:  CPF/RG: ", "Endereço: ",
                           "Assinatura "};
    }

    void clickSetsTheLabelsAndPreviewsOnePage()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, captions);

        // The order must match the fields column: positions 4 and 5 are the two memos, between the
        // payer's address and the city.
        const QList<QWidget*> inputs{form_->LabeledEdit1, form_->LabeledEdit2, form_->LabeledEdit3, form_->LabeledEdit4,
                                     form_->Memo1,        form_->Memo2,        form_->LabeledEdit5, form_->LabeledEdit6,
                                     form_->LabeledEdit7, form_->LabeledEdit8, form_->LabeledEdit9};
        // Whatever is not a TLabeledEdit is cast to TMemo unchecked, so an input of a third type
        // would need a branch of its own.
        for (int i = 0; i < inputs.size(); ++i) {
            if (auto* edit = qobject_cast<TLabeledEdit*>(inputs[i]))
                edit->SetText(fields[i]);
            else
                static_cast<TMemo*>(inputs[i])->SetText(fields[i]);
        }
        // The proposal is read before the click, since afterwards the field itself shows the
        // number. If the book proposes 5, the expected caption "Nº " becomes "Nº 5", and the field
        // is expected to read "5" at the end.
        QString number = fields[0];
        if (number.isEmpty()) {
            number = form_->NextNumber();
            QVERIFY(!number.isEmpty());
            captions[0] += number;
        }
        ClickPrint([&](TQRPreview& preview) {
            QCOMPARE(preview.windowTitle(), QStringLiteral("Print Preview"));
            QCOMPARE(preview.PreviewWidget()->pageCount(), 1);
            // The labels and the page are read from different places, so both are held against the
            // expected captions.
            QCOMPARE(Captions(*form_), captions);
            QCOMPARE(PageCaptions(*form_), captions);
            QCOMPARE(TopLevelPreviews(), 1);
        });
        // The labels keep the receipt after the preview is closed.
        QCOMPARE(Captions(*form_), captions);
        // The fields keep their texts for the next receipt; the number field
        // shows the number the page carries.
        QCOMPARE(form_->LabeledEdit1->Text(), number);
    }

    void labelsKeepTheReceiptUntilTheNextClickAndThePageIsTheirs()
    {
        // Without a temporary folder the path below would lead nowhere, and the export would fail
        // for a reason that has nothing to do with the labels.
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("labels.pdf"));
        form_->LabeledEdit1->SetText(QStringLiteral("77"));
        // Written as the user's settings read a number.
        form_->LabeledEdit2->SetText(
            QStringLiteral("444457.54").replace(u'.', Conversions::FormatSettings::System().decimalSeparator));
        form_->LabeledEdit3->SetText(QStringLiteral("João da Silva"));
        form_->Memo1->SetText(QStringLiteral("Quatrocentos e Quarenta e Quatro Mil, e Quatrocentos e Cinqüenta e "
                                             "Sete Reais, e Cinqüenta e Quatro Centavos."));
        form_->Memo2->SetText(QStringLiteral("Aluguel\nde dezembro"));
        form_->LabeledEdit5->SetText(QStringLiteral("Recife"));
        form_->LabeledEdit7->SetText(QStringLiteral("Maria"));
        // Has to exist before the export is triggered, because the questions about the receipt,
        // here the missing date, come up during that call.
        ModalWatcher questions(ModalWatcher::AnswerQuestionsYes);
        QStringList shown;
        ClickPrint([&](TQRPreview& preview) {
            shown = Captions(*form_);
            // The handler must be in place before trigger(), since the dialog has to be over by
            // the line after it. Ran() then tells a dialog that was answered from one that never
            // opened.
            OnModal<QFileDialog> dialog([&](QFileDialog& chosen) { ChooseFileAndAccept(chosen, path); });
            preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
            QVERIFY(dialog.Ran());
        });
        // value() gives an empty string when the list is empty, so if the callback never ran this
        // fails as a comparison instead of stopping the program on a bad index.
        QCOMPARE(shown.value(0), QStringLiteral("Nº 77"));
        QCOMPARE(shown.value(9), QStringLiteral("Assinatura "));

        // Typing changes the fields, not the labels.
        form_->LabeledEdit1->SetText(QStringLiteral("78"));
        form_->LabeledEdit3->SetText(QStringLiteral("Outro"));
        QCOMPARE(Captions(*form_), shown);

        // The page saved is the one the labels describe, box by box.
        const PdfText pdf = ReadPdf(path);
        QCOMPARE(pdf.pages, 1);
        // A caption may be broken over several lines in its box, so the lines are joined with
        // spaces and the caption is simplified to match: "Referente Aluguel\nde dezembro" becomes
        // "Referente Aluguel de dezembro", and the space at the end of "Assinatura " goes.
        for (int label = 0; label < FilledLabels.size(); ++label)
            QCOMPARE(pdf.LinesIn(BandBoxOnPage(FilledLabels[label].second)).join(u' '), shown[label].simplified());

        // The next click writes them anew.
        ClickPrint([&](TQRPreview&) {
            QCOMPARE(Captions(*form_).value(0), QStringLiteral("Nº 78"));
            QCOMPARE(Captions(*form_).value(2), QStringLiteral("Recebi (emos) de: Outro"));
            QCOMPARE(PageCaptions(*form_), Captions(*form_));
        });
    }

    void aPreparedReceiptOpenedInThePreviewCaptionsTheLabels()
    {
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("aberto.recibo"));
        Receipt prepared;
        // Only number, payer and city are set; the empty date is why the city's caption is
        // expected to be "Natal, " with nothing after the comma.
        prepared.Number = QStringLiteral("501");
        prepared.ReceivedFrom = QStringLiteral("Fulano de Tal");
        prepared.City = QStringLiteral("Natal");
        // The result tests false when the file was written.
        QVERIFY(!WritePreparedReceipt(path, prepared, 1));
        // Differs from the 501 in the file, so the captions show which of the two receipts is on
        // the labels before and after opening.
        form_->LabeledEdit1->SetText(QStringLiteral("9"));
        ClickPrint([&](TQRPreview& preview) {
            QCOMPARE(Captions(*form_).value(0), QStringLiteral("Nº 9"));
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, path); });
            preview.findChild<QAction*>(QStringLiteral("OpenReport"))->trigger();
            QVERIFY(dialog.Ran());
            QCOMPARE(Captions(*form_).value(0), QStringLiteral("Nº 501"));
            QCOMPARE(Captions(*form_).value(2), QStringLiteral("Recebi (emos) de: Fulano de Tal"));
            QCOMPARE(Captions(*form_).value(6), QStringLiteral("Natal, "));
            QCOMPARE(PageCaptions(*form_), Captions(*form_));
        });
    }

    void aValueStillBeingTypedIsCopiedAsTyped()
    {
        // The words do not match the value typed below on purpose of the check: the page must
        // carry both as entered, with neither worked out from the other.
        form_->Memo1->SetText(QStringLiteral("Um Real."));
        form_->LabeledEdit2->setFocus();
        // Real key events, and no step here moves the focus out of the field afterwards. The
        // expected "1234,5" has no second decimal and no thousands separator added.
        QTest::keyClicks(form_->LabeledEdit2, QStringLiteral("1234,5"));
        ClickPrint([&](TQRPreview&) {
            QCOMPARE(ReceiptCaption(form_->PageReceipt(), QStringLiteral("lvalor")), QStringLiteral("VALOR R$ 1234,5"));
            QCOMPARE(ReceiptCaption(form_->PageReceipt(), QStringLiteral("Limportancia")),
                     QStringLiteral("A importância de: Um Real."));
        });
    }

    void secondClickRefreshesTheOpenPreview()
    {
        form_->LabeledEdit1->SetText(QStringLiteral("1"));
        ClickPrint([&](TQRPreview& preview) {
            // Created after the preview has opened and before the second click, so signals of the
            // first opening that have already been sent are not counted.
            QSignalSpy redrawn(preview.PreviewWidget(), &QPrintPreviewWidget::previewChanged);
            form_->activateWindow();
            // Activation is granted by the window system some time after the request, so the test
            // polls for it instead of checking once.
            QTRY_COMPARE(QApplication::activeWindow(), form_);
            form_->LabeledEdit1->SetText(QStringLiteral("2"));

            // A zero timer fires as soon as an event loop runs. If the click started a loop of its
            // own, the timer would fire inside it and the flag would already be true when
            // mouseClick() returns.
            bool returned = false;
            QTimer::singleShot(0, this, [&] {
                // Runs only after the second click has returned: a second
                // wait inside the first would not return.
                returned = true;
            });
            QTest::mouseClick(form_->SpeedButton1, Qt::LeftButton);
            QVERIFY2(!returned, "the second click ran a nested wait");
            // The same address means the open window was reused; the count below rules out a
            // second one beside it.
            QCOMPARE(Preview(), &preview);
            QCOMPARE(TopLevelPreviews(), 1);
            QCOMPARE(ReceiptCaption(form_->PageReceipt(), QStringLiteral("lnrecibo")), QStringLiteral("Nº 2"));
            // The page already carries the new number when the click returns, but the redraw and
            // the activation may arrive later through the event loop, so these two are polled for.
            QTRY_VERIFY(redrawn.count() > 0);
            QTRY_COMPARE(QApplication::activeWindow(), &preview);
        });
    }

    void entryWindowStaysUsableWhileThePreviewIsOpen()
    {
        ClickPrint([&](TQRPreview&) {
            form_->activateWindow();
            // QApplication::focusWidget() reports a widget of the active window, so the entry
            // window must be active again before the focus check below can hold.
            QTRY_COMPARE(QApplication::activeWindow(), form_);
            form_->LabeledEdit3->setFocus();
            QTest::keyClicks(form_->LabeledEdit3, QStringLiteral("Fulano"));
            QCOMPARE(form_->LabeledEdit3->Text(), QStringLiteral("Fulano"));
            // The window's key handler still walks the fields.
            QTest::keyClick(form_->LabeledEdit3, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit4);
        });
    }

    void escapeClosesThePreview()
    {
        ClickPrint([&](TQRPreview& preview) {
            preview.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &preview);
            // Sent to the preview window itself. The reference is used right after it, so Escape
            // must hide the window within the key event and must not destroy it at once.
            QTest::keyClick(&preview, Qt::Key_Escape);
            QVERIFY(!preview.isVisible());
        });
        QVERIFY(form_->isVisible());
    }

    void zoomCommandsChangeTheView()
    {
        ClickPrint([&](TQRPreview& preview) {
            QPrintPreviewWidget& view = *preview.PreviewWidget();
            // The actions are found by object name, so renaming one in the preview means renaming
            // it in these tests too.
            preview.findChild<QAction*>(QStringLiteral("Zoom100"))->trigger();
            QCOMPARE(view.zoomMode(), QPrintPreviewWidget::CustomZoom);
            // A factor of 1.0 is 100 percent, and setting it takes the view out of both fitting
            // modes.
            QCOMPARE(view.zoomFactor(), 1.0);
            preview.findChild<QAction*>(QStringLiteral("ZoomToWidth"))->trigger();
            QCOMPARE(view.zoomMode(), QPrintPreviewWidget::FitToWidth);
            preview.findChild<QAction*>(QStringLiteral("ZoomToFit"))->trigger();
            QCOMPARE(view.zoomMode(), QPrintPreviewWidget::FitInView);
            // Pages count from 1 and the receipt has a single one, so going forward from it must
            // stay on page 1.
            preview.findChild<QAction*>(QStringLiteral("NextPage"))->trigger();
            QCOMPARE(view.currentPage(), 1);
            QCOMPARE(preview.findChild<QLabel*>(QStringLiteral("PageLabel"))->text(), QStringLiteral("Page 1 of 1"));
        });
    }

    void ctrlPOffersThePageOnTheSystemsPrinters()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows' own print dialogs, which a test cannot drive");
#endif
        // The receipt's findings (no date) come first, answered Sim.
        FillIssuable();
        ModalWatcher questions(ModalWatcher::AnswerQuestionsYes);
        ClickPrint([&](TQRPreview& preview) {
            preview.activateWindow();
            // Ctrl+P is a shortcut of the preview window, and shortcuts act in the active window.
            QTRY_COMPARE(QApplication::activeWindow(), &preview);
            // The dialog must open with one page, one copy, single-sided, on A4 portrait. It is
            // then rejected, so the test prints nothing.
            OnModal<QPrintDialog> dialog([](QPrintDialog& shown) {
                QCOMPARE(shown.minPage(), 1);
                QCOMPARE(shown.maxPage(), 1);
                QPrinter& printer = *shown.printer();
                QCOMPARE(printer.printRange(), QPrinter::AllPages);
                QCOMPARE(printer.copyCount(), 1);
                QCOMPARE(printer.duplex(), QPrinter::DuplexNone);
                QCOMPARE(printer.paperSource(), QPrinter::Auto);
                QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A4);
                QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
                shown.reject();
            });
            QTest::keyClick(&preview, Qt::Key_P, Qt::ControlModifier);
            QVERIFY(dialog.Ran());
        });
    }

    void pageSetupChangesTheReportsPage()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows' own print dialogs, which a test cannot drive");
#endif
        ClickPrint([&](TQRPreview& preview) {
            OnModal<QPageSetupDialog> dialog([](QPageSetupDialog& shown) {
                QCOMPARE(shown.printer()->pageLayout().pageSize().id(), QPageSize::A4);
                QCOMPARE(shown.printer()->pageLayout().orientation(), QPageLayout::Portrait);
                // This is the object name of a button inside Qt's own page setup dialog, not one
                // of this program's, so a Qt that names it otherwise is caught by the check below.
                auto* landscape = shown.findChild<QRadioButton*>(QStringLiteral("landscape"));
                QVERIFY(landscape);
                landscape->click();
                shown.accept();
            });
            preview.findChild<QAction*>(QStringLiteral("PageSetup"))->trigger();
            QVERIFY(dialog.Ran());
            // The accepted layout has to reach the report as well as the view, or the two would
            // disagree about the page.
            QCOMPARE(form_->QuickRep1->PageLayout().orientation(), QPageLayout::Landscape);
            QCOMPARE(preview.PreviewWidget()->orientation(), QPageLayout::Landscape);
        });
    }

    void exportPdfSuggestsTheNumberAndWritesThePage()
    {
        FillIssuable();
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("saved.pdf"));
        // The slash cannot stand in a file name, so the suggested name is expected to have
        // "12_2026" while the page still prints "12/2026".
        form_->LabeledEdit1->SetText(QStringLiteral("12/2026"));
        ModalWatcher questions(ModalWatcher::AnswerQuestionsYes);
        ClickPrint([&](TQRPreview& preview) {
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) {
                QCOMPARE(shown.acceptMode(), QFileDialog::AcceptSave);
                QCOMPARE(QFileInfo(shown.selectedFiles().value(0)).fileName(),
                         QStringLiteral("Recibo 12_2026 - Fulano de Tal.pdf"));
                // The suggestion has been checked by now; the file goes into the temporary folder
                // instead.
                ChooseFileAndAccept(shown, path);
            });
            preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
            QVERIFY(dialog.Ran());
        });
        const PdfText pdf = ReadPdf(path);
        QCOMPARE(pdf.pages, 1);
        // The box is that of lnrecibo in FilledLabels, and the number must be the one line of text
        // in it.
        QCOMPARE(pdf.LinesIn(BandBoxOnPage(QRectF(9, 10, 180, 23))), QStringList{QStringLiteral("Nº 12/2026")});
    }

    // What a window killed while drawing a PDF left beside it goes with the
    // next PDF written there: only what no live process holds and is older
    // than the process; a file of another name is left.
    void aKilledWindowsHiddenPdfGoesWithTheNextOne()
    {
        FillIssuable();
        QVERIFY(dir_.isValid());
        // A folder of its own, because the last check compares the complete listing and dir_ also
        // holds the book and the files of other tests.
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("leftovers")));
        const QDir folder(dir_.filePath(QStringLiteral("leftovers")));
        const QString path = folder.filePath(QStringLiteral("saved.pdf"));
        // Three leftovers for three cases: one of the same target that nobody holds, one of the
        // same target held by a running process, and one that belongs to another target.
        const QString killed = OldFile(folder, QStringLiteral(".saved.pdf-Ab12Cd"));
        const QString held = OldFile(folder, QStringLiteral(".saved.pdf-Held01"));
        const QString other = OldFile(folder, QStringLiteral(".outro.pdf-Ab12Cd"));
        BookHolder writer(held);
        QVERIFY2(writer.Started(), qPrintable(writer.Problem()));
        ModalWatcher questions(ModalWatcher::AnswerQuestionsYes);
        const auto exportPdf = [&] {
            ClickPrint([&](TQRPreview& preview) {
                OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, path); });
                preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
                QVERIFY(dialog.Ran());
            });
        };
        exportPdf();
        QCOMPARE(ReadPdf(path).pages, 1);
        // After the first export just the unheld leftover of the same target may be gone.
        QVERIFY(!QFileInfo::exists(killed));
        QVERIFY(QFileInfo::exists(held));
        QVERIFY(QFileInfo::exists(other));
        // With its holder dead, the second file is now like the first, and the next export has to
        // remove it.
        writer.Kill();
        exportPdf();
        QVERIFY(!QFileInfo::exists(held));
        // The Hidden filter is needed because names that start with a dot are otherwise left out
        // on Unix, and sorting by name gives a fixed order. The parentheses around the expected
        // list keep its comma from splitting the macro's arguments.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral(".outro.pdf-Ab12Cd"), QStringLiteral("saved.pdf")}));
    }

    void exportOffersTheFolderLastSavedTo()
    {
        FillIssuable();
        QVERIFY(dir_.isValid());
        const QString folder = dir_.filePath(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/first.pdf");
        ModalWatcher questions(ModalWatcher::AnswerQuestionsYes);
        // The first round saves into the folder and the second looks at where the dialog opens.
        // The preview is closed and opened again in between, so the folder has to be remembered
        // beyond one preview.
        for (int round = 0; round < 2; ++round) {
            ClickPrint([&](TQRPreview& preview) {
                OnModal<QFileDialog> dialog([&](QFileDialog& shown) {
                    if (round == 0) {
                        // If the dialog already opened in this folder, the second round would
                        // prove nothing.
                        QVERIFY(shown.directory() != QDir(folder));
                        ChooseFileAndAccept(shown, path);
                    } else {
                        QCOMPARE(shown.directory().absolutePath(), QDir(folder).absolutePath());
                        static_cast<QDialog&>(shown).reject();
                    }
                });
                preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
                QVERIFY(dialog.Ran());
            });
        }
        // Shows that the first round really saved there, since the second one is cancelled.
        QVERIFY(QFileInfo::exists(path));
    }

    void exportToAnUnwritablePathIsReported()
    {
        FillIssuable();
        // Even root may not create files in sysfs (under Wine too, on its
        // drive of the machine's files).
        const QString path = QFileInfo(QStringLiteral("/sys/Recibo.pdf")).absoluteFilePath();
        if (!QFileInfo(QFileInfo(path).path()).isDir())
            QSKIP("no /sys here");
        // The probe does two things: it finds out whether the path really refuses new files, and
        // it collects the system's own error text, so the expected message need not be written out
        // here.
        QFile probe(path);
        if (probe.open(QIODevice::WriteOnly))
            QSKIP("/sys takes new files here");
        // "Permission denied" on Linux, the system's own words elsewhere.
        const QString systemsWords = probe.errorString();
        ModalWatcher boxes(ModalWatcher::AnswerQuestionsYes);
        ClickPrint([&](TQRPreview& preview) {
            OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, path); });
            preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
            QVERIFY(dialog.Ran());
            // A failed export must leave the preview open, so that another place can be chosen.
            QVERIFY(preview.isVisible());
        });
        // One box is expected, the report of the failure.
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        const ModalWatcher::Box& box = boxes.Boxes().front();
        // The message must join the path, in the system's separators, and the reason, as in
        // "/sys/Recibo.pdf: Permission denied".
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(path) + QStringLiteral(": ") + systemsWords),
                 qPrintable(box.text));
        // As plain text, a path that contains tags or entities is shown as it is and not rendered.
        QCOMPARE(box.textFormat, Qt::PlainText);
    }

    void closingTheEntryWindowClosesThePreview()
    {
        ClickPrint([&](TQRPreview& preview) {
            // Closing the entry window may hide the preview or destroy it, and either will do. The
            // QPointer turns null on destruction, where the plain reference could no longer be
            // used.
            QPointer<TQRPreview> watched(&preview);
            form_->close();
            QVERIFY(!watched || !watched->isVisible());
        });
        QVERIFY(!form_->isVisible());
        QCOMPARE(TopLevelPreviews(), 0);
    }

    void programEndsCleanlyWhenClosedWithThePreviewOpen()
    {
#ifdef Q_OS_WIN
        // Under Wine the test program started again from itself now and
        // then does not end, whatever it ran.
        if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            QSKIP("a test program started from a test under Wine does not always end");
#endif
        // A separate process is needed because the end of the event loop, the teardown and the
        // exit code can be judged only from outside.
        QProcess program;
        program.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CloseWithPreviewOpen)});
        // Longer than the 20 seconds after which the started program gives up by itself, so a hang
        // there normally shows as exit code 3 and not as a timeout here.
        QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
        // A crash while the windows are being destroyed, after the last line is printed, would
        // show here.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Windows' console ends its lines with \r\n.
        QCOMPARE(program.readAllStandardOutput().replace("\r\n", "\n"),
                 QByteArray("preview shown\nevent loop ended\n"));
    }
};

namespace {

// The program's own course: the entry window, a click on the print button,
// and the window closed while the preview waits.
int RunCloseWithPreviewOpen(int argc, char** argv)
{
    TApplication application(argc, argv);
    // Qt's own file dialogs, which a test drives (Windows' native ones it cannot).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Declared after the application and so destroyed before it, as widgets have to be.
    TForm1 form;
    form.show();
    // Queued so that the click happens once exec() is running. The click waits while the preview
    // is open, so the steps after it are driven by the timer below.
    QTimer::singleShot(0, &form, [&] { form.SpeedButton1->click(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        // There may be no preview window yet, or one not yet visible; the poll goes on until both
        // hold.
        if (form.QuickRep1->PreviewWindow() && form.QuickRep1->PreviewWindow()->isVisible()) {
            // Stopped before the close, so the line is printed once even if events are handled
            // during it.
            poll.stop();
            std::puts("preview shown");
            form.close();
        }
    });
    poll.start(10);
    // Ends a run in which the preview never shows or the loop does not finish; the parent expects
    // 0, so the 3 makes its test fail.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
    const int code = application.exec();
    std::puts("event loop ended");
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    // Decided before any application object exists, because a process may have only one and
    // RunCloseWithPreviewOpen() creates its own. Other arguments go on to qExec(), for instance
    // the name of a single test to run.
    if (argc == 2 && qstrcmp(argv[1], CloseWithPreviewOpen) == 0)
        return RunCloseWithPreviewOpen(argc, argv);
    TApplication application(argc, argv);
    // Qt's own file dialogs, which a test drives (Windows' native ones it cannot).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Created after the application, so it is destroyed first, and the temporary folder with it.
    PrintCommandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printcommand.moc"
