// Tests that `recibo --help` and the manual page recibo(1) say the same things.
#include <QtTest>

#include <QCommandLineParser>
#include <QProcess>
#include <QRegularExpression>

// `recibo --help` and the manual page recibo(1) say the same things: every
// option the parser lists is in the page, and every option the page describes
// is one the parser knows.
class ManualPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void helpOptionsAreReadFromTheParsersHelp_data();
    void helpOptionsAreReadFromTheParsersHelp();

    void everyHelpOptionIsInThePage();
    void everyOptionThePageDescribesIsInTheHelp();

private:
    QString page; // the page's text, roff escapes removed
    QStringList pageOptions;
    QString help;
};

namespace {

// The long options of a QCommandLineParser help text: the names at the start
// of each option line ("  -v, --version   ..."), not those that descriptions
// merely mention. The help may be translated, so no heading is relied on.
QStringList HelpOptions(const QString& helpText)
{
    static const QRegularExpression optionLine(QStringLiteral("^  (-\\S.*?)(?: {2,}|$)"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression longName(QStringLiteral("(?:^|, )(--[\\w-]+)"));
    QStringList options;
    for (auto line = optionLine.globalMatch(helpText); line.hasNext();) {
        const QString names = line.next().captured(1);
        for (auto name = longName.globalMatch(names); name.hasNext();)
            options << name.next().captured(1);
    }
    return options;
}

// Roff as scdoc writes it, turned into the words a reader sees.
QString PlainText(QString roff)
{
    roff.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    roff.remove(QStringLiteral("\\&"));
    roff.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    return roff;
}

// The options the page's OPÇÕES section describes: each term line, the one
// just before its indented description (".RS").
QStringList PageOptions(const QString& text)
{
    const qsizetype start = text.indexOf(QStringLiteral("\n.SH OPÇÕES\n"));
    if (start < 0)
        return {};
    qsizetype end = text.indexOf(QStringLiteral("\n.SH "), start + 1);
    const QStringList lines = text.mid(start, end < 0 ? -1 : end - start).split(QLatin1Char('\n'));
    static const QRegularExpression longName(QStringLiteral("(?:^|, )(--[\\w-]+)"));
    QStringList options;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i + 1].startsWith(QStringLiteral(".RS")))
            continue;
        for (auto name = longName.globalMatch(lines[i]); name.hasNext();)
            options << name.next().captured(1);
    }
    return options;
}

bool Mentions(const QString& text, const QString& option)
{
    const QRegularExpression word(QStringLiteral("(?<![\\w-])") + QRegularExpression::escape(option) +
                                  QStringLiteral("(?![\\w-])"));
    return word.match(text).hasMatch();
}

} // namespace

void ManualPageTest::initTestCase()
{
    QFile file(QStringLiteral(RECIBO_MANPAGE));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName() + QStringLiteral(": ") + file.errorString()));
    page = PlainText(QString::fromUtf8(file.readAll()));
    pageOptions = PageOptions(page);
    QVERIFY2(pageOptions.contains(QStringLiteral("--help")), "the page's OPÇÕES section lists no --help");

    if (!RECIBO_HAS_COMMAND_LINE)
        return; // nothing to compare yet; the two comparisons say so
    QProcess recibo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    recibo.setProcessEnvironment(environment);
    recibo.setStandardInputFile(QProcess::nullDevice());
    recibo.start(QStringLiteral(RECIBO_EXECUTABLE), {QStringLiteral("--help")});
    QVERIFY2(recibo.waitForStarted(), qPrintable(recibo.errorString()));
    // A generous bound on a loaded machine, not a speed goal: a --help that
    // opens the window instead would wait for ever.
    if (!recibo.waitForFinished(60000)) {
        recibo.kill();
        recibo.waitForFinished();
        QFAIL("recibo --help did not end: it started the window");
    }
    QCOMPARE(recibo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(recibo.exitCode(), 0);
    help = QString::fromUtf8(recibo.readAllStandardOutput());
}

// The help texts come from a real parser, so the reading follows Qt's layout:
// value names, aliases, long names that push the description to a new
// column, descriptions that wrap or mention other options.
void ManualPageTest::helpOptionsAreReadFromTheParsersHelp_data()
{
    QTest::addColumn<QList<QCommandLineOption>>("defined");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("help and version only") << QList<QCommandLineOption>{} << QStringList{};
    QTest::newRow("value names and aliases")
        << QList<QCommandLineOption>{
               {{"b", "batch"}, "Imprime os recibos do arquivo CSV.", "ENTRADA.csv"},
               {"output", "Grava um PDF.", "SAIDA.pdf"},
               {"no-register", "Não registra no livro; exige --output."},
           }
        << QStringList{"--batch", "--output", "--no-register"};
    QTest::newRow("long names and wrapped descriptions")
        << QList<QCommandLineOption>{
               {"a-very-long-option-name-that-pushes-the-column",
                QString(40, QLatin1Char('x')) + " --not-an-option " + QString(200, QLatin1Char('y')), "VALUE"},
               {"c", "A short option alone has no long name."},
           }
        << QStringList{"--a-very-long-option-name-that-pushes-the-column"};
}

void ManualPageTest::helpOptionsAreReadFromTheParsersHelp()
{
    QFETCH(QList<QCommandLineOption>, defined);
    QFETCH(QStringList, expected);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Preenche e imprime recibos; veja --batch."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(defined);
    parser.addPositionalArgument(QStringLiteral("ARQUIVO.recibo"), QStringLiteral("Abre --este recibo."));

    const QStringList standard{"--help", "--help-all", "--version"};
    QCOMPARE(HelpOptions(parser.helpText()), standard + expected);
}

void ManualPageTest::everyHelpOptionIsInThePage()
{
    if (!RECIBO_HAS_COMMAND_LINE)
        QSKIP("recibo has no command-line parser yet");
    const QStringList options = HelpOptions(help);
    QVERIFY2(options.contains(QStringLiteral("--help")), qPrintable(QStringLiteral("no options read from:\n") + help));
    QStringList missing;
    for (const QString& option : options)
        if (!Mentions(page, option))
            missing << option;
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in recibo(1): ") + missing.join(QStringLiteral(", "))));
}

void ManualPageTest::everyOptionThePageDescribesIsInTheHelp()
{
    if (!RECIBO_HAS_COMMAND_LINE)
        QSKIP("recibo has no command-line parser yet");
    const QStringList options = HelpOptions(help);
    QStringList unknown;
    for (const QString& option : std::as_const(pageOptions))
        if (!options.contains(option))
            unknown << option;
    QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("in recibo(1) but not in recibo --help: ") +
                                           unknown.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(ManualPageTest)
#include "tst_manualpage.moc"
