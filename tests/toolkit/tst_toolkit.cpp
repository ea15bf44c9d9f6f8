// Tests of the toolkit: the application's title, message boxes, forms, controls and style.
#include "dialogs/Dialogs.h"
#include "record/Exception.h"
#include "tests/support/ModalWatcher.h"
#include "toolkit/Application.h"
#include "toolkit/Controls.h"
#include "toolkit/Forms.h"
#include "toolkit/Style.h"

#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

// Runs the toolkit's real widgets and application object under QtTest. main builds a TApplication,
// so each test runs with the title, style and message boxes the program itself sets up. A slot
// ending in _data supplies the rows for the slot of the same name, which fetches them by column
// name. Tests of focus, keys and text build a SmallForm, shown and with its first edit active;
// tests of error and message boxes hold a ModalWatcher while the box is raised and then read what
// it recorded. The panel, corner and icon tests compare images pixel for pixel.
class ToolkitTest : public QObject
{
    Q_OBJECT

private slots:
    void titleRule_data();
    void titleRule();
    void applicationTitleComesFromTheExecutable();

    void escapingErrorShowsTheErrorBox_data();
    void escapingErrorShowsTheErrorBox();
    void messageBoxHasNoIconAndOneButton();
    void veryLongTextsShowTheirEnds();

    void keyPreviewSeesTypedCharactersFirst();
    void keyPreviewDoesNotSeeOtherWindows();
    void exitRunsOnlyForMovesWithinTheWindow();
    void speedButtonLeavesTheFocusWhereItWas();
    void memoTabMovesTheFocusAndPastesPlainText();
    void labeledEditJoinsPastedLines_data();
    void labeledEditJoinsPastedLines();
    void labeledEditCaptionStandsAboveTheEdit();
    void memoKeepsItsCursorWhenGivenTheSameText();
    void memoTextFollowsEveryChange_data();
    void memoTextFollowsEveryChange();
    void missingDesignedFamilyGetsAnInstalledLookAlike();
    void editPanelsLookAsDrawn_data();
    void editPanelsLookAsDrawn();
    void editCoversItsRectangleAsItsParentShowsIt();
    void overflowButtonIconIsTheStylesOwn();
};

void ToolkitTest::titleRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "recibo"
                           << "Recibo";
    QTest::newRow("directory") << "/usr/local/bin/recibo"
                               << "Recibo";
    QTest::newRow("upper case") << "RECIBO.EXE"
                                << "Recibo";
    // The name is cut at the first full stop, not the last: "my.app.bin" gives "my", then "My",
    // and never "my.app".
    QTest::newRow("first stop only") << "my.app.bin"
                                     << "My";
    QTest::newRow("capitalised") << "reCIBO"
                                 << "Recibo";
    // Case is changed by Unicode rules, not byte by byte: the capital Ç and à must come out as ç
    // and ã.
    QTest::newRow("accented") << "RECIBOÇÃO"
                              << "Reciboção";
    // An empty path has no first letter to raise; both halves of the name are empty and so is the
    // title.
    QTest::newRow("empty") << ""
                           << "";
}

void ToolkitTest::titleRule()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(TApplication::TitleFromExecutable(path), title);
}

void ToolkitTest::applicationTitleComesFromTheExecutable()
{
    // TApplication's constructor takes the title from argv[0], so this text, and the box titles
    // checked below, hold only while the test program is named tst_toolkit.
    QCOMPARE(TApplication::Instance()->Title(), QStringLiteral("Tst_toolkit"));
}

void ToolkitTest::escapingErrorShowsTheErrorBox_data()
{
    // The kind picks which exception the handler throws, one for each way Dispatch can catch it:
    // the program's own Exception, another std::exception, and something that is neither.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    // The tags and the %s must reach the box as typed, neither rendered nor filled in. The full
    // stop at the end is not in the thrown message: ShowException adds it.
    QTest::newRow("own error") << 0 << "'<b>abc</b> %s' is not a valid floating point value.";
    // ShowException reads what() as UTF-8, so the accented letters must come through whole.
    QTest::newRow("standard error") << 1 << "falha de formatação.";
    // An int carries no message, so Dispatch puts an Exception with fixed words in its place.
    QTest::newRow("anything else") << 2 << "Unknown error.";
}

