// Tests of the entry window against its design: its controls and its keyboard rule.
#include "entry/Unit1.h"
#include "tests/support/ModalWatcher.h"
#include "toolkit/Application.h"

#include <QCompleter>
#include <QFontInfo>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

#include <limits>

// The entry window against its design: every control where it belongs, and
// the keyboard rule that walks the fields.
class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after each test below, once for every data row, so
    // each row gets its own window.
    void init();
    void cleanup();

    void windowFrame();
    // A slot ending in _data is no test itself: it fills the table from which the slot of the same
    // name is run row by row.
    void controls_data();
    void controls();
    void creationOrderDrawsTheRedTitleOverTheWhite();
    void captionsDrawEveryLetter_data();
    void captionsDrawEveryLetter();
    void designedSizesStandTheirHeight_data();
    void designedSizesStandTheirHeight();
    void editCaptions_data();
    void editCaptions();
    void fieldsStartEmptyAndUnlimited();
    void fieldsGetTheirCompletersOnceShown();

    void focusStartsOnTheReceiptNumber();
    void keysWalkTheTabOrder_data();
    void keysWalkTheTabOrder();
    void enterInAMemoAddsNoLine_data();
    void enterInAMemoAddsNoLine();
    void escapeNeverClosesTheWindow();
    void printButtonKeepsTheFocusInTheField();
    void closingTheWindowEndsTheProgram();

private:
    // Asks the application, not the form, so it is null while no window of the program is active.
    // Tests that use it need the form active first.
    QWidget* Focused() const { return QApplication::focusWidget(); }

    // Owned by the test: made in init(), deleted in cleanup().
    TForm1* form_ = nullptr;
};

namespace {

// Object names in the order the forward keys visit them; the walk wraps from the last to the
// first. SpeedButton1 is left out because it takes no focus.
const QStringList TabOrder = {"LabeledEdit1", "LabeledEdit2", "LabeledEdit3", "LabeledEdit4", "Memo1",       "Memo2",
                              "LabeledEdit5", "LabeledEdit6", "LabeledEdit7", "LabeledEdit8", "LabeledEdit9"};

} // namespace

// A new window for each run keeps typed text and moved focus from reaching the next one.
void Form1Test::init()
{
    form_ = new TForm1();
    form_->show();
    // Key clicks and focus checks depend on an active window, and show() alone returns before the
    // window system has made it one.
    QVERIFY(QTest::qWaitForWindowActive(form_));
}

void Form1Test::cleanup()
{
    delete form_;
    form_ = nullptr;
}

void Form1Test::windowFrame()
{
    QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("RECIBO"));
    // The client area as designed, below the menu bar.
    const int menuHeight = form_->MenuBar1->height();
    // The height of the menu bar depends on style and font, so it is measured and added to the
    // designed 413. A height of zero would let the sums below agree without any menu showing.
    QVERIFY(menuHeight > 0);
    QCOMPARE(form_->MenuBar1->geometry(), QRect(0, 0, 535, menuHeight));
    QCOMPARE(form_->size(), QSize(535, 413 + menuHeight));
    // Minimum and maximum both equal the size, so the window can't be resized.
    QCOMPARE(form_->minimumSize(), QSize(535, 413 + menuHeight));
    QCOMPARE(form_->maximumSize(), QSize(535, 413 + menuHeight));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));
    QCOMPARE(form_->font().pixelSize(), 11);
    QVERIFY(!form_->font().bold());

    const QRect screen = form_->screen()->availableGeometry();
    // The frame is measured with its title bar and borders. One pixel of slack covers the rounding
    // of a centre when a width or height is even.
    QVERIFY(qAbs(form_->frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form_->frameGeometry().center().y() - screen.center().y()) <= 1);

    QCOMPARE(form_->ScrollBox1->geometry(), QRect(0, menuHeight, 535, 413));
    QCOMPARE(form_->ScrollBox1->frameShadow(), QFrame::Sunken);
    // The designed area fits whole, so neither scroll bar may take space from it.
    QVERIFY(!form_->ScrollBox1->horizontalScrollBar()->isVisible());
    QVERIFY(!form_->ScrollBox1->verticalScrollBar()->isVisible());
}

