// The receipt's preview window driven through its real widgets: its words
// in the user's language, zoom and page keys, two copies per sheet, saving
// and opening a prepared receipt, and the messages for files it refuses.

#include "entry/Unit1.h"
#include "preview/QRPreview.h"
#include "report/PreparedReceipt.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "tests/report/PdfText.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/OnModal.h"
#include "tests/support/RenderedSheet.h"
#include "toolkit/Application.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The tests' standard receipt, filled by position, so the order must follow the fields of Receipt.
// The reference text holds a line break on purpose, and the value text is the one a later test
// expects to be read as 125000 centavos. Tests that need other words copy it and change single
// fields.
const Receipt Sample{
    QStringLiteral("42"),
    QStringLiteral("1.250,00"),
    QStringLiteral("Fulano de Tal"),
    QStringLiteral("Rua das Flores, 45"),
    QStringLiteral("Um Mil, e Duzentos e Cinquenta Reais."),
    QStringLiteral("Aluguel de dezembro\nCondomínio incluso"),
    QStringLiteral("Recife"),
    QStringLiteral("22 de dezembro de 2026"),
    QStringLiteral("Maria Souza"),
    QStringLiteral("123.456.789-00"),
    QStringLiteral("Av. Brasil, 1000"),
    {},
    {},
};

// Picks which of two expected texts a test compares with. Only the exact name pt_BR counts, so
// under another Portuguese locale the tests expect English. The answer rests on LC_ALL, which main
// sets before the application exists.
bool Portuguese()
{
    return QLocale::system().name() == QLatin1String("pt_BR");
}

// Finds an action by its object name, which stays the same in both languages. A missing name ends
// the whole run through qFatal with that name in the message, so callers use the result without a
// null check.
QAction* Action(TQRPreview& preview, const char* name)
{
    auto* action = preview.findChild<QAction*>(QString::fromLatin1(name));
    if (!action)
        qFatal("no action %s", name);
    return action;
}

// QPrintPreviewWidget offers no access to the graphics view inside it, so the view is looked up
// among its children. Callers use the pointer unchecked.
QGraphicsView* Pages(TQRPreview& preview)
{
    return preview.PreviewWidget()->findChild<QGraphicsView*>();
}

// The point of the page shown in the middle of the view, as a share of the
// page's width and height.
QPointF CentreOnPage(TQRPreview& preview)
{
    // The view must already show at least one page, since the shares are divided by the page's
    // size. They do not depend on the zoom, so values taken at two zoom factors can be compared:
    // with the page's left edge at 10, a width of 200 and the view's centre at 110, x is 0.5.
    QGraphicsView* view = Pages(preview);
    const QPointF centre = view->mapToScene(view->viewport()->rect().center());
    QRectF page;
    // The scene holds no marker for the page, so its widest item is taken for it.
    for (const QGraphicsItem* item : view->scene()->items())
        if (item->boundingRect().width() > page.width())
            page = item->sceneBoundingRect();
    return QPointF((centre.x() - page.left()) / page.width(), (centre.y() - page.top()) / page.height());
}

// Replaces whatever the file held, and closes it on return, so a reader started afterwards sees
// all the bytes. A failed check here leaves only this helper; the calling test goes on with its
// failure recorded.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Builds a complete prepared receipt and lets `change` spoil one thing in it, so that a refused
// file is refused for that thing alone. A `change` that does nothing gives a valid file.
QByteArray PreparedJson(const std::function<void(QJsonObject& root, QJsonObject& receipt)>& change)
{
    QJsonObject receipt;
    for (const char* name : {"number", "value", "receivedFrom", "payerAddress", "amountInWords", "reference", "city",
                             "date", "issuer", "issuerId", "issuerAddress"})
        receipt.insert(QLatin1String(name), QStringLiteral("x"));
    QJsonObject root{{QStringLiteral("format"), QStringLiteral("recibo")},
                     {QStringLiteral("version"), 1},
                     {QStringLiteral("copiesPerSheet"), 1}};
    // The change runs before the receipt is put into the root, because inserting copies the object
    // and later edits to `receipt` would be lost. A change that sets "receipt" in the root itself
    // keeps its own value, which is how a row can put a plain string there.
    change(root, receipt);
    if (!root.contains(QStringLiteral("receipt")))
        root.insert(QStringLiteral("receipt"), receipt);
    return QJsonDocument(root).toJson();
}

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each run or data
// row; a slot ending in _data supplies the rows for the slot it is named after. The helpers above
// the slots are ordinary methods, so they are not taken for tests. Most tests act on the preview
// through WhileOpen, since showing it blocks.
class PreviewTest : public QObject
{
    Q_OBJECT

private:
    // The receipt the report keeps, as its prepared file saves it.
    Receipt KeptReceipt()
    {
        // The report is asked through the same writing and reading that users' files go through,
        // so both must work for a comparison with the result to pass. A file that cannot be read
        // gives an empty receipt, which then fails to match the sample.
        const QString path = dir_.filePath(QStringLiteral("kept.recibo"));
        report_->SavePrepared(path);
        const PreparedReceiptRead read = ReadPreparedReceipt(path);
        QFile::remove(path);
        return read.Prepared ? read.Prepared->Fields : Receipt{};
    }