void ToolkitTest::escapingErrorShowsTheErrorBox()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    // Becomes true only if Dispatch returns to its caller once the box is done with, which is how
    // the program goes on after an error.
    bool after = false;
    {
        ModalWatcher watcher;
        TApplication::Dispatch([kind] {
            if (kind == 0)
                throw EConvertError(QStringLiteral("'<b>abc</b> %s' is not a valid floating point value"));
            if (kind == 1)
                throw std::runtime_error("falha de formatação");
            throw 42;
        });
        after = true;
        // QCOMPARE leaves the test when it fails, so front() below is never called on an empty
        // list.
        QCOMPARE(watcher.Boxes().size(), 1u);
        const auto& box = watcher.Boxes().front();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Tst_toolkit"));
        QCOMPARE(box.text, expected);
        QCOMPARE(box.textFormat, Qt::PlainText);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QVERIFY(after);
}

void ToolkitTest::messageBoxHasNoIconAndOneButton()
{
    ModalWatcher watcher;
    Dialogs::ShowMessage(QStringLiteral("<i>texto</i>"));
    QCOMPARE(watcher.Boxes().size(), 1u);
    const auto& box = watcher.Boxes().front();
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.title, QStringLiteral("Tst_toolkit"));
    QCOMPARE(box.text, QStringLiteral("<i>texto</i>"));
    // Plain text is what keeps the tags visible; with Qt's automatic detection the text would be
    // shown in italics.
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void ToolkitTest::veryLongTextsShowTheirEnds()
{
    // The cuts fall inside two emoji, which stay whole or go whole.
    const QString emoji = QString::fromUtf8("💰");
    // An emoji takes two QChars, so the text has 499 + 2 + 2000 + 2 + 499 = 3002. Keeping 500 at
    // each end would leave half an emoji there; the half is dropped too, and 499 letters remain on
    // each side of the ellipsis.
    const QString text = QString(499, 'a') + emoji + QString(2000, 'b') + emoji + QString(499, 'c');
    ModalWatcher watcher;
    Dialogs::ShowError(text);
    // The limit itself is still allowed: a text of exactly MaxShownLength is shown uncut.
    Dialogs::ShowMessage(QString(Dialogs::MaxShownLength, 'x'));
    QCOMPARE(watcher.Boxes().size(), 2u);
    QCOMPARE(watcher.Boxes()[0].text, QString(499, 'a') + QStringLiteral(" … ") + QString(499, 'c'));
    QCOMPARE(watcher.Boxes()[1].text, QString(Dialogs::MaxShownLength, 'x'));
}

namespace {

// A form with three edits in a row and a button, as a small fixture.
struct SmallForm
{
    // Declared first because the controls below take its address as their parent. As their parent
    // it also deletes them, so the raw pointers need no cleanup.
    TForm form;
    TLabeledEdit* first = new TLabeledEdit(&form);
    TLabeledEdit* second = new TLabeledEdit(&form);
    TMemo* memo = new TMemo(&form);
    TSpeedButton* button = new TSpeedButton(&form);
    // The characters as OnKeyPress received them, including those it then swallowed.
    QString seen;
    // Counts exits from the first edit only; no other control here has an OnExit.
    int exits = 0;

    SmallForm()
    {
        first->setGeometry(10, 30, 100, 20);
        second->setGeometry(10, 80, 100, 20);
        memo->setGeometry(10, 120, 100, 40);
        button->setGeometry(120, 30, 50, 20);
        form.SetClientSize(200, 200);
        form.SetActiveControl(first);
        first->OnExit = [this] { ++exits; };
        // The key comes by reference, so the handler can change what the control gets. An "x" is
        // noted in seen and then made null, which keeps it out of the edit; tests that type into
        // this form must allow for that.
        form.OnKeyPress = [this](QChar& key) {
            seen += key;
            if (key == QLatin1Char('x'))
                key = QChar(0);
        };
        form.show();
        // A widget has the application's focus only while its window is active. The wait's result
        // is not checked here, so tests that depend on the focus compare focusWidget() first.
        form.activateWindow();
        (void)QTest::qWaitForWindowActive(&form);
    }
};

} // namespace