void Form1Test::controls_data()
{
    // Geometry is relative to the scroll box's content, so the menu height plays no part in these
    // rows.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");

    // A default QColor is invalid, and controls() takes that as a sign to compare with the form's
    // own palette instead of a fixed colour.
    const QColor text = QColor(); // the window-text colour
    QTest::newRow("Label4") << "Label4" << QRect(17, 18, 127, 37) << "RECIBO" << 32 << true << QColor(Qt::white);
    QTest::newRow("Label1") << "Label1" << QRect(16, 160, 82, 13) << "A importância de:" << 11 << false << text;
    QTest::newRow("Label2") << "Label2" << QRect(16, 216, 47, 13) << "Referente" << 11 << false << text;
    QTest::newRow("Label3") << "Label3" << QRect(19, 20, 127, 37) << "RECIBO" << 32 << true << QColor(Qt::red);
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(440, 26, 73, 30) << "Imprimir..." << 11 << true
                                  << QColor(Qt::red);
    // For a labeled edit the rectangle, font size and colour are those of the edit box; only the
    // caption belongs to its separate label, whose place and font editCaptions() checks.
    QTest::newRow("LabeledEdit1") << "LabeledEdit1" << QRect(160, 25, 121, 32) << "RECIBO Nº" << 19 << true
                                  << QColor(Qt::blue);
    QTest::newRow("LabeledEdit2") << "LabeledEdit2" << QRect(288, 25, 145, 32) << "VALOR" << 19 << true
                                  << QColor(Qt::blue);
    QTest::newRow("LabeledEdit3") << "LabeledEdit3" << QRect(16, 80, 497, 21) << "Recebi (emos) de:" << 11 << false
                                  << text;
    QTest::newRow("LabeledEdit4") << "LabeledEdit4" << QRect(16, 128, 497, 21) << "Endereço" << 11 << false << text;
    // The memos have no caption of their own. Label1 ends at 160 + 13 = 173, just above Memo1 at
    // 175, and Label2 ends at 229 above Memo2 at 232.
    QTest::newRow("Memo1") << "Memo1" << QRect(16, 175, 497, 32) << QString() << 11 << false << text;
    QTest::newRow("Memo2") << "Memo2" << QRect(16, 232, 497, 32) << QString() << 11 << false << text;
    QTest::newRow("LabeledEdit5") << "LabeledEdit5" << QRect(16, 283, 185, 21) << "Cidade" << 11 << false << text;
    QTest::newRow("LabeledEdit6") << "LabeledEdit6" << QRect(208, 283, 305, 21) << "Dia/Mês/Ano (por extenso)" << 11
                                  << false << text;
    QTest::newRow("LabeledEdit7") << "LabeledEdit7" << QRect(16, 324, 297, 21) << "Emitente" << 11 << false << text;
    QTest::newRow("LabeledEdit8") << "LabeledEdit8" << QRect(320, 324, 193, 21) << "CPF/RG" << 11 << false << text;
    QTest::newRow("LabeledEdit9") << "LabeledEdit9" << QRect(16, 363, 497, 21) << "Endereço" << 11 << false << text;
}