    // Opens the report's preview and, once it shows, runs `whileOpen`
    // inside the preview's wait; closes it afterwards.
    void WhileOpen(const std::function<void(TQRPreview&)>& whileOpen)
    {
        // Preview() does not return until the window closes, so the test's steps have to run from
        // a timer inside that wait. The flag makes them run once and later proves that they ran at
        // all.
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            TQRPreview* preview = TQRPreview::Of(*report_);
            // The first ticks can come before the window exists or shows; they do nothing and the
            // next one tries again 10 ms later.
            if (ran || !preview || !preview->isVisible())
                return;
            // Set before the steps run, because they open dialogs and wait for events, and a
            // further tick in those inner loops must not start them a second time.
            ran = true;
            poll.stop();
            whileOpen(*preview);
            // A failed check inside `whileOpen` returns only from that function, so the window is
            // still closed here and the wait ends. The pointer is asked for again because the
            // steps may have closed the window themselves, as the Escape check does.
            if (report_->PreviewWindow())
                report_->PreviewWindow()->close();
        });
        poll.start();
        QTimer rescue;
        rescue.setSingleShot(true);
        // Ends the wait after 20 seconds if the preview never became visible or the steps left it
        // open, so that a failure does not hang the run.
        connect(&rescue, &QTimer::timeout, this, [&] {
            if (report_->PreviewWindow())
                report_->PreviewWindow()->close();
        });
        rescue.start(20000);
        // Blocks until one of the timers closes the window. Both timers and the flag are locals
        // used by reference, which works because they outlive this call.
        report_->Preview();
        // A single-shot timer is inactive once it has fired, so an active one means the window was
        // closed in the normal way. A failure here returns to the test, which still runs its
        // remaining lines.
        QVERIFY2(rescue.isActive(), "the preview's wait had to be ended from outside");
        QVERIFY(ran);
        QVERIFY(!report_->PreviewWindow());
    }

    // Shortcuts reach their actions only in the active window, and activation is granted by the
    // window system some time after it is asked for. Tests that send keys to the preview therefore
    // wait here first.
    void Activate(TQRPreview& preview)
    {
        preview.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &preview);
    }

    // Saves through "Salvar..." to `path`; returns what the dialog offered.
    QString SaveAs(TQRPreview& preview, const QString& path)
    {
        // The dialog's handler is set up before the action is triggered, because the trigger comes
        // back only when the dialog is done. The offered name is read before `path` replaces it,
        // and is empty if the dialog had nothing selected.
        QString offered;
        OnModal<QFileDialog> dialog([&](QFileDialog& shown) {
            offered = shown.selectedFiles().value(0);
            ChooseFileAndAccept(shown, path);
        });
        Action(preview, "ExportPdf")->trigger();
        // QVERIFY returns without a value on failure, which a function returning QString cannot
        // do, so the check sits in a small function of its own.
        [&] { QVERIFY(dialog.Ran()); }();
        return offered;
    }

    // Drives "Abrir..." the way SaveAs drives saving. The object name is checked first, so that
    // another file dialog coming up is not mistaken for the one that opens receipts.
    void OpenFile(TQRPreview& preview, const QString& path)
    {
        OnModal<QFileDialog> dialog([&](QFileDialog& shown) {
            QCOMPARE(shown.objectName(), QStringLiteral("OpenReportDialog"));
            ChooseFileAndAccept(shown, path);
        });
        Action(preview, "OpenReport")->trigger();
        QVERIFY(dialog.Ran());
    }

    // Replaced before each test and destroyed after it, so no test sees a receipt or page layout
    // left by another.
    std::unique_ptr<TQuickRep> report_;
    // One folder for the whole run, shared by all tests and removed with the test object. Tests
    // therefore use file names of their own, and files left by one row are still there for the
    // next.
    QTemporaryDir dir_;