void ToolkitTest::keyPreviewSeesTypedCharactersFirst()
{
    SmallForm f;
    QCOMPARE(QApplication::focusWidget(), f.first);
    // All three characters pass the preview, but "x" is swallowed there: seen becomes "axb" while
    // the edit holds "ab".
    QTest::keyClicks(f.first, QStringLiteral("axb"));
    QCOMPARE(f.seen, QStringLiteral("axb"));
    QCOMPARE(f.first->Text(), QStringLiteral("ab"));
    QTest::keyClick(f.first, Qt::Key_Shift); // no character: not previewed
    QCOMPARE(f.seen, QStringLiteral("axb"));
}

void ToolkitTest::keyPreviewDoesNotSeeOtherWindows()
{
    SmallForm f;
    // Without a parent it is a window of its own, outside the form. Its "x" must arrive too, which
    // shows that the form's handler had no say.
    QLineEdit other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTest::keyClicks(&other, QStringLiteral("xy"));
    QCOMPARE(f.seen, QString());
    QCOMPARE(other.text(), QStringLiteral("xy"));

    // Keys that reach the form's control while the form is not the active
    // window (an X display without a window manager) are still previewed.
    QTest::keyClicks(f.first, QStringLiteral("xa"));
    QCOMPARE(f.seen, QStringLiteral("xa"));
    QCOMPARE(f.first->Text(), QStringLiteral("a"));
}

void ToolkitTest::exitRunsOnlyForMovesWithinTheWindow()
{
    SmallForm f;
    QCOMPARE(QApplication::focusWidget(), f.first);

    // Another window taking the focus is no exit, nor is coming back.
    QLineEdit other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    f.form.activateWindow();
    // The box hands the activation back to the form it stood over.
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    QCOMPARE(QApplication::focusWidget(), f.first);
    QCOMPARE(f.exits, 0);

    // A message box over the form is no exit either.
    {
        ModalWatcher watcher;
        Dialogs::ShowMessage(QStringLiteral("x"));
    }
    // The box hands the activation back to the form it stood over.
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    QCOMPARE(QApplication::focusWidget(), f.first);
    QCOMPARE(f.exits, 0);

    // The first real exit: the focus goes from the first edit to the second inside the same
    // window, and the count goes from 0 to 1.
    f.form.SelectNext(true);
    QCOMPARE(QApplication::focusWidget(), f.second);
    QCOMPARE(f.exits, 1);

    // Going back leaves the second edit, which is not counted. The click that follows leaves the
    // first edit again, so the count ends at 2, not 3.
    f.form.SelectNext(false);
    QCOMPARE(QApplication::focusWidget(), f.first);
    QTest::mouseClick(f.second, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), f.second);
    QCOMPARE(f.exits, 2);
}

void ToolkitTest::speedButtonLeavesTheFocusWhereItWas()
{
    SmallForm f;
    int clicks = 0;
    f.button->OnClick = [&] { ++clicks; };
    // The focus is moved off the form's initial control, so that a button which sent it back there
    // would be noticed.
    f.second->setFocus();
    QTest::mouseClick(f.button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QCOMPARE(QApplication::focusWidget(), f.second);
    QCOMPARE(f.button->focusPolicy(), Qt::NoFocus);
}

void ToolkitTest::memoTabMovesTheFocusAndPastesPlainText()
{
    SmallForm f;
    f.memo->setFocus();
    QTest::keyClick(f.memo, Qt::Key_Tab);
    // Asks only that the focus has left the memo, not where it went. The empty text checked next
    // shows that Tab was not also typed as a character.
    QVERIFY(QApplication::focusWidget() != f.memo);
    QCOMPARE(f.memo->Text(), QString());

    // The clipboard takes ownership of this object, so it is not deleted here.
    auto* mime = new QMimeData;
    // Both forms are offered at once; a memo that preferred the HTML would paste the word in bold.
    mime->setHtml(QStringLiteral("<b>negrito</b><br>linha"));
    mime->setText(QStringLiteral("negrito\nlinha"));
    QGuiApplication::clipboard()->setMimeData(mime);
    f.memo->setFocus();
    f.memo->paste();
    QCOMPARE(f.memo->Text(), QStringLiteral("negrito\nlinha"));
    QTextCursor cursor(f.memo->document());
    // charFormat() describes the character before the cursor: at 3 that is the "g" of "negrito",
    // inside the part the HTML makes bold.
    cursor.setPosition(3);
    QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Normal));
}