void Form1Test::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);

    // The lookup goes by object name, so renaming a control breaks its row here even if nothing
    // else changes.
    auto* control = form_->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->parentWidget(), form_->ScrollBox1->Content());
    QVERIFY(control->isVisible());

    if (auto* label = qobject_cast<QLabel*>(control)) {
        // A label may only grow where the substitute font is wider.
        QCOMPARE(label->pos(), geometry.topLeft());
        // Together the three width checks leave one value, the larger of design and size hint: a
        // design of 82 with a hint of 90 must give 90, and with a hint of 70 must give 82. The
        // height only has a lower bound.
        QVERIFY(label->width() >= geometry.width() && label->height() >= geometry.height());
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(label->width() <= qMax(geometry.width(), label->sizeHint().width()));
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // A filled background on Label3 would cover the white title under it.
        QVERIFY(!label->autoFillBackground());
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    if (auto* button = qobject_cast<QToolButton*>(control)) {
        QCOMPARE(button->text(), caption);
        QVERIFY(button->autoRaise());
        // Without focus of its own the button leaves the cursor in the field being edited, which
        // printButtonKeepsTheFocusInTheField() relies on.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    if (auto* edit = qobject_cast<TLabeledEdit*>(control))
        QCOMPARE(edit->EditLabel()->text(), caption);

    // pixelSize() gives -1 for a font set in points, so this also demands sizes set in pixels.
    QCOMPARE(control->font().pixelSize(), pixelSize);
    QCOMPARE(control->font().bold(), bold);
    // The family asked for is there (the designed one, or a look-alike that
    // stands in), never one Qt falls back to.
    QCOMPARE(QFontInfo(control->font()).family(), control->font().family());
    // Each kind of widget draws its text with a different palette role; reading the wrong one
    // would compare a colour that is never seen on that control.
    const QPalette::ColorRole role = qobject_cast<QLabel*>(control)        ? QPalette::WindowText
                                     : qobject_cast<QToolButton*>(control) ? QPalette::ButtonText
                                                                           : QPalette::Text;
    QCOMPARE(control->palette().color(role), colour.isValid() ? colour : form_->palette().color(role));
}

void Form1Test::creationOrderDrawsTheRedTitleOverTheWhite()
{
    // Qt paints siblings in the order of their parent's child list, so the later one lies on top.
    const QObjectList children = form_->ScrollBox1->Content()->children();
    QVERIFY(children.indexOf(form_->Label4) < children.indexOf(form_->Label3));
    // Red at (19, 20) less white at (17, 18) is the shift of two pixels that leaves the white edge
    // in view.
    QCOMPARE(form_->Label3->pos() - form_->Label4->pos(), QPoint(2, 2));

    // The white edge shows at the upper left of the red letters.
    const QImage image = form_->grab().toImage();
    // The picture is of the whole window, so the label's position must be carried from the
    // content's coordinates to the form's.
    const QPoint origin = form_->ScrollBox1->Content()->mapTo(form_, form_->Label3->pos());
    const QRect title(origin, form_->Label3->size());
    int red = 0;
    int white = 0;
    for (int y = title.top(); y <= title.bottom(); ++y) {
        for (int x = title.left(); x <= title.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each comparison adds 0 or 1. The limits leave out the blended pixels at the edges of
            // letters.
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            white += c.red() > 250 && c.green() > 250 && c.blue() > 250;
        }
    }
    QVERIFY2(red > 500, qPrintable(QString::number(red)));
    // Most of the white title is hidden under the red, so far fewer pixels are asked of it.
    QVERIFY2(white > 50, qPrintable(QString::number(white)));
}

void Form1Test::captionsDrawEveryLetter_data()
{
    QTest::addColumn<QString>("name");
    // Only names are listed; the caption and font are read from the live control.
    for (const char* name :
         {"Label3", "Label1", "SpeedButton1", "LabeledEdit1", "LabeledEdit2", "LabeledEdit6", "LabeledEdit8"})
        QTest::newRow(name) << name;
}

// Each letter of a caption, drawn alone in its control's font, leaves ink:
// a font that drops a thin letter (the I of "RECIBO Nº") reads wrong.
void Form1Test::captionsDrawEveryLetter()
{
    QFETCH(QString, name);
    QWidget* control = form_->findChild<QWidget*>(name);
    QVERIFY(control);
    QString caption;
    QFont font = control->font();
    if (auto* label = qobject_cast<QLabel*>(control))
        caption = label->text();
    else if (auto* button = qobject_cast<QToolButton*>(control))
        caption = button->text();
    else if (auto* edit = qobject_cast<TLabeledEdit*>(control)) {
        caption = edit->EditLabel()->text();
        // The caption has a font apart from the field's: LabeledEdit1 holds 19 px bold text, while
        // its caption uses the form's 11 px font.
        font = edit->EditLabel()->font();
    }
    // An empty caption would skip the loop and pass without testing a letter.
    QVERIFY(!caption.isEmpty());
    for (const QChar letter : caption) {
        // A space rightly leaves no ink.
        if (letter.isSpace())
            continue;
        // 64 pixels a side gives room for a letter of the largest size in use, 32 px.
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QString(letter));
        // Drawing is finished before the pixels are read.
        painter.end();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 200;
        QVERIFY2(ink > 0, qPrintable(QStringLiteral("%1 in \"%2\" (%3)").arg(letter).arg(caption).arg(font.family())));
    }
}

// The title's capitals and the number's digits stand as tall as their
// designed size draws them: a family without that size must not draw it in
// a smaller one.
void Form1Test::designedSizesStandTheirHeight_data()
{
    // Label3 is measured with its own caption, so its text stays empty; the edit starts empty and
    // needs digits to measure.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("height");

    QTest::newRow("Label3") << "Label3" << QString() << 20; // 32 px
    QTest::newRow("LabeledEdit1") << "LabeledEdit1"
                                  << "123" << 13; // 19 px
}

