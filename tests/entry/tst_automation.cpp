// Tests of the value and city fields' exit handlers, driven through the real window.
#include "dialogs/Dialogs.h"
#include "entry/Unit1.h"
#include "tests/support/ModalWatcher.h"
#include "toolkit/Application.h"

#include <QClipboard>
#include <QtTest>

// The value and city fields' exit handlers, driven through the real window
// with keys and clicks. The value expectations are those of Brazilian
// settings; the date test also runs under US settings (see CMakeLists.txt).
class AutomationTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, and init and cleanup around each test function. Where a
    // function has a partner ending in _data, that one fills a table and the pair runs again for
    // each row, so each row starts with a new window.
    void initTestCase();
    void init();
    void cleanup();

    void valueIsSpelledAndReshown_data();
    void valueIsSpelledAndReshown();
    void reshownValueIsAcceptedAgain();
    void outOfRangeValue_data();
    void outOfRangeValue();
    void zeroEmptiesTheWords();
    void refusedValue_data();
    void refusedValue();
    void everyFocusMoveIsAnExit_data();
    void everyFocusMoveIsAnExit();
    void losingActivationIsNoExit();
    void printButtonRunsNoExit();

    void cityExitWritesTheDate();

private:
    // Compares language and country only. Tests that type values skip themselves when this is
    // false, because the decimal comma and the thousands dot in their texts depend on it.
    static bool BrazilianSettings() { return QLocale::system().name() == "pt_BR"; }
    // Enter from the receipt number into the value field, then type.
    void TypeValue(const QString& text);
    // As the user pastes it: through the clipboard and Ctrl+V.
    void PasteValue(const QString& text);
    // Sends the key to whichever widget has the focus at that moment, so a series of calls follows
    // the focus from field to field.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Owned by the fixture: created in init, deleted in cleanup.
    TForm1* form_ = nullptr;
    // Counts the calls of the CurrentDate hook, so a test can tell how often the date was asked
    // for, or that it was not.
    int clockReads_ = 0;
    // The date the hook returns. It is read at each call, so a test may change it while the window
    // is open.
    QDate today_;
};

namespace {

const QString Words5999 = "Cinco Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos.";
// The pieces are joined without a space after the first sentence. The box text is compared
// character for character, so the spacing here matters.
const QString OutOfRangeMessage = QString::fromUtf8("O valor está fora do intervalo permitido."
                                                    "O número deve ser maior ou igual a zero e menor que 999.999,99."
                                                    " Se não for corrigido o número não será escrito por extenso.");
const QString Before = QStringLiteral("texto anterior");

} // namespace

void AutomationTest::initTestCase()
{
    // Expected texts exist for these two settings only. Any other locale stops the run here
    // instead of failing later on month names or skipping the value tests unnoticed.
    const QString name = QLocale::system().name();
    QVERIFY2(name == "pt_BR" || name == "en_US", qPrintable("system locale " + name));
}

void AutomationTest::init()
{
    clockReads_ = 0;
    today_ = QDate(2004, 6, 5);
    form_ = new TForm1();
    // Replaces the clock before the window is shown, so no test depends on the real date.
    form_->CurrentDate = [this] {
        ++clockReads_;
        return today_;
    };
    form_->show();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus check and the key presses have to wait for the activation.
    QVERIFY(QTest::qWaitForWindowActive(form_));
    QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit1);
}

void AutomationTest::cleanup()
{
    // Qt Test calls cleanup after a failed test too, so the window does not stay open into the
    // next one.
    delete form_;
    form_ = nullptr;
}

void AutomationTest::TypeValue(const QString& text)
{
    // The window opens with the focus in LabeledEdit1, and Enter moves it on to the value field.
    // Call this only from that starting point.
    Press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit2);
    QTest::keyClicks(form_->LabeledEdit2, text);
}

void AutomationTest::PasteValue(const QString& text)
{
    Press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit2);
    // The text arrives in one step, which suits the very long texts and control characters of
    // refusedValue better than single key events.
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(form_->LabeledEdit2, Qt::Key_V, Qt::ControlModifier);
}