void ToolkitTest::labeledEditJoinsPastedLines_data()
{
    QTest::addColumn<QString>("pasted");
    // What the edit holds afterwards, with the brackets that stood on both sides of the cursor
    // before the paste.
    QTest::addColumn<QString>("held");

    QTest::newRow("LF") << "Fulano\nde Tal"
                        << "[Fulano de Tal]";
    QTest::newRow("CR LF") << "Fulano\r\nde\r\nTal"
                           << "[Fulano de Tal]";
    QTest::newRow("CR") << "Fulano\rde Tal"
                        << "[Fulano de Tal]";
    // Only CR LF counts as one break. Two line feeds are two breaks and leave two blanks.
    QTest::newRow("blank line") << "Fulano\n\nde Tal"
                                << "[Fulano  de Tal]";
    // A break at the very end is not trimmed: it becomes a blank before the closing bracket.
    QTest::newRow("spreadsheet cell") << "Fulano de Tal\r\n"
                                      << "[Fulano de Tal ]";
    QTest::newRow("Unicode separators") << QString::fromUtf8("Fulano\u2028de\u2029Tal") << "[Fulano de Tal]";
    QTest::newRow("one line") << "Fulano de Tal"
                              << "[Fulano de Tal]";
}

// A line break pasted into a one-line edit is shown as a blank: the edit
// holds that blank too, and the cursor stays after what was pasted.
void ToolkitTest::labeledEditJoinsPastedLines()
{
    QFETCH(QString, pasted);
    QFETCH(QString, held);
    SmallForm f;
    f.first->SetText(QStringLiteral("[]"));
    f.first->setFocus();
    // Between the two brackets, so that the paste lands inside existing text and a cursor that
    // jumped to the end would show.
    f.first->setCursorPosition(1);
    QGuiApplication::clipboard()->setText(pasted);
    // Pasted as a user does it: JoinLines hangs on textEdited, which setting the text from code
    // does not send.
    QTest::keyClick(f.first, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.first->Text(), held);
    // Just before the closing bracket. In the CR LF row the cursor stands at 16 after the paste;
    // each of the two pairs shrinks to one blank, so JoinLines takes off 2 and puts it at 14, and
    // the held text is 15 long.
    QCOMPARE(f.first->cursorPosition(), held.size() - 1);
    // Typing confirms the position: the character must land before the closing bracket, not after
    // it.
    QTest::keyClicks(f.first, QStringLiteral("!"));
    QCOMPARE(f.first->Text(), held.chopped(1) + QStringLiteral("!]"));
    // Only what the user puts in is joined; the program's own texts stay as given.
    f.first->SetText(pasted);
    QCOMPARE(f.first->Text(), pasted);
}

void ToolkitTest::labeledEditCaptionStandsAboveTheEdit()
{
    SmallForm f;
    // Given to the edit alone. The label is the form's child, not the edit's, and must keep the
    // form's font.
    QFont big = f.form.font();
    big.setPixelSize(19);
    big.setBold(true);
    f.first->setFont(big);
    f.first->SetCaption(QStringLiteral("Cidade"));
    QLabel* label = f.first->EditLabel();
    QCOMPARE(label->text(), QStringLiteral("Cidade"));
    QCOMPARE(label->x(), f.first->x());
    // QRect's bottom() is the last row inside the rectangle, hence the + 1: a label at y 10 with
    // height 16 has bottom 25, and the gap starts at 26.
    QCOMPARE(label->geometry().bottom() + 1 + TLabeledEdit::LabelSpacing, f.first->y());
    QCOMPARE(label->font(), f.form.font());
    QVERIFY(label->isVisible());

    // The label is a sibling and does not move with the edit by itself; the edit's moveEvent has
    // to place it again.
    f.first->move(40, 60);
    QCOMPARE(label->pos(), QPoint(40, 60 - label->height() - TLabeledEdit::LabelSpacing));
}

