// Pasting 1 MiB of text into each field of the window and leaving it: every
// key event from the key to the end of the next paint of the field (or of
// the error box the value field opens), on a real TForm1. Prints the median
// over the runs of each event, then the worst of those medians, in ms.
#include "bench/AfterPaint.h"
#include "bench/BareFields.h"
#include "entry/Unit1.h"
#include "toolkit/Application.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One paragraph of ordinary words, 1 MiB in UTF-8, with no line break.
QString BigText()
{
    const QString sentence = QStringLiteral("Recebi de José da Silva a importância referente ao aluguel de março. ");
    const qsizetype sentenceBytes = sentence.toUtf8().size();
    constexpr qsizetype Bytes = qsizetype{1} << 20;
    QString text;
    qsizetype bytes = 0;
    for (; bytes + sentenceBytes <= Bytes; bytes += sentenceBytes)
        text += sentence;
    return text + QString(Bytes - bytes, QLatin1Char('x'));
}

// Milliseconds from the key to the end of the first paint of `field`, or of
// the message box the key opens when `box` is set (the box is then closed as
// the user would close it).
double TimeKey(QWidget* field, int key, Qt::KeyboardModifiers modifiers, bool box)
{
    QElapsedTimer clock;
    double elapsed = -1;
    QEventLoop loop;
    AfterPaint painted(
        [field, box](QObject* object) {
            if (box)
                return qobject_cast<QMessageBox*>(object) != nullptr;
            return object == field || field->isAncestorOf(static_cast<QWidget*>(object));
        },
        [&](QWidget* widget) {
            if (elapsed < 0)
                elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (auto* shown = qobject_cast<QMessageBox*>(widget))
                shown->done(QMessageBox::Ok);
            loop.quit();
        });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    clock.start();
    QTest::keyClick(field->focusWidget() ? field->focusWidget() : field, static_cast<Qt::Key>(key), modifiers);
    if (elapsed < 0) {
        timeout.start(10'000);
        loop.exec();
    }
    if (elapsed < 0) {
        std::fputs(box ? "bigtext_bench: leaving the value field showed no error box\n"
                       : "bigtext_bench: a key event led to no paint\n",
                   stderr);
        std::exit(1);
    }
    return elapsed;
}

struct Step
{
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
};

// Paste, move about, type, delete, and leave with Tab.
const std::vector<Step> Steps{
    {"paste", Qt::Key_V, Qt::ControlModifier}, {"end", Qt::Key_End, Qt::NoModifier},
    {"type", Qt::Key_A, Qt::NoModifier},       {"backspace", Qt::Key_Backspace, Qt::NoModifier},
    {"home", Qt::Key_Home, Qt::NoModifier},    {"leave", Qt::Key_Tab, Qt::NoModifier}};

// Qt's own floor: a bare QLineEdit and QPlainTextEdit of the window's sizes
// and font, with nothing of ours, through the same steps. Prints their
// slowest step in ms.
void RunFloor(const QString& big, int runs)
{
    std::map<std::string, std::vector<double>> times;
    for (int run = 0; run < runs; ++run) {
        BareFields bare(&TForm1::LabeledEdit9, &TForm1::Memo2);
        QLineEdit* line = bare.line;
        QPlainTextEdit* memo = bare.memo;
        bare.window.show();
        QTest::qWait(20);
        for (QWidget* field : {static_cast<QWidget*>(line), static_cast<QWidget*>(memo)}) {
            QGuiApplication::clipboard()->setText(big);
            field->setFocus();
            QTest::qWait(5);
            for (const Step& step : Steps)
                times[field->objectName().toStdString() + " " + step.name].push_back(
                    TimeKey(field, step.key, step.modifiers, false));
        }
    }
    double worst = 0;
    for (const auto& [name, values] : times) {
        const double median = Median(values);
        std::printf("bigtext_floor_event %s %.3f\n", name.c_str(), median);
        worst = std::max(worst, median);
    }
    std::printf("bigtext_floor_worst_ms %.3f\n", worst);
}

} // namespace

int main(int argc, char** argv)
{
    // Brazilian regional settings, as the user's.
    qputenv("LC_ALL", "pt_BR.UTF-8");
    TApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString big = BigText();

    std::map<std::string, std::vector<double>> times; // "field key" -> one time a run
    std::vector<std::string> order;
    for (int run = 0; run < runs; ++run) {
        TForm1 form;
        form.show();
        QTest::qWait(20);
        std::vector<QWidget*> fields;
        for (QWidget* field : {static_cast<QWidget*>(form.LabeledEdit1), static_cast<QWidget*>(form.LabeledEdit2),
                               static_cast<QWidget*>(form.LabeledEdit3), static_cast<QWidget*>(form.LabeledEdit4),
                               static_cast<QWidget*>(form.Memo1), static_cast<QWidget*>(form.Memo2),
                               static_cast<QWidget*>(form.LabeledEdit5), static_cast<QWidget*>(form.LabeledEdit6),
                               static_cast<QWidget*>(form.LabeledEdit7), static_cast<QWidget*>(form.LabeledEdit8),
                               static_cast<QWidget*>(form.LabeledEdit9)})
            fields.push_back(field);
        for (QWidget* field : fields) {
            if (qEnvironmentVariableIsSet("BIGTEXT_ONLY") &&
                field->objectName() != qEnvironmentVariable("BIGTEXT_ONLY"))
                continue;
            QGuiApplication::clipboard()->setText(big);
            field->setFocus();
            QTest::qWait(5);
            for (const Step& step : Steps) {
                const std::string name = field->objectName().toStdString() + " " + step.name;
                if (run == 0)
                    order.push_back(name);
                // Leaving the value field with a text that is no number shows
                // the error box.
                const bool box = field == form.LabeledEdit2 && step.key == Qt::Key_Tab;
                times[name].push_back(TimeKey(field, step.key, step.modifiers, box));
            }
        }
    }

    double worst = 0;
    std::string worstName;
    for (const std::string& name : order) {
        const double median = Median(times[name]);
        std::printf("bigtext_event %s %.3f\n", name.c_str(), median);
        if (median > worst) {
            worst = median;
            worstName = name;
        }
    }
    std::printf("bigtext_worst_ms %.3f\n", worst);
    std::printf("bigtext_worst_event %s\n", worstName.c_str());
    if (!qEnvironmentVariableIsSet("BIGTEXT_ONLY"))
        RunFloor(big, runs);
    return 0;
}