void AutomationTest::Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void AutomationTest::valueIsSpelledAndReshown_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("shown");

    // The typed text also names the row. Only the words hold accented letters and need UTF-8; the
    // numbers are plain ASCII.
    const auto row = [](const char* typed, const char* words, const char* shown) {
        QTest::newRow(typed) << QString::fromLatin1(typed) << QString::fromUtf8(words) << QString::fromLatin1(shown);
    };
    row("5999,99", "Cinco Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos.", "5.999,99");
    row("123456,78", "Cento e Vinte e Três Mil, e Quatrocentos e Cinqüenta e Seis Reais, e Setenta e Oito Centavos.",
        "123.456,78");
    row("999999,99", "Novecentos e Noventa e Nove Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos.",
        "999.999,99");
    // Words and number share one rounding: they always name the same centavos.
    row("2,675", "Dois Reais, e Sessenta e Oito Centavos.", "2,68");
    // Half a centavo rounds up, which also gives the singular "Um Centavo" with no reais part.
    row("0,005", "Um Centavo.", "0,01");
    // Rounding carries into the thousands: 999,995 becomes 1.000,00, and the words must follow the
    // rounded number.
    row("999,995", "Um Mil Reais.", "1.000,00");
    // Surrounding blanks, a plus sign and an exponent are accepted; 1e3 is 1000.
    row(" +1e3 ", "Um Mil Reais.", "1.000,00");
    row("1.000,50", "Um Mil Reais, e Cinqüenta Centavos.", "1.000,50");
}

void AutomationTest::valueIsSpelledAndReshown()
{
    if (!BrazilianSettings())
        QSKIP("value texts are written for Brazilian settings");
    QFETCH(QString, typed);
    QFETCH(QString, words);
    QFETCH(QString, shown);
    // Created before the keys are pressed, so that a box opened by the exit handler would be
    // recorded.
    ModalWatcher watcher;
    TypeValue(typed);
    Press(Qt::Key_Return);
    QCOMPARE(form_->Memo1->Text(), words);
    QCOMPARE(form_->LabeledEdit2->Text(), shown);
    QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit3);
    QVERIFY(watcher.Boxes().empty());
}

// Leaving the field again on the value it shows changes nothing.
void AutomationTest::reshownValueIsAcceptedAgain()
{
    if (!BrazilianSettings())
        QSKIP("value texts are written for Brazilian settings");
    ModalWatcher watcher;
    TypeValue("5999,99");
    Press(Qt::Key_Return);
    // Esc goes back from LabeledEdit3 to the value field, which now holds "5.999,99". The next
    // Enter makes the handler read its own output, thousands dot included.
    Press(Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit2);
    Press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit3);
    QCOMPARE(form_->Memo1->Text(), Words5999);
    QCOMPARE(form_->LabeledEdit2->Text(), QStringLiteral("5.999,99"));
    QVERIFY(watcher.Boxes().empty());
}

void AutomationTest::outOfRangeValue_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    const auto row = [](const char* typed, const char* shown) {
        QTest::newRow(typed) << QString::fromLatin1(typed) << QString::fromLatin1(shown);
    };
    // Two rows lie plainly outside the range. 999999,995 is below a million but is shown as
    // 1.000.000,00 after rounding. -0,001 is still refused as negative although it is shown as
    // 0,00, without a sign; a typed 0 opens no box.
    row("1000000", "1.000.000,00");
    row("-5", "-5,00");
    row("999999,995", "1.000.000,00");
    row("-0,001", "0,00");
}

