// The examples of the README and of the manual page, run as they are
// written there: read from the documents themselves, so that the documents
// stay what users copy from, and their example files written as shown.

#include "tests/report/PdfText.h"
#include "tests/report/cups/CupsScheduler.h"
#include "tests/support/ExampleCommand.h"
#include "tests/support/HeadlessEnvironment.h"
#include "tests/support/OnWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A command of a document, and what the document shows it print (nothing
// shown: only that it succeeds quietly).
struct Example
{
    QString command;
    QStringList output;
    bool outputShown = false;
};

// What a document holds to run: the files it shows and its commands in order.
struct Examples
{
    QMap<QString, QString> files;
    QList<Example> commands;
};

QStringList LinesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

QString Joined(QStringList lines)
{
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines.join(u'\n') + u'\n';
}

// Markdown: code blocks are indented by four spaces after a blank line. A
// block after a paragraph ending in "`NAME`:" starts with that file; lines
// beginning "$ " are commands, and the lines after one its output.
Examples FromReadme(const QString& path)
{
    const QStringList lines = LinesOf(path);
    Examples examples;
    const QRegularExpression named(QStringLiteral("`([^`]+)`:$"));
    for (qsizetype at = 0; at < lines.size(); ++at) {
        if (!lines[at].startsWith(QStringLiteral("    ")) || (at > 0 && !lines[at - 1].trimmed().isEmpty()))
            continue;
        const QString before = at > 1 ? lines[at - 2].trimmed() : QString();
        QStringList block;
        for (; at < lines.size() && (lines[at].startsWith(QStringLiteral("    ")) || lines[at].trimmed().isEmpty());
             ++at)
            block << lines[at].mid(4);
        QStringList file;
        qsizetype line = 0;
        for (; line < block.size() && !block[line].startsWith(QStringLiteral("$ ")); ++line)
            file << block[line];
        if (const QRegularExpressionMatch match = named.match(before); match.hasMatch())
            examples.files.insert(match.captured(1), Joined(file));
        for (; line < block.size(); ++line) {
            if (block[line].startsWith(QStringLiteral("$ ")))
                examples.commands.append({block[line].mid(2), {}, true});
            else if (!block[line].trimmed().isEmpty())
                examples.commands.last().output << block[line];
        }
    }
    return examples;
}

// scdoc: code blocks between ``` fences. A block after a line ending in
// "*NAME*:" is that file; any other holds commands, one a line.
Examples FromManualPage(const QString& path)
{
    const QStringList lines = LinesOf(path);
    Examples examples;
    const QRegularExpression named(QStringLiteral("\\*([^*]+)\\*:$"));
    QString before;
    for (qsizetype at = 0; at < lines.size(); ++at) {
        if (lines[at].trimmed() != QStringLiteral("```")) {
            if (!lines[at].trimmed().isEmpty())
                before = lines[at].trimmed();
            continue;
        }
        QStringList block;
        for (++at; at < lines.size() && lines[at].trimmed() != QStringLiteral("```"); ++at)
            block << lines[at];
        if (const QRegularExpressionMatch match = named.match(before); match.hasMatch()) {
            examples.files.insert(match.captured(1), Joined(block));
        } else {
            for (const QString& command : block)
                if (!command.trimmed().isEmpty())
                    examples.commands.append({command.trimmed(), {}, false});
        }
        before.clear();
    }
    return examples;
}

} // namespace

class DocExamplesTest : public QObject
{
    Q_OBJECT

private slots:
    // The README's examples, then the manual page's, in one folder and on
    // one book, as a new user who tries both runs them: neither takes a
    // number the other gave.
    void everyExampleRunsAsWrittenIntoOneBook()
    {
        const QStringList documents{QStringLiteral(RECIBO_SOURCE_DIR "/README.md"),
                                    QStringLiteral(RECIBO_SOURCE_DIR "/doc/recibo.1.scd")};
        QList<Example> commands;
        QMap<QString, QString> files;
        for (const QString& document : documents) {
            const Examples examples =
                document.endsWith(QStringLiteral(".md")) ? FromReadme(document) : FromManualPage(document);
            qsizetype before = commands.size();
            for (const Example& example : examples.commands)
                if (example.command.startsWith(QStringLiteral("recibo ")))
                    commands << example;
            QVERIFY2(commands.size() > before, qPrintable(document));
            QVERIFY(!examples.files.isEmpty());
            for (auto file = examples.files.cbegin(); file != examples.files.cend(); ++file) {
                QVERIFY2(!files.contains(file.key()) || files.value(file.key()) == file.value(),
                         qPrintable(file.key() + QStringLiteral(": two documents show two files of this name")));
                files.insert(file.key(), file.value());
            }
        }

        // A folder, a book and a default printer of the examples' own.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            QFile written(dir.filePath(file.key()));
            QVERIFY(written.open(QIODevice::WriteOnly));
            written.write(file.value().toUtf8());
        }
        CupsScheduler scheduler;
        const QString noSpooler = scheduler.Start();
        if (noSpooler.isEmpty()) {
            QVERIFY(scheduler.AddPdfQueue(QStringLiteral("Recibos")));
            QVERIFY(scheduler.Run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("Recibos")}));
        }

        QProcessEnvironment environment = HeadlessEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("dados")));
        int printed = 0;
        for (const Example& example : commands) {
            if (example.command.contains(QStringLiteral("--printer")) && !noSpooler.isEmpty()) {
                qWarning("not run, no spooler of our own (%s): %s", qPrintable(noSpooler), qPrintable(example.command));
                continue;
            }
            QProcess shell;
            shell.setProcessEnvironment(environment);
            shell.setWorkingDirectory(dir.path());
            StartExample(shell, example.command, QStringLiteral(RECIBO_PROGRAM));
            QVERIFY2(shell.waitForFinished(60000) && shell.exitStatus() == QProcess::NormalExit,
                     qPrintable(example.command + QStringLiteral(": ") + shell.errorString()));
            const QString out = ConsoleText(shell.readAllStandardOutput());
            const QString err = ConsoleText(shell.readAllStandardError());
            QVERIFY2(shell.exitCode() == 0 && err.isEmpty(),
                     qPrintable(example.command + QStringLiteral(" gave ") + QString::number(shell.exitCode()) +
                                QStringLiteral(":\n") + err));
            if (example.outputShown)
                QCOMPARE(out, example.output.isEmpty() ? QString() : example.output.join(u'\n') + u'\n');
            if (example.command.contains(QStringLiteral("--printer")))
                ++printed;
        }
        // What went to the printer came out of it.
        if (printed > 0)
            QTRY_VERIFY_WITH_TIMEOUT(ReadPdf(scheduler.OutputOf(QStringLiteral("Recibos"))).pages > 0, 30000);
    }
};

QTEST_GUILESS_MAIN(DocExamplesTest)

#include "tst_docexamples.moc"