// Grabs the control alone and measures from the first to the last row that holds a pixel of its
// text colour.
void Form1Test::designedSizesStandTheirHeight()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, height);
    QWidget* control = form_->findChild<QWidget*>(name);
    QVERIFY(control);
    if (auto* edit = qobject_cast<TLabeledEdit*>(control))
        edit->setText(text);
    const QColor colour =
        control->palette().color(qobject_cast<QLabel*>(control) ? QPalette::WindowText : QPalette::Text);
    const QImage image = control->grab().toImage();
    // These starting values mean nothing found. If no pixel matches, the height comes out as minus
    // the image height and the test fails.
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A margin of 60 per channel accepts slightly blended pixels but not the background.
            if (std::abs(c.red() - colour.red()) < 60 && std::abs(c.green() - colour.green()) < 60 &&
                std::abs(c.blue() - colour.blue()) < 60) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    // Both end rows count, hence the 1: rows 5 to 24 are 20 px tall.
    QVERIFY2(bottom - top + 1 >= height, qPrintable(QStringLiteral("%1 px tall").arg(bottom - top + 1)));
}

void Form1Test::editCaptions_data()
{
    QTest::addColumn<QString>("name");
    // The memos are passed over, as they have no EditLabel() to check.
    for (const QString& name : TabOrder)
        if (name.startsWith(QStringLiteral("LabeledEdit")))
            QTest::newRow(qPrintable(name)) << name;
}

void Form1Test::editCaptions()
{
    QFETCH(QString, name);
    auto* edit = form_->findChild<TLabeledEdit*>(name);
    QVERIFY(edit);
    QLabel* label = edit->EditLabel();
    QVERIFY(label->isVisible());
    QCOMPARE(label->x(), edit->x());
    // Three pixels lie between caption and field: a caption 13 px high over a field at y 80 starts
    // at y 64.
    QCOMPARE(label->y() + label->height() + 3, edit->y());
    // The caption keeps the form's font even where the field's own is larger and bold.
    QCOMPARE(label->font(), form_->font());
    QVERIFY(label->width() >= label->sizeHint().width());
}

void Form1Test::fieldsStartEmptyAndUnlimited()
{
    for (const QString& name : TabOrder) {
        // The typed lookup gives null for a memo's name, which sends that name to the other
        // branch.
        if (auto* edit = form_->findChild<TLabeledEdit*>(name)) {
            QCOMPARE(edit->Text(), QString());
            QCOMPARE(edit->inputMask(), QString());
            // QLineEdit's own default limit is 32767 characters, so this holds only if the form or
            // its edit class raises it.
            QCOMPARE(edit->maxLength(), std::numeric_limits<int>::max());
        } else {
            auto* memo = form_->findChild<TMemo*>(name);
            QVERIFY(memo);
            QCOMPARE(memo->Text(), QString());
            QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            // Text beyond the visible lines must not bring up a scroll bar, which would narrow the
            // wrapped lines.
            QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
    }
}

// The completers come after the first paint, on their own: nothing has to
// ask for them.
void Form1Test::fieldsGetTheirCompletersOnceShown()
{
    // The number, value and date fields, LabeledEdit1, 2 and 6, must stay without a completer.
    const QStringList completed = {"LabeledEdit3", "LabeledEdit4", "LabeledEdit5",
                                   "LabeledEdit7", "LabeledEdit8", "LabeledEdit9"};
    for (auto* edit : form_->findChildren<TLabeledEdit*>()) {
        if (completed.contains(edit->objectName())) {
            // QTRY_VERIFY keeps the event loop running while it waits, which lets the form's
            // delayed work happen; a plain QVERIFY would look too early.
            QTRY_VERIFY(edit->completer());
            QCOMPARE(edit->completer()->objectName(), edit->objectName() + "Completer");
            QCOMPARE(edit->completer()->widget(), edit);
        } else {
            QVERIFY2(!edit->completer(), qPrintable(edit->objectName()));
        }
    }
}

void Form1Test::focusStartsOnTheReceiptNumber()
{
    // keysWalkTheTabOrder() also counts on this start, index 0 of TabOrder.
    QCOMPARE(Focused(), form_->LabeledEdit1);
}

void Form1Test::keysWalkTheTabOrder_data()
{
    // Key and modifiers travel as plain int and are cast back for keyClick(); step is the move
    // within TabOrder.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("step");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    // The keypad's Enter has a key code of its own, so handling Key_Return alone would miss it.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << 1;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << -1;
    // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with a modifier.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << -1;
}

void Form1Test::keysWalkTheTabOrder()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, step);

    // Two full turns, so both ends wrap; the empty value field's error box is
    // closed as it comes.
    ModalWatcher boxes;
    const auto count = TabOrder.size();
    qsizetype at = 0;
    for (int i = 0; i < 2 * count; ++i) {
        // An error box takes the activation away, and Focused() can be null until the form has it
        // back.
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QCOMPARE(Focused()->objectName(), TabOrder[at]);
        QTest::keyClick(Focused(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Adding count keeps the index from going negative, since % in C++ keeps the sign. With 11
        // fields, a step back from 0 gives (0 - 1 + 11) % 11 = 10, and a step on from 10 gives 22
        // % 11 = 0.
        at = (at + step + count) % count;
    }
    QVERIFY(QTest::qWaitForWindowActive(form_));
    QCOMPARE(Focused()->objectName(), TabOrder[0]);
    // Neither Enter nor Tab may have left a character in the memo on the way through.
    QCOMPARE(form_->Memo2->Text(), QString());
}

void Form1Test::enterInAMemoAddsNoLine_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("next");
    QTest::newRow("Memo1") << "Memo1"
                           << "Memo2";
    QTest::newRow("Memo2") << "Memo2"
                           << "LabeledEdit5";
}