void ToolkitTest::memoKeepsItsCursorWhenGivenTheSameText()
{
    SmallForm f;
    f.memo->SetText(QStringLiteral("Um Real."));
    QTextCursor cursor = f.memo->textCursor();
    cursor.setPosition(3);
    f.memo->setTextCursor(cursor);
    // SetText returns early when the value equals the present text. Replacing it all the same
    // would carry the cursor away from 3.
    f.memo->SetText(QStringLiteral("Um Real."));
    QCOMPARE(f.memo->textCursor().position(), 3);
    f.memo->SetText(QStringLiteral("Dois Reais."));
    QCOMPARE(f.memo->Text(), QStringLiteral("Dois Reais."));
    f.memo->SetText(QStringLiteral("linha 1\nlinha 2"));
    QCOMPARE(f.memo->Text(), QStringLiteral("linha 1\nlinha 2"));
    QCOMPARE(f.memo->blockCount(), 2);
    // SetText switches undo off and on again, which empties the history, so the user cannot undo
    // back into a text the program replaced.
    QVERIFY(!f.memo->document()->isUndoAvailable());
    // Inserting an empty text over the selected document still removes the selection, so the memo
    // can be emptied this way.
    f.memo->SetText(QString());
    QCOMPARE(f.memo->Text(), QString());
}

void ToolkitTest::memoTextFollowsEveryChange_data()
{
    using Change = std::function<void(TMemo&)>;
    // The column carries the change itself as a function. QFETCH checks the type at run time, so
    // the test must fetch this same std::function type.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("expected");

    QTest::newRow("typed") << Change([](TMemo& memo) { QTest::keyClicks(&memo, QStringLiteral("!?")); })
                           << QStringLiteral("Um Real.!?");
    QTest::newRow("backspace") << Change([](TMemo& memo) { QTest::keyClick(&memo, Qt::Key_Backspace); })
                               << QStringLiteral("Um Real");
    QTest::newRow("line break typed") << Change([](TMemo& memo) { QTest::keyClick(&memo, Qt::Key_Return); })
                                      << QStringLiteral("Um Real.\n");
    QTest::newRow("pasted") << Change([](TMemo& memo) {
        QGuiApplication::clipboard()->setText(QStringLiteral(" Dois"));
        memo.paste();
    }) << QStringLiteral("Um Real. Dois");
    QTest::newRow("cut") << Change([](TMemo& memo) {
        memo.selectAll();
        memo.cut();
    }) << QString();
    // (The fixture's key preview swallows "x".)
    QTest::newRow("undone") << Change([](TMemo& memo) {
        QTest::keyClicks(&memo, QStringLiteral("yz"));
        (void)memo.Text();
        // The read just before made the memo keep "Um Real.yz"; undo must drop that kept text or
        // the old words would come back from Text().
        memo.undo();
    }) << QStringLiteral("Um Real.");
    QTest::newRow("redone") << Change([](TMemo& memo) {
        QTest::keyClicks(&memo, QStringLiteral("yz"));
        memo.undo();
        (void)memo.Text();
        // Here the kept text is the undone "Um Real.", and it is redo that must drop it.
        memo.redo();
    }) << QStringLiteral("Um Real.yz");
    QTest::newRow("setPlainText") << Change([](TMemo& memo) { memo.setPlainText(QStringLiteral("Três")); })
                                  << QStringLiteral("Três");
    QTest::newRow("document cleared") << Change([](TMemo& memo) { memo.document()->clear(); }) << QString();
    QTest::newRow("cursor from code") << Change([](TMemo& memo) {
        // A new cursor on the document starts at position 0, not at the memo's own cursor, so the
        // text goes in front.
        QTextCursor cursor(memo.document());
        cursor.insertText(QStringLiteral(">"));
    }) << QStringLiteral(">Um Real.");
    QTest::newRow("edit block from code") << Change([](TMemo& memo) {
        QTextCursor cursor(memo.document());
        // Inside an edit block Qt holds back the announcement until the block ends; both
        // insertions must show in the text read then.
        cursor.beginEditBlock();
        cursor.insertText(QStringLiteral("a"));
        cursor.insertBlock();
        cursor.endEditBlock();
    }) << QStringLiteral("a\nUm Real.");
    // The words stay the same, but the document still reports a change, and the test requires that
    // the handler ran at least once.
    QTest::newRow("formatting only") << Change([](TMemo& memo) {
        QTextCursor cursor(memo.document());
        cursor.select(QTextCursor::Document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(bold);
    }) << QStringLiteral("Um Real.");
    QTest::newRow("SetText") << Change([](TMemo& memo) { memo.SetText(QStringLiteral("Dez Reais.")); })
                             << QStringLiteral("Dez Reais.");
}

// The memo keeps its text between changes; whatever changes the document, the
// next read (and one from a textChanged handler) gives the new text.
void ToolkitTest::memoTextFollowsEveryChange()
{
    QFETCH(std::function<void(TMemo&)>, change);
    QFETCH(QString, expected);
    SmallForm f;
    f.memo->setFocus();
    f.memo->SetText(QStringLiteral("Um Real."));
    f.memo->moveCursor(QTextCursor::End);
    // This read also fills the kept text before the change; without it a memo that failed to drop
    // a stale text could still pass.
    QCOMPARE(f.memo->Text(), QStringLiteral("Um Real."));
    QStringList seenByHandler;
    connect(f.memo, &QPlainTextEdit::textChanged, f.memo, [&] { seenByHandler << f.memo->Text(); });

    change(*f.memo);

    // toPlainText() reads the document afresh and so is the measure for the kept text.
    QCOMPARE(f.memo->Text(), f.memo->toPlainText());
    QCOMPARE(f.memo->Text(), expected);
    QVERIFY(!seenByHandler.isEmpty());
    // A change may signal more than once, as typing "!?" does for each key, so only the last text
    // seen has to be the final one.
    QCOMPARE(seenByHandler.last(), expected);
}

void ToolkitTest::missingDesignedFamilyGetsAnInstalledLookAlike()
{
    // Needs both Liberation families installed where the test runs. A family that is installed, as
    // in the second check, is given back unchanged.
    QCOMPARE(TForm::InstalledSansFamily(QStringLiteral("No Such Family 0x1F")), QStringLiteral("Liberation Sans"));
    QCOMPARE(TForm::InstalledSansFamily(QStringLiteral("Liberation Mono")), QStringLiteral("Liberation Mono"));
}

void ToolkitTest::editPanelsLookAsDrawn_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QSize>("size");
    QTest::newRow("plain") << "plain" << QSize(121, 32);
    QTest::newRow("focused") << "focused" << QSize(121, 32);
    QTest::newRow("disabled") << "disabled" << QSize(121, 32);
    QTest::newRow("read-only") << "read-only" << QSize(121, 32);
    QTest::newRow("own colours") << "colours" << QSize(121, 32);
    // The same state as the first row at another size: a panel kept for 121 by 32 must not be used
    // for 497 by 21.
    QTest::newRow("other size") << "plain" << QSize(497, 21);
}