void AutomationTest::outOfRangeValue()
{
    if (!BrazilianSettings())
        QSKIP("value texts are written for Brazilian settings");
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // Some earlier text is needed to see that the handler empties the words.
    form_->Memo1->SetText(Before);
    ModalWatcher watcher;
    TypeValue(typed);
    Press(Qt::Key_Return);

    QCOMPARE(watcher.Boxes().size(), std::size_t(1));
    const ModalWatcher::Box& box = watcher.Boxes().front();
    QCOMPARE(box.objectName, QStringLiteral("MessageBox"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.title, TApplication::Instance()->Title());
    QCOMPARE(box.text, OutOfRangeMessage);
    // An out-of-range number still counts as a number: the words are emptied and the field is
    // reformatted. Text that is no number leaves both as they were, see refusedValue.
    QCOMPARE(form_->Memo1->Text(), QString());
    QCOMPARE(form_->LabeledEdit2->Text(), shown);
    // The focus may settle only after the closed box's events are processed, so this check
    // retries.
    QTRY_COMPARE(QApplication::focusWidget(), form_->LabeledEdit3);
}

void AutomationTest::zeroEmptiesTheWords()
{
    if (!BrazilianSettings())
        QSKIP("value texts are written for Brazilian settings");
    // Zero is within the range, so no box opens, but it has no words: the earlier text must go.
    form_->Memo1->SetText(Before);
    ModalWatcher watcher;
    TypeValue("0");
    Press(Qt::Key_Return);
    QCOMPARE(form_->Memo1->Text(), QString());
    QCOMPARE(form_->LabeledEdit2->Text(), QStringLiteral("0,00"));
    QVERIFY(watcher.Boxes().empty());
}

void AutomationTest::refusedValue_data()
{
    QTest::addColumn<QString>("text");

    // With Brazilian settings the dot separates thousands, so 5999.99 and 1.5 are refused rather
    // than read as decimals. The markup and the directives must appear in the box literally.
    QTest::newRow("empty") << "";
    QTest::newRow("wrong decimal separator") << "5999.99";
    QTest::newRow("thousands separator not as shown") << "1.5";
    QTest::newRow("markup") << "<b>1</b>";
    QTest::newRow("format directives") << "%s%n%1";
    QTest::newRow("100 000 digits") << QString(100000, '9');
    // 1048576 / 11 gives 95325 repeats of 11 characters, 1048575 in all.
    QTest::newRow("1 MiB of words") << QStringLiteral("Abcdefghij ").repeated(1024 * 1024 / 11);
    QTest::newRow("control characters") << QStringLiteral("1") + QChar(0x01) + QChar(0x07) + QChar(0x1B) + "2\t";
    QTest::newRow("emoji") << QString::fromUtf8("💰5");
}

// The error box once, with the text as the field holds it, and nothing else
// changed; the focus still goes where the user sent it.
void AutomationTest::refusedValue()
{
    if (!BrazilianSettings())
        QSKIP("value texts are written for Brazilian settings");
    QFETCH(QString, text);
    form_->Memo1->SetText(Before);
    PasteValue(text);
    const QString held = form_->LabeledEdit2->Text();
    QCOMPARE(held, text); // no length limit

    ModalWatcher watcher;
    Press(Qt::Key_Return);
    QCOMPARE(watcher.Boxes().size(), std::size_t(1));
    const ModalWatcher::Box& box = watcher.Boxes().front();
    QCOMPARE(box.objectName, QStringLiteral("ErrorBox"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, TApplication::Instance()->Title());
    QCOMPARE(box.textFormat, Qt::PlainText);
    // Joined with + rather than arg(), so that a "%1" in the held text stays as it is.
    const QString message = "'" + held + "' is not a valid floating point value.";
    if (message.size() <= Dialogs::MaxShownLength) {
        QCOMPARE(box.text, message);
    } else {
        // Too long to read: its beginning and its end, around an ellipsis.
        QVERIFY(box.text.size() <= Dialogs::MaxShownLength + 3);
        QVERIFY(box.text.contains(QStringLiteral(" … ")));
        // The ellipsis with its two spaces is 3 characters long, hence the 3 in the length limit
        // and in mid(). What stands before it must begin the full message, and what follows must
        // end it.
        const qsizetype cut = box.text.indexOf(QStringLiteral(" … "));
        QVERIFY(cut > 100);
        QVERIFY(message.startsWith(box.text.left(cut)));
        QVERIFY(message.endsWith(box.text.mid(cut + 3)));
        QVERIFY(box.text.endsWith(QStringLiteral("' is not a valid floating point value.")));
    }
    QCOMPARE(form_->LabeledEdit2->Text(), held);
    QCOMPARE(form_->Memo1->Text(), Before);
    QTRY_COMPARE(QApplication::focusWidget(), form_->LabeledEdit3);
}

void AutomationTest::everyFocusMoveIsAnExit_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("target");

    const auto row = [](const char* move, const char* target) {
        QTest::newRow(move) << QString::fromLatin1(move) << QString::fromLatin1(target);
    };
    // The target is the object name of the field that should have the focus afterwards. The click
    // jumps to a field outside the Enter and Tab order.
    row("Enter", "LabeledEdit3");
    row("Esc", "LabeledEdit1");
    row("Tab", "LabeledEdit3");
    row("Shift+Tab", "LabeledEdit1");
    row("click", "LabeledEdit8");
}

void AutomationTest::everyFocusMoveIsAnExit()
{
    if (!BrazilianSettings())
        QSKIP("value texts are written for Brazilian settings");
    QFETCH(QString, move);
    QFETCH(QString, target);
    TypeValue("12,5");
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so that is what is sent.
    if (move == "Enter")
        Press(Qt::Key_Return);
    else if (move == "Esc")
        Press(Qt::Key_Escape);
    else if (move == "Tab")
        Press(Qt::Key_Tab);
    else if (move == "Shift+Tab")
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::mouseClick(form_->LabeledEdit8, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget()->objectName(), target);
    QCOMPARE(form_->Memo1->Text(), QString::fromUtf8("Doze Reais, e Cinqüenta Centavos."));
    // The added zero shows that the handler ran: 12,5 was typed.
    QCOMPARE(form_->LabeledEdit2->Text(), QStringLiteral("12,50"));
}

// Another window taking the activation is no exit, nor is coming back.
void AutomationTest::losingActivationIsNoExit()
{
    if (!BrazilianSettings())
        QSKIP("value texts are written for Brazilian settings");
    form_->Memo1->SetText(Before);
    TypeValue("12,5");
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    // Waits until the other window really is active; otherwise the value field might never have
    // lost the activation.
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit2);
    // Still "12,5" and not "12,50", so the handler has not run.
    QCOMPARE(form_->LabeledEdit2->Text(), QStringLiteral("12,5"));
    QCOMPARE(form_->Memo1->Text(), Before);

    // A real exit afterwards does reformat the value, so the unchanged text above was not due to a
    // handler that no longer works.
    Press(Qt::Key_Tab);
    QCOMPARE(form_->LabeledEdit2->Text(), QStringLiteral("12,50"));
}