private slots:
    void init()
    {
        // The remembered copies and folder would otherwise pass from one test to the next. Main
        // has pointed the settings at a folder of this run, so nothing of the user's is cleared.
        QSettings().clear();
        // The report is created without an owner, so the smart pointer alone deletes it.
        report_.reset(CreateReceiptReport(nullptr));
        FillReceipt(*report_, Sample);
    }

    void cleanup() { report_.reset(); }

    // One row for each action: its object name, then the text expected in each language. Every row
    // opens a preview of its own.
    void speaksTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("portuguese");
        QTest::addColumn<QString>("english");

        QTest::newRow("fit") << "ZoomToFit"
                             << "Ajustar à página"
                             << "Fit page";
        QTest::newRow("width") << "ZoomToWidth"
                               << "Ajustar à largura"
                               << "Fit width";
        QTest::newRow("zoom in") << "ZoomIn"
                                 << "Ampliar"
                                 << "Zoom in";
        QTest::newRow("zoom out") << "ZoomOut"
                                  << "Reduzir"
                                  << "Zoom out";
        QTest::newRow("first") << "FirstPage"
                               << "Primeira página"
                               << "First page";
        QTest::newRow("previous") << "PreviousPage"
                                  << "Página anterior"
                                  << "Previous page";
        QTest::newRow("next") << "NextPage"
                              << "Próxima página"
                              << "Next page";
        QTest::newRow("last") << "LastPage"
                              << "Última página"
                              << "Last page";
        QTest::newRow("two copies") << "TwoCopies"
                                    << "2 vias por folha"
                                    << "Two copies per sheet";
        QTest::newRow("print") << "PrintReport"
                               << "Imprimir"
                               << "Print";
        QTest::newRow("page setup") << "PageSetup"
                                    << "Configuração da página"
                                    << "Page setup";
        QTest::newRow("save") << "ExportPdf"
                              << "Salvar..."
                              << "Save...";
        QTest::newRow("open") << "OpenReport"
                              << "Abrir..."
                              << "Open...";
        QTest::newRow("close") << "ClosePreview"
                               << "Fechar"
                               << "Close";
    }

    void speaksTheUsersLanguage()
    {
        QFETCH(QString, action);
        QFETCH(QString, portuguese);
        QFETCH(QString, english);
        const QString expected = Portuguese() ? portuguese : english;
        WhileOpen([&](TQRPreview& preview) {
            // The title is expected in English under both languages, unlike the texts checked
            // after it.
            QCOMPARE(preview.windowTitle(), QStringLiteral("Print Preview"));
            QAction* shown = Action(preview, action.toLatin1().constData());
            QCOMPARE(shown->text(), expected);
            // The tool tip begins with the action's text and, where there is a shortcut, also
            // names the key as the platform writes it. Actions without a shortcut need only the
            // first part.
            QVERIFY2(shown->toolTip().startsWith(expected), qPrintable(shown->toolTip()));
            if (!shown->shortcut().isEmpty())
                QVERIFY2(shown->toolTip().contains(shown->shortcut().toString(QKeySequence::NativeText)),
                         qPrintable(shown->toolTip()));
            QCOMPARE(preview.findChild<QLabel*>(QStringLiteral("PageLabel"))->text(),
                     Portuguese() ? QStringLiteral("Página 1 de 1") : QStringLiteral("Page 1 of 1"));
        });
    }

    void toolsCarryQtsPrintPreviewIcons()
    {
        WhileOpen([&](TQRPreview& preview) {
            for (const char* name : {"ZoomToFit", "ZoomToWidth", "ZoomIn", "ZoomOut", "FirstPage", "PreviousPage",
                                     "NextPage", "LastPage", "PrintReport", "PageSetup"}) {
                const QIcon icon = Action(preview, name)->icon();
                // An icon can be non-null and still have no picture to draw, so a pixmap is asked
                // for at a real size as well.
                QVERIFY2(!icon.isNull() && !icon.pixmap(24, 24).isNull(), name);
            }
        });
    }

    // One chain of steps, each starting from the zoom the last one left: 1.0, 1.25, 0.8 after two
    // steps down, 1.0 by the wheel, 1.5 typed, 0.5 from the list. Moving or removing a step
    // changes the values expected after it.
    void zoomKeysChangeTheZoomAroundThePagesCentre()
    {
        WhileOpen([&](TQRPreview& preview) {
            Activate(preview);
            QPrintPreviewWidget& view = *preview.PreviewWidget();
            auto* box = preview.findChild<QComboBox*>(QStringLiteral("ZoomBox"));
            QVERIFY(box);
            // The text the box should show for the present zoom, worked out anew at each call:
            // 1.25 gives "125%" and 0.8 gives "80%".
            const auto percent = [&] { return QStringLiteral("%1%").arg(qRound(view.zoomFactor() * 100)); };

            QTest::keyClick(&preview, Qt::Key_0, Qt::ControlModifier);
            // QCOMPARE compares floating-point numbers with a small tolerance, so factors reached
            // by repeated multiplying or dividing need not match to the last bit.
            QCOMPARE(view.zoomFactor(), 1.0);
            QCOMPARE(box->currentText(), QStringLiteral("100%"));
            // At its own size the page is read from its top.
            QScrollBar* vertical = Pages(preview)->verticalScrollBar();
            // The page must be taller than the view here; without room to scroll, the later check
            // of the centre would prove nothing.
            QVERIFY(vertical->maximum() > 0);
            QCOMPARE(vertical->value(), vertical->minimum());

            // Away from the edges, so that zooming can keep the centre.
            vertical->setValue((vertical->minimum() + vertical->maximum()) / 2);
            // Taken after the scroll bar was moved and before the key, so that the two positions
            // differ by the zoom alone.
            const QPointF before = CentreOnPage(preview);
            QTest::keyClick(&preview, Qt::Key_Plus, Qt::ControlModifier);
            QCOMPARE(view.zoomFactor(), 1.25);
            QCOMPARE(box->currentText(), percent());
            const QPointF after = CentreOnPage(preview);
            // The centre may drift by less than one hundredth of the page's width or height, which
            // leaves room for scroll bars moving in whole pixels.
            QVERIFY2(
                std::abs(after.x() - before.x()) < 0.01 && std::abs(after.y() - before.y()) < 0.01,
                qPrintable(
                    QStringLiteral("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
            // One step up multiplied by 1.25, and each step down divides by it: 1.25 goes to 1.0
            // and then to 0.8.
            QTest::keyClick(&preview, Qt::Key_Minus, Qt::ControlModifier);
            QTest::keyClick(&preview, Qt::Key_Minus, Qt::ControlModifier);
            QCOMPARE(view.zoomFactor(), 0.8);
            QCOMPARE(box->currentText(), percent());

            // Ctrl and the wheel zoom too; the wheel alone scrolls.
            QWidget* viewport = Pages(preview)->viewport();
            const QPoint middle = viewport->rect().center();
            // An angle of 120 is one notch of an ordinary wheel, and one notch up is one zoom
            // step, 0.8 to 1.0. The event goes to the viewport because that is the widget under
            // the pointer in a scroll area.
            QWheelEvent up(middle, viewport->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                           Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &up);
            QCOMPARE(view.zoomFactor(), 1.0);
            QWheelEvent plain(middle, viewport->mapToGlobal(middle), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &plain);
            QCOMPARE(view.zoomFactor(), 1.0);

            // A percentage typed into the box.
            box->lineEdit()->setFocus();
            // Selecting everything makes the typed digits replace the old percentage instead of
            // being added to it. The percent sign is left out when typing, and the box is expected
            // to put it back.
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), QStringLiteral("150"));
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            QCOMPARE(view.zoomFactor(), 1.5);
            QCOMPARE(view.zoomMode(), QPrintPreviewWidget::CustomZoom);
            QCOMPARE(box->currentText(), QStringLiteral("150%"));
            // Words that are no percentage leave the zoom as it was.
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), QStringLiteral("muito"));
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            QCOMPARE(view.zoomFactor(), 1.5);
            QCOMPARE(box->currentText(), QStringLiteral("150%"));
            // A choice from the box's list.
            const int half = box->findData(50);
            QVERIFY(half >= 0);
            box->setCurrentIndex(half);
            // Setting the index from code does not emit `activated`, which Qt keeps for choices
            // made by the user, so the signal is sent by hand.
            emit box->activated(half);
            QCOMPARE(view.zoomFactor(), 0.5);
        });
    }

    void onePageLeavesTheNavigationDisabled()
    {
        WhileOpen([&](TQRPreview& preview) {
            Activate(preview);
            for (const char* name : {"FirstPage", "PreviousPage", "NextPage", "LastPage"})
                QVERIFY2(!Action(preview, name)->isEnabled(), name);
            // The page keys are sent although their actions are disabled, to show that nothing
            // else in the window takes them and turns the page.
            for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
                QTest::keyClick(&preview, key);
                QCOMPARE(preview.PreviewWidget()->currentPage(), 1);
            }
            // The keys are compared directly because with a single page their effect cannot be
            // seen.
            QCOMPARE(Action(preview, "NextPage")->shortcut(), QKeySequence(Qt::Key_PageDown));
            QCOMPARE(Action(preview, "PreviousPage")->shortcut(), QKeySequence(Qt::Key_PageUp));
            QCOMPARE(Action(preview, "FirstPage")->shortcut(), QKeySequence(Qt::Key_Home));
            QCOMPARE(Action(preview, "LastPage")->shortcut(), QKeySequence(Qt::Key_End));
            // Escape closes the preview from within the steps, so WhileOpen finds no window left
            // to close.
            QTest::keyClick(&preview, Qt::Key_Escape);
            QVERIFY(!preview.isVisible());
        });
    }

    void previewWindowIsBuiltOnceAndShownAgain()
    {
        // Kept past the closing of the first preview, but only compared with the second one's
        // address and not followed.
        TQRPreview* first = nullptr;
        WhileOpen([&](TQRPreview& preview) { first = &preview; });
        Receipt other = Sample;
        other.Number = QStringLiteral("43");
        FillReceipt(*report_, other);
        WhileOpen([&](TQRPreview& preview) {
            QCOMPARE(&preview, first);
            // Still one page after the second showing, so the new receipt replaces the old pages
            // instead of being added to them.
            QCOMPARE(preview.PreviewWidget()->pageCount(), 1);
        });
    }

    void twoCopiesAreChosenInThePreviewAndRemembered()
    {
        // With the settings cleared by init nothing is remembered, and the answer falls back to
        // one copy.
        QCOMPARE(TQRPreview::RememberedCopiesPerSheet(), 1);
        WhileOpen([&](TQRPreview& preview) {
            QAction* two = Action(preview, "TwoCopies");
            QVERIFY(two->isCheckable());
            QVERIFY(!two->isChecked());
            // Connected before the trigger, so a redraw that happens at once is counted too; the
            // wait further down covers one that comes later.
            QSignalSpy redrawn(preview.PreviewWidget(), &QPrintPreviewWidget::previewChanged);
            two->trigger();
            QCOMPARE(CopiesPerSheet(*report_), 2);
            QTRY_VERIFY(redrawn.count() > 0);
            // Both copies lie on the same sheet, so the number of pages stays at one.
            QCOMPARE(preview.PreviewWidget()->pageCount(), 1);
        });
        QCOMPARE(TQRPreview::RememberedCopiesPerSheet(), 2);

        // A report set to one copy shows the option off, and turning it off
        // is remembered as well.
        SetCopiesPerSheet(*report_, 1);
        // At this point two copies are remembered while the report is set to one, so the unchecked
        // option shows that the preview follows the report and not the setting.
        WhileOpen([&](TQRPreview& preview) {
            QVERIFY(!Action(preview, "TwoCopies")->isChecked());
            SetCopiesPerSheet(*report_, 2);
            // With the preview already open this call comes back without a second wait, which is
            // why the steps after it can run here. The option does not follow SetCopiesPerSheet by
            // itself in this test; it is checked after the refresh.
            report_->Preview(); // refreshes the open preview
            QVERIFY(Action(preview, "TwoCopies")->isChecked());
            Action(preview, "TwoCopies")->trigger();
            QCOMPARE(CopiesPerSheet(*report_), 1);
        });
        QCOMPARE(TQRPreview::RememberedCopiesPerSheet(), 1);
    }

    // A sheet that cannot hold two copies shows the option off and out of
    // reach, saying why; a sheet that can offers it again as chosen.
    void twoCopiesAreOfferedOnlyWhereTheSheetHoldsThem()
    {
        // The report asks for two copies throughout; only the paper's orientation changes. That
        // separates what was chosen from what the sheet can hold.
        SetCopiesPerSheet(*report_, 2);
        const QPageLayout upright = report_->PageLayout();
        QPageLayout landscape = upright;
        landscape.setOrientation(QPageLayout::Landscape);
        report_->SetPageLayout(landscape);
        WhileOpen([&](TQRPreview& preview) {
            QAction* two = Action(preview, "TwoCopies");
            QVERIFY(!two->isEnabled());
            QVERIFY(!two->isChecked());
            QVERIFY2(two->toolTip().contains(Portuguese() ? QStringLiteral("não cabem") : QStringLiteral("do not fit")),
                     qPrintable(two->toolTip()));
            report_->SetPageLayout(upright);
            report_->Preview(); // refreshes the open preview
            QVERIFY(two->isEnabled());
            QVERIFY(two->isChecked());
            // Compared whole, not just by its beginning, so the explanation shown for the
            // landscape sheet must be gone again.
            QCOMPARE(two->toolTip(),
                     Portuguese() ? QStringLiteral("2 vias por folha") : QStringLiteral("Two copies per sheet"));
        });
        // The choice outlives the sheet that could not hold it: switching the option off on the
        // landscape sheet did not change the report's own number.
        QCOMPARE(CopiesPerSheet(*report_), 2);
        SetCopiesPerSheet(*report_, 1);
    }

    void theWindowsReceiptsStartWithTheCopiesLastChosen_data()
    {
        QTest::addColumn<QVariant>("remembered");
        QTest::addColumn<int>("copies");
        QTest::newRow("never chosen") << QVariant() << 1;
        QTest::newRow("two") << QVariant(2) << 2;
        QTest::newRow("one") << QVariant(1) << 1;
        // A stored value that is no number must not reach the report; it counts as one copy, the
        // same as no value at all.
        QTest::newRow("damaged setting") << QVariant(QStringLiteral("muitas")) << 1;
    }

    void theWindowsReceiptsStartWithTheCopiesLastChosen()
    {
        QFETCH(QVariant, remembered);
        QFETCH(int, copies);
        if (remembered.isValid())
            QSettings().setValue(QStringLiteral("preview/copiesPerSheet"), remembered);
        // Built only after the setting is written, because the copies are compared straight after
        // construction with nothing else done to the form.
        TForm1 form;
        QCOMPARE(CopiesPerSheet(*form.QuickRep1), copies);
    }

    void saveOffersANameFromTheReceiptAndSaysWhereItWent()
    {
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("saved.pdf"));
        // Watches the report from before the save, so the count below covers everything done in
        // the preview: one save, one receipt issued.
        QSignalSpy issued(report_.get(), &TQuickRep::Issued);
        WhileOpen([&](TQRPreview& preview) {
            const QString offered = SaveAs(preview, path);
            QCOMPARE(QFileInfo(offered).fileName(), QStringLiteral("Recibo 42 - Fulano de Tal.pdf"));
            const QString shown = preview.StatusBar()->currentMessage();
            QVERIFY2(shown.contains(QDir::toNativeSeparators(path)), qPrintable(shown));
            QVERIFY(shown.startsWith(Portuguese() ? QStringLiteral("Salvo em") : QStringLiteral("Saved to")));
        });
        QCOMPARE(issued.count(), 1);
        const PdfText pdf = ReadPdf(path);
        QCOMPARE(pdf.pages, 1);
        // The PDF's own text is read back from the area of the number's band, so the saved file is
        // known to hold this receipt and not just to exist.
        QCOMPARE(pdf.LinesIn(BandBoxOnPage(QRectF(9, 10, 180, 23))), QStringList{QStringLiteral("Nº 42")});

        // The folder is remembered beyond this preview.
        QCOMPARE(QSettings().value(QStringLiteral("preview/folder")).toString(), QFileInfo(path).absolutePath());
    }

    // Each row gives the receipt's number and payer and the name they should lead to. An empty
    // part takes its separator with it, and a part made only of blanks counts as empty.
    void suggestedNameLeavesOutWhatIsEmpty_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("payer");
        QTest::addColumn<QString>("name");
        QTest::newRow("both") << "42"
                              << "Fulano de Tal"
                              << "Recibo 42 - Fulano de Tal.pdf";
        QTest::newRow("no payer") << "42"
                                  << ""
                                  << "Recibo 42.pdf";
        QTest::newRow("no number") << ""
                                   << "Fulano de Tal"
                                   << "Recibo - Fulano de Tal.pdf";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "Recibo.pdf";
        // The slash, colon and question mark each become an underscore, but the line break becomes
        // a blank. PdfFileName alone turns a line break into an underscore, so here the break was
        // already replaced when the report's title was made.
        QTest::newRow("refused characters") << "12/2026"
                                            << "A: B?\nC"
                                            << "Recibo 12_2026 - A_ B_ C.pdf";
        QTest::newRow("blanks only") << "  "
                                     << " \t"
                                     << "Recibo.pdf";
    }

    void suggestedNameLeavesOutWhatIsEmpty()
    {
        QFETCH(QString, number);
        QFETCH(QString, payer);
        QFETCH(QString, name);
        Receipt fields = Sample;
        fields.Number = number;
        fields.ReceivedFrom = payer;
        FillReceipt(*report_, fields);
        // Goes through the report's title instead of a ready-made string, so the joining of number
        // and payer is tested together with the cleaning of the name.
        QCOMPARE(TQRPreview::PdfFileName(report_->ReportTitle()), name);
    }

    void overlongNamesAreShortened()
    {
        Receipt fields = Sample;
        fields.Number = QString(100000, u'9');
        // The emoji takes two UTF-16 units and four bytes in UTF-8, so a limit counted in
        // characters would let through far more bytes than one counted in bytes.
        fields.ReceivedFrom = QStringLiteral("😀").repeated(50000);
        FillReceipt(*report_, fields);
        const QString name = TQRPreview::PdfFileName(report_->ReportTitle());
        QVERIFY(name.endsWith(QStringLiteral(".pdf")));
        // Common file systems allow 255 bytes for a name, which is why the UTF-8 size is measured
        // and not the length of the string. The limit includes the ending.
        QVERIFY2(name.toUtf8().size() <= 255, qPrintable(QString::number(name.toUtf8().size())));
        // With the four characters of ".pdf" taken off, the last unit must not be the first half
        // of a surrogate pair, as it would be if the shortening had cut an emoji in two.
        QVERIFY(!name.chopped(4).back().isHighSurrogate());
    }

    void savedReceiptOpensAsTheSamePage()
    {
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("Recibo 42.recibo"));
        SetCopiesPerSheet(*report_, 2);
        // Drawn before anything else happens, with two copies set, as the picture the reopened
        // receipt must match. The later drawing uses the same resolution, as images of different
        // sizes would never be equal.
        const QImage original = RenderedSheet(*report_, 96);
        WhileOpen([&](TQRPreview& preview) {
            SaveAs(preview, path);
            QVERIFY(preview.StatusBar()->currentMessage().contains(QDir::toNativeSeparators(path)));
        });
        QVERIFY(QFileInfo::exists(path));

        // Another receipt in the report meanwhile.
        Receipt other = Sample;
        // The report gets other words and one copy, so the checks after opening can pass only if
        // the file really brought both the texts and the number of copies back.
        other.Number = QStringLiteral("99");
        other.Reference = QStringLiteral("Outra coisa");
        FillReceipt(*report_, other);
        SetCopiesPerSheet(*report_, 1);

        // What the preview's "Open..." loaded, as the report's own loading
        // returns it.
        Receipt opened;
        // The page source is copied, its Open replaced and the whole set again, so its other
        // members stay as they were. The new function keeps a reference to `opened`, so it may be
        // called only while this test runs.
        TQuickRep::TPageSource pages = report_->PageSource();
        pages.Open = [&](const QString& file) { opened = LoadPreparedReceipt(*report_, file); };
        report_->SetPageSource(std::move(pages));
        // Created after the first save and before the file is opened, so the one signal expected
        // below comes from saving the PDF; opening a receipt does not count as issuing it.
        QSignalSpy issued(report_.get(), &TQuickRep::Issued);
        const QString pdf = dir_.filePath(QStringLiteral("reprint.pdf"));
        WhileOpen([&](TQRPreview& preview) {
            // Records message boxes from before the file is opened, so a complaint about a good
            // file would be seen.
            ModalWatcher boxes;
            OpenFile(preview, path);
            QVERIFY(boxes.Boxes().empty());
            QVERIFY(Action(preview, "TwoCopies")->isChecked());
            QVERIFY(preview.StatusBar()->currentMessage().contains(QDir::toNativeSeparators(path)));
            SaveAs(preview, pdf);
        });
        // Checked twice: in what the loading returned and in what the report itself now keeps.
        QVERIFY(opened.SameTexts(Sample));
        QVERIFY(KeptReceipt().SameTexts(Sample));
        // The amount is read from the value text, so the book can total it.
        if (Portuguese())
            QCOMPARE(opened.ValueCentavos, std::optional<qint64>(125000));
        QCOMPARE(CopiesPerSheet(*report_), 2);
        QCOMPARE(RenderedSheet(*report_, 96), original);
        // What was issued is the receipt opened.
        QCOMPARE(issued.count(), 1);
        const PdfText printed = ReadPdf(pdf);
        QCOMPARE(printed.LinesIn(BandBoxOnPage(QRectF(9, 10, 180, 23))), QStringList{QStringLiteral("Nº 42")});
        // The second copy repeats the first one half of 297 further down, at 148.5, so the same
        // box moved by that much must hold the same number.
        QCOMPARE(printed.LinesIn(BandBoxOnPage(QRectF(9, 10, 180, 23)).translated(0, 297.0 / 2)),
                 QStringList{QStringLiteral("Nº 42")});
    }

    // Each row holds a file's bytes and a piece of the message expected in each language. Rows
    // built with PreparedJson differ from a valid file in one point, so the message can be tied to
    // it.
    void badPreparedFilesAreRefusedAndChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("portuguese");
        QTest::addColumn<QString>("english");

        QTest::newRow("not json") << QByteArray("Recibo 42, Fulano") << "não é JSON"
                                  << "it is not JSON";
        // The last five characters include the outer closing brace, so the text stops in the
        // middle of the object.
        QTest::newRow("truncated") << PreparedJson([](QJsonObject&, QJsonObject&) {}).chopped(5) << "não é JSON"
                                   << "it is not JSON";
        QTest::newRow("array") << QByteArray("[1, 2]") << "não é um recibo preparado"
                               << "is not a prepared receipt";
        QTest::newRow("other format") << PreparedJson([](QJsonObject& root, QJsonObject&) {
            root.insert(QStringLiteral("format"), QStringLiteral("fatura"));
        }) << "não é um recibo preparado"
                                      << "is not a prepared receipt";
        QTest::newRow("no format") << PreparedJson([](QJsonObject& root, QJsonObject&) {
            root.remove(QStringLiteral("format"));
        }) << "não é um recibo preparado"
                                   << "is not a prepared receipt";
        QTest::newRow("newer version") << PreparedJson([](QJsonObject& root, QJsonObject&) {
            root.insert(QStringLiteral("version"), 2);
        }) << "versão mais nova"
                                       << "newer version";
        // The version must be a JSON number; the text "1" is refused even though it reads as the
        // right version.
        QTest::newRow("version as text") << PreparedJson([](QJsonObject& root, QJsonObject&) {
            root.insert(QStringLiteral("version"), QStringLiteral("1"));
        }) << "não é um recibo preparado"
                                         << "is not a prepared receipt";
        QTest::newRow("missing text") << PreparedJson([](QJsonObject&, QJsonObject& receipt) {
            receipt.remove(QStringLiteral("issuerId"));
        }) << "falta o texto \"issuerId\""
                                      << "the text \"issuerId\" is missing";
        QTest::newRow("number instead of text")
            << PreparedJson([](QJsonObject&, QJsonObject& receipt) { receipt.insert(QStringLiteral("value"), 1250); })
            << "\"value\" não é um texto"
            << "\"value\" is not a text";
        QTest::newRow("null text") << PreparedJson([](QJsonObject&, QJsonObject& receipt) {
            receipt.insert(QStringLiteral("city"), QJsonValue::Null);
        }) << "\"city\" não é um texto"
                                   << "\"city\" is not a text";
        // The string is set in the root, so PreparedJson leaves it there instead of the object
        // with the texts.
        QTest::newRow("no receipt") << PreparedJson([](QJsonObject& root, QJsonObject&) {
            root.insert(QStringLiteral("receipt"), QStringLiteral("none"));
        }) << "\"receipt\" não é um texto"
                                    << "\"receipt\" is not a text";
        QTest::newRow("three copies") << PreparedJson([](QJsonObject& root, QJsonObject&) {
            root.insert(QStringLiteral("copiesPerSheet"), 3);
        }) << "vias por folha devem ser 1 ou 2"
                                      << "copies per sheet must be 1 or 2";
        // The position in the message counts from 1: after "J" and "o" the NUL is the third
        // character. It is joined in as a QChar so that it stands inside the string and does not
        // end it.
        QTest::newRow("a NUL in a text")
            << PreparedJson([](QJsonObject&, QJsonObject& receipt) {
                   receipt.insert(QStringLiteral("receivedFrom"),
                                  QStringLiteral("Jo") + QChar(0) + QStringLiteral("ão"));
               })
            << "o texto \"receivedFrom\" tem um caractere de controle (U+0000) na posição 3"
            << "the text \"receivedFrom\" holds a control character (U+0000) at position 3";
        // Line breaks and tabs are allowed in a text, so the message must point past them. "linha
        // 1" takes positions 1 to 7, the break 8, "linha" 9 to 13, the tab 14, "2" 15 and the
        // blank 16, which puts the escape at 17.
        QTest::newRow("an escape in a text") << PreparedJson([](QJsonObject&, QJsonObject& receipt) {
            receipt.insert(QStringLiteral("reference"), QStringLiteral("linha 1\nlinha\t2 \x1b[31m"));
        }) << "o texto \"reference\" tem um caractere de controle (U+001B) na posição 17"
                                             << "the text \"reference\" holds a control character (U+001B) at position "
                                                "17";
        // The one text already fills 1 MiB, so with the rest of the JSON around it the file is
        // over the limit.
        QTest::newRow("over 1 MiB") << PreparedJson([](QJsonObject&, QJsonObject& receipt) {
            receipt.insert(QStringLiteral("reference"), QString(1024 * 1024, u'a'));
        }) << "é maior do que um recibo preparado pode ser"
                                    << "is larger than a prepared receipt can be";
    }

    void badPreparedFilesAreRefusedAndChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, portuguese);
        QFETCH(QString, english);
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("bad.recibo"));
        WriteFile(path, bytes);
        // The picture of the untouched sample, compared with a second drawing after the refusal to
        // show that the page did not change.
        const QImage before = RenderedSheet(*report_, 96);
        QSignalSpy issued(report_.get(), &TQuickRep::Issued);

        // Declared outside the preview's steps, because the recorded box is examined after the
        // window has closed.
        ModalWatcher boxes;
        WhileOpen([&](TQRPreview& preview) {
            // Starts counting only once the preview is showing, so its first drawing is left out
            // and a refused file must add no other.
            QSignalSpy redrawn(preview.PreviewWidget(), &QPrintPreviewWidget::previewChanged);
            OpenFile(preview, path);
            // The size must be exactly one: a refusal that says nothing and one that complains
            // twice both fail. The wait allows the box to be recorded a little after the dialog
            // closes.
            QTRY_COMPARE(boxes.Boxes().size(), std::size_t(1));
            QVERIFY(preview.isVisible());
            QCOMPARE(redrawn.count(), 0);
            QVERIFY(preview.StatusBar()->currentMessage().isEmpty());
        });
        const ModalWatcher::Box& box = boxes.Boxes().front();
        QVERIFY2(box.text.contains(Portuguese() ? portuguese : english), qPrintable(box.text));
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(path)), qPrintable(box.text));
        // The message quotes names from outside, such as the path, and as plain text any markup in
        // them is shown as written instead of being interpreted.
        QCOMPARE(box.textFormat, Qt::PlainText);
        QVERIFY(KeptReceipt().SameTexts(Sample));
        QCOMPARE(CopiesPerSheet(*report_), 1);
        QCOMPARE(RenderedSheet(*report_, 96), before);
        QCOMPARE(issued.count(), 0);
    }

    void preparedReceiptKeepsEveryTextExactly()
    {
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("texts.recibo"));
        // Texts that a careless writer or reader would alter: quotes, a tab, a backslash, both
        // kinds of line break, accents, a character outside the basic plane, an empty text and
        // HTML-like markup.
        Receipt fields{QStringLiteral("\"1\""),
                       QStringLiteral("5.999,99"),
                       QStringLiteral("José\tda Silva"),
                       QStringLiteral("Rua \\ 1"),
                       QStringLiteral("Cinco Mil Reais."),
                       QStringLiteral("a\nb\r\nc"),
                       QStringLiteral("São João d'Aliança"),
                       QStringLiteral("1º de janeiro"),
                       QStringLiteral("😀"),
                       QString(),
                       QStringLiteral("<b>&amp;</b>"),
                       {},
                       {}};
        // The result converts to false when the writing succeeded, hence the negation.
        QVERIFY(!WritePreparedReceipt(path, fields, 2));
        const PreparedReceiptRead read = ReadPreparedReceipt(path);
        QVERIFY(read.Prepared);
        QVERIFY(read.Prepared->Fields.SameTexts(fields));
        QCOMPARE(read.Prepared->CopiesPerSheet, 2);
    }

    void aReceiptTooLargeToOpenAgainIsNotSaved()
    {
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(QStringLiteral("large.recibo"));
        // An existing file with known contents, so the test can tell a refused save from one that
        // emptied or replaced the file before failing.
        WriteFile(path, "kept");
        Receipt fields = Sample;
        // The reference alone is as long as the largest file allowed, and the other texts and JSON
        // punctuation push the whole past it.
        fields.Reference = QString(PreparedReceiptMaxBytes, u'a');
        FillReceipt(*report_, fields);

        // Qt's own question before a file is replaced is answered yes; the
        // box that follows is read and closed.
        QStringList questions;
        QStringList errors;
        QTimer boxes;
        boxes.setInterval(5);
        connect(&boxes, &QTimer::timeout, this, [&] {
            // Runs inside the waits of the dialogs themselves. Only a visible message box is
            // handled; the file dialog, which is also modal, is left to SaveAs.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // The two boxes are told apart by their buttons: a question has Yes, an error only OK.
            // The text is read before the click, since clicking closes the box.
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                questions << box->text();
                yes->click();
            } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                errors << box->text();
                ok->click();
            }
        });
        boxes.start();
        WhileOpen([&](TQRPreview& preview) {
            SaveAs(preview, path);
            QVERIFY(preview.StatusBar()->currentMessage().isEmpty());
        });
        // One question and one error exactly, so the save reached the point of replacing the file
        // and was then refused once.
        QCOMPARE(questions.size(), 1);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.front().contains(QDir::toNativeSeparators(path)), qPrintable(errors.front()));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
    }

    void pageSetupSaysNothingOnTheConsole()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows' own page setup dialog, which a test cannot drive");