// The panel copied from the cache has the very pixels the style itself
// draws, every time, whatever the edit's state.
void ToolkitTest::editPanelsLookAsDrawn()
{
    QFETCH(QString, state);
    QFETCH(QSize, size);
    const auto* style = qobject_cast<TStyle*>(QApplication::style());
    QVERIFY(style);

    QWidget window;
    window.resize(size + QSize(20, 20));
    auto* edit = new TLabeledEdit(&window);
    // Exists to hold the focus while the edit is to be drawn without it. One pixel in the window's
    // corner, it stays clear of the edit at 10, 10.
    auto* other = new TLabeledEdit(&window);
    edit->setGeometry(QRect(QPoint(10, 10), size));
    other->setGeometry(0, 0, 1, 1);
    edit->SetText(QStringLiteral("5.999,99"));
    if (state == "disabled")
        edit->setEnabled(false);
    if (state == "read-only")
        edit->setReadOnly(true);
    if (state == "colours") {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::yellow);
        palette.setColor(QPalette::Window, Qt::darkGreen);
        palette.setColor(QPalette::Text, Qt::blue);
        edit->setPalette(palette);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (state == "focused") {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        // The focus may arrive only after further events, so this keeps trying instead of checking
        // once.
        QTRY_VERIFY(edit->hasFocus());
    } else {
        other->setFocus();
    }
    // No blinking cursor to tell two shots apart.
    edit->setCursorPosition(0);
    // This setting belongs to the whole application and stays in force for the tests that follow.
    QApplication::setCursorFlashTime(0);

    // Drawn, then kept, then copied.
    const QImage first = edit->grab().toImage();
    const QImage second = edit->grab().toImage();
    const QImage third = edit->grab().toImage();
    // A fresh copy of the style beneath TStyle, used directly, so that its drawing passes through
    // no TStyle code and can serve as the reference.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(style->baseStyle()->name()));
    QVERIFY(plain);
    edit->setStyle(plain.get());
    const QImage drawn = edit->grab().toImage();
    // setStyle does not take ownership, and plain is destroyed before the window. The edit must
    // let go of it first, and before the comparisons, since a failing QCOMPARE leaves the function
    // at once.
    edit->setStyle(nullptr);
    QCOMPARE(first, drawn);
    QCOMPARE(second, drawn);
    QCOMPARE(third, drawn);
}