void Form1Test::enterInAMemoAddsNoLine()
{
    QFETCH(QString, memo);
    QFETCH(QString, next);
    auto* box = form_->findChild<TMemo*>(memo);
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("ab"));
    // The key moves the focus on, so the box has to be given it again before each further key.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->Text(), QStringLiteral("ab"));
    QCOMPARE(Focused()->objectName(), next);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(box->Text(), QStringLiteral("ab"));
    box->setFocus();
    // QPlainTextEdit by itself breaks the line on Shift+Enter too, so this combination needs its
    // own check.
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(box->Text(), QStringLiteral("ab"));
}

void Form1Test::escapeNeverClosesTheWindow()
{
    // Each Esc goes one field back from LabeledEdit1: to LabeledEdit9, LabeledEdit8, then
    // LabeledEdit7.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(Focused(), Qt::Key_Escape);
    QVERIFY(form_->isVisible());
    QCOMPARE(Focused(), form_->LabeledEdit7);
}

void Form1Test::printButtonKeepsTheFocusInTheField()
{
    form_->LabeledEdit3->setFocus();
    QTest::keyClicks(form_->LabeledEdit3, QStringLiteral("Fulano"));
    // The click opens a window of its own and waits for it; close it once seen.
    QWidget* focusWhileOpen = nullptr;
    QTimer closer;
    // The click does not return while the opened window waits, so the closing has to come from a
    // timer that fires inside that window's event loop.
    connect(&closer, &QTimer::timeout, this, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != form_ && window->isVisible()) {
                // The form's own focusWidget() remembers its field while another window is active;
                // Focused() would name a widget in that other window.
                focusWhileOpen = form_->focusWidget();
                window->close();
            }
        }
    });
    closer.start(10);
    QTest::mouseClick(form_->SpeedButton1, Qt::LeftButton);
    closer.stop();
    QCOMPARE(focusWhileOpen, form_->LabeledEdit3);
    QCOMPARE(form_->focusWidget(), form_->LabeledEdit3);
    // The cursor still stands after the six letters of "Fulano".
    QCOMPARE(form_->LabeledEdit3->cursorPosition(), 6);
}

void Form1Test::closingTheWindowEndsTheProgram()
{
    bool quit = false;
    // A zero timer fires only once exec() is running, so the close happens inside the event loop
    // it should end.
    QTimer::singleShot(0, form_, [this] { form_->close(); });
    // If closing does not end the loop, this does after five seconds with code 1, and the
    // comparison with 0 fails instead of hanging.
    QTimer::singleShot(5000, [&] { QCoreApplication::exit(1); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { quit = true; });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(quit);
}

// Written out rather than left to QTEST_MAIN because the form is to run under TApplication. It
// must exist before any widget, and the result of qExec() becomes the exit code, 0 when all tests
// pass.
int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form1.moc"