#endif
        // A message handler is a plain function pointer, so the function given to it can capture
        // nothing and needs a static list to write to. The list is emptied first because it lives
        // as long as the program.
        static QStringList printed;
        printed.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { printed << message; });
        WhileOpen([&](TQRPreview& preview) {
            // The dialog is only opened and dismissed, so the page layout is not part of this
            // test.
            OnModal<QPageSetupDialog> dialog([](QPageSetupDialog& shown) { shown.reject(); });
            Action(preview, "PageSetup")->trigger();
            QVERIFY(dialog.Ran());
        });
        // Put back before the checks, so that whatever they report goes out in the usual way. A
        // failed check inside WhileOpen does not skip this line, as it returns only from there.
        qInstallMessageHandler(previous);
        for (const QString& message : printed)
            QVERIFY2(!message.contains(QStringLiteral("QPageSetupDialog")), qPrintable(message));
    }

    // The name a saved page is offered under.
    void pdfFileNameIsAPlainFileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");

        QTest::newRow("number") << "Recibo 123"
                                << "Recibo 123.pdf";
        QTest::newRow("no number") << "Recibo "
                                   << "Recibo.pdf";
        // Only the slashes are replaced; dots inside the name stay, since without a separator they
        // no longer lead to another folder.
        QTest::newRow("folders") << "Recibo ../../etc/passwd"
                                 << "Recibo .._.._etc_passwd.pdf";
        QTest::newRow("backslash and drive") << "Recibo C:\\x"
                                             << "Recibo C__x.pdf";
        QTest::newRow("refused characters") << "Recibo *?\"<>|"
                                            << "Recibo ______.pdf";
        QTest::newRow("line break and tab") << "Recibo 1\n2\t3"
                                            << "Recibo 1_2_3.pdf";
        QTest::newRow("accents kept") << "Recibo nº 5 São João"
                                      << "Recibo nº 5 São João.pdf";
        QTest::newRow("hidden file") << ".hidden"
                                     << "hidden.pdf";
        // Nothing is left once the leading dots are gone, so the name falls back to "Report", as
        // it does for an empty title.
        QTest::newRow("only dots") << ".."
                                   << "Report.pdf";
        QTest::newRow("empty") << ""
                               << "Report.pdf";
    }

    void pdfFileNameIsAPlainFileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(TQRPreview::PdfFileName(title), name);
    }
};