// The edit paints its corners itself so that nothing beneath it is painted
// again; they must show what its parent shows there.
void ToolkitTest::editCoversItsRectangleAsItsParentShowsIt()
{
    QWidget window;
    QPalette palette = window.palette();
    // A colour unlike the usual window grey, so that a corner filled with anything but the
    // parent's colour stands out.
    palette.setColor(QPalette::Window, QColor(0x80, 0x20, 0x60));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(200, 60);
    auto* edit = new TLabeledEdit(&window);
    edit->setGeometry(10, 20, 150, 32);
    edit->SetText(QStringLiteral("5.999,99"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(edit->testAttribute(Qt::WA_OpaquePaintEvent));

    const QImage opaque = window.grab(edit->geometry()).toImage();
    // Without the attribute Qt paints the parent beneath the edit first. That image is the
    // reference for the one where the edit had to cover its whole rectangle by itself.
    edit->setAttribute(Qt::WA_OpaquePaintEvent, false);
    const QImage onParent = window.grab(edit->geometry()).toImage();
    QCOMPARE(opaque, onParent);
    // Fusion's frame is rounded, its corner the parent's; Windows' own
    // styles draw a square frame up to the corner.
    const auto* proxy = qobject_cast<const QProxyStyle*>(edit->style());
    // For a proxy style the name that counts is that of the style beneath it, since that one draws
    // the frame.
    if ((proxy ? proxy->baseStyle() : edit->style())->name().compare(u"fusion", Qt::CaseInsensitive) == 0)
        QCOMPARE(opaque.pixelColor(0, 0), QColor(0x80, 0x20, 0x60));
}

int main(int argc, char** argv)
{
    // Made before any widget. It must be a TApplication, not a plain QApplication: the tests rely
    // on its title, its TStyle and Instance().
    TApplication app(argc, argv);
    ToolkitTest test;
    return QTest::qExec(&test, argc, argv);
}

// The menu bar's overflow icon, made only when first used, is the icon the
// style itself gives, at every size and in every mode.
void ToolkitTest::overflowButtonIconIsTheStylesOwn()
{
    auto* style = qobject_cast<TStyle*>(QApplication::style());
    QVERIFY(style);
    // Asked through TStyle, while base below comes straight from the style it wraps; the rest of
    // the test holds one against the other.
    const QIcon own = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon base = style->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    QCOMPARE(own.isNull(), base.isNull());
    QCOMPARE(own.availableSizes(), base.availableSizes());
    for (const int side : {8, 16, 24, 32})
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
            const QSize size(side, side);
            QCOMPARE(own.actualSize(size, mode), base.actualSize(size, mode));
            QCOMPARE(own.pixmap(size, mode).toImage(), base.pixmap(size, mode).toImage());
            // At a ratio of 2.0 the icon is asked for twice the pixels, up to 48 for a side of 24,
            // as on a dense screen.
            QCOMPARE(own.pixmap(size, 2.0, mode).toImage(), base.pixmap(size, 2.0, mode).toImage());
        }
    // A copy of the icon, as a button keeps, draws the same.
    const QIcon copy = own;
    QImage drawn(24, 24, QImage::Format_ARGB32_Premultiplied);
    QImage expected = drawn;
    // A new QImage's pixels are uninitialised, so both must be cleared or whatever the icon leaves
    // uncovered could differ by chance.
    drawn.fill(Qt::transparent);
    expected.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is compared.
        QPainter painter(&drawn);
        copy.paint(&painter, drawn.rect());
    }
    {
        QPainter painter(&expected);
        base.paint(&painter, expected.rect());
    }
    QCOMPARE(drawn, expected);
}

#include "tst_toolkit.moc"