// The button takes no focus: a field being typed in is not left, so its
// handler does not run and the text is printed as typed.
void AutomationTest::printButtonRunsNoExit()
{
    if (!BrazilianSettings())
        QSKIP("value texts are written for Brazilian settings");
    form_->Memo1->SetText(Before);
    form_->LabeledEdit6->SetText(Before);
    bool previewShown = false;
    QTimer closer;
    // The preview has to be closed while the click is still being handled, so a timer looks every
    // 10 ms for a visible top-level window other than the form, notes it and closes it.
    connect(&closer, &QTimer::timeout, this, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != form_ && window->isVisible()) {
                previewShown = true;
                window->close();
            }
        }
    });
    closer.start(10);
    ModalWatcher watcher;

    TypeValue("5999,99");
    QTest::mouseClick(form_->SpeedButton1, Qt::LeftButton);
    QVERIFY(previewShown);
    // Asks the form for its own focus widget, which is known even if the form is not active again
    // yet after the preview.
    QCOMPARE(form_->focusWidget(), form_->LabeledEdit2);
    QCOMPARE(form_->LabeledEdit2->Text(), QStringLiteral("5999,99"));
    QCOMPARE(form_->Memo1->Text(), Before);

    // This click does leave the value field, and its handler accepts 5999,99 without a box. The
    // second half then repeats the check for the city field, whose handler would read the clock
    // and overwrite LabeledEdit6.
    QTest::mouseClick(form_->LabeledEdit5, Qt::LeftButton);
    QTest::keyClicks(form_->LabeledEdit5, QStringLiteral("Curitiba"));
    // Reset so that the second click has to show a preview of its own.
    previewShown = false;
    QTest::mouseClick(form_->SpeedButton1, Qt::LeftButton);
    QVERIFY(previewShown);
    QCOMPARE(form_->focusWidget(), form_->LabeledEdit5);
    QCOMPARE(form_->LabeledEdit6->Text(), Before);
    QCOMPARE(clockReads_, 0);
    QVERIFY(watcher.Boxes().empty());
}

// Every exit overwrites the date field, typed or written before, with the
// date read once from the clock.
void AutomationTest::cityExitWritesTheDate()
{
    const QString locale = QLocale::system().name();
    // Only the month name follows the settings; the "de" and the two-digit day are the same in
    // both.
    const QString june = locale == "pt_BR" ? "05 de junho de 2004" : "05 de June de 2004";
    const QString december = locale == "pt_BR" ? "31 de dezembro de 2026" : "31 de December de 2026";

    QTest::mouseClick(form_->LabeledEdit6, Qt::LeftButton);
    QTest::keyClicks(form_->LabeledEdit6, "1 de janeiro de 1999");
    QTest::mouseClick(form_->LabeledEdit5, Qt::LeftButton);
    QTest::keyClicks(form_->LabeledEdit5, QStringLiteral("Curitiba"));
    // Leaving the date field and typing a city read no clock; only leaving the city field does.
    QCOMPARE(clockReads_, 0);
    Press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit6);
    QCOMPARE(form_->LabeledEdit6->Text(), june);
    QCOMPARE(clockReads_, 1);

    // A new date between two exits shows that the handler asks again and replaces the date it
    // wrote itself.
    today_ = QDate(2026, 12, 31);
    Press(Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), form_->LabeledEdit5);
    Press(Qt::Key_Return);
    QCOMPARE(form_->LabeledEdit6->Text(), december);
    QCOMPARE(form_->LabeledEdit5->Text(), QStringLiteral("Curitiba"));
    QCOMPARE(clockReads_, 2);
}

int main(int argc, char** argv)
{
    // QLocale::system() reads the environment once: the settings must be in
    // place before the application exists.
    const QByteArray locale =
        qEnvironmentVariableIsSet("RECIBO_TEST_LOCALE") ? qgetenv("RECIBO_TEST_LOCALE") : QByteArray("pt_BR.UTF-8");
    // LC_ALL takes precedence over LANG and the other LC_ variables, so the user's own settings do
    // not reach the tests.
    qputenv("LC_ALL", locale);
    TApplication app(argc, argv);
    AutomationTest test;
    // qExec returns the number of failed tests, so the process ends with 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_automation.moc"