// Written out instead of using Qt Test's own macro, because the locale and the settings folder
// must be in the environment before the application is constructed. RECIBO_TEST_LOCALE picks the
// language of a run; without it the run is in Brazilian Portuguese.
int main(int argc, char** argv)
{
    // QLocale::system() reads the environment once: the settings must be in
    // place before the application exists.
    const QByteArray locale =
        qEnvironmentVariableIsSet("RECIBO_TEST_LOCALE") ? qgetenv("RECIBO_TEST_LOCALE") : QByteArray("pt_BR.UTF-8");
    qputenv("LC_ALL", locale);
    // The remembered folder and copies go to a settings file of this run
    // alone: the runs under other settings go on at the same time.
    QTemporaryDir settings;
    // On Unix systems QSettings puts its files under this folder. The temporary folder is declared
    // before the application and the tests, so it is removed after both are gone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
#ifdef Q_OS_WIN
    // Windows keeps them in the registry, one for all: a file of this run's there too.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Both the format and the path are needed: the path applies to INI files only, and a QSettings
    // made without arguments uses the default format.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
#endif
    TApplication application(argc, argv);
    // Qt's own file dialogs, which a test drives (Windows' native ones it cannot).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Created after the application and destroyed before it, as widgets need a living application.
    PreviewTest test;
    // The number of failed tests becomes the exit code, so zero means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preview.moc"
