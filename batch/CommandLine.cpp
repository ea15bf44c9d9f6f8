// The program's command line read: which mode, with which options, and the exit statuses of the modes.
#include "batch/CommandLine.h"

#include "platform/SystemWords.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace Batch {

namespace {

// Turns argv into one Options value, or into one with Mode::Usage whose message says what is
// wrong. ParseCommandLine lets Qt's parser split the arguments, answers help and version, checks
// the book options, and then tries import, export, batch and window in that order, returning at
// the first that applies. Those branches refuse options that do not belong to them instead of
// ignoring them. Nothing is printed here: the caller acts on the mode and message. Usage starts
// from a fresh Options, so a refusal carries nothing parsed before it.
Options Usage(const QString& program, const QString& what)
{
    Options options;
    options.mode = Mode::Usage;
    options.message = program + QStringLiteral(": ") + what + u'\n' + QStringLiteral("Use \"") + program +
                      QStringLiteral(" --help\" para ver as opções.\n");
    return options;
}

} // namespace

// Keeps what follows the last slash: "/usr/bin/recibo" gives "recibo", and on Windows
// "C:\Apps\Recibo.EXE" gives "Recibo", as the suffix is matched in any case. With no argv[0], or a
// path ending in a slash, the name falls back to "recibo".
QString ProgramName(int argc, char** argv)
{
    const QString path = argc > 0 ? QDir::fromNativeSeparators(QString::fromLocal8Bit(argv[0])) : QString();
    QString name = path.section(u'/', -1);
    // As Windows users type it: "recibo", not "recibo.exe".
    if (const QString suffix = QStringLiteral(".exe");
        QDir::separator() == u'\\' && name.endsWith(suffix, Qt::CaseInsensitive))
        name.chop(suffix.size());
    return name.isEmpty() ? QStringLiteral("recibo") : name;
}

// Must run while no other Qt application object exists, since it makes one of its own; the caller
// can make the real one after it returns.
Options ParseCommandLine(int argc, char** argv)
{
    const QString program = ProgramName(argc, argv);
    // Qt's own words of the parser's errors, in the program's language; the
    // application object lives only while the arguments are read.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(program);
    QCoreApplication::setApplicationVersion(QStringLiteral(RECIBO_VERSION));
    // Declared after the application, so it is destroyed first. If the catalogue does not load,
    // parsing goes on with Qt's untranslated words.
    QTranslator qtWords;
    if (qtWords.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtWords);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Preenche e imprime recibos de pagamento. Sem opções, abre a janela do recibo."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra esta ajuda e termina."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Mostra a versão do programa e termina."));
    const QCommandLineOption batch(QStringLiteral("batch"),
                                   QStringLiteral("Emite um recibo por linha da planilha ENTRADA.csv, sem janela "
                                                  "(\"-\" lê a entrada padrão)."),
                                   QStringLiteral("ENTRADA.csv"));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("Com --batch: grava os recibos num só PDF."),
                                    QStringLiteral("SAIDA.pdf"));
    const QCommandLineOption printer(QStringLiteral("printer"),
                                     QStringLiteral("Com --batch: envia os recibos à impressora (") +
                                         Platform::PrinterQueueWords() +
                                         QStringLiteral("); \"\" é a impressora padrão."),
                                     QStringLiteral("NOME"));
    const QCommandLineOption copies(QStringLiteral("copies"),
                                    QStringLiteral("Com --batch: 1 recibo por folha A4 (o padrão) ou 2 vias por "
                                                   "folha."),
                                    QStringLiteral("1|2"));
    const QCommandLineOption book(QStringLiteral("register"),
                                  QStringLiteral("Usa este livro de recibos, em vez do padrão: um arquivo, ou um "
                                                 "banco num servidor PostgreSQL "
                                                 "(postgresql://usuário@servidor:porta/banco). A senha vem de "
                                                 "PGPASSWORD ou de ") +
                                      Platform::PasswordFileWords() + QStringLiteral(", nunca do endereço."),
                                  QStringLiteral("ARQUIVO|URI"));
    const QCommandLineOption noRegister(QStringLiteral("no-register"),
                                        QStringLiteral("Com --batch: imprime sem numerar pelo livro nem registrar "
                                                       "no livro."));
    const QCommandLineOption newBook(QStringLiteral("new-book"),
                                     QStringLiteral("Com --register: começa um livro novo no ARQUIVO, que ainda não "
                                                    "existe."));
    const QCommandLineOption acceptWarnings(QStringLiteral("accept-warnings"),
                                            QStringLiteral("Com --batch: imprime apesar dos avisos (texto cortado, "
                                                           "CPF/CNPJ inválido, data que não é data), que vão para a "
                                                           "saída de erro."));
    const QCommandLineOption exportCsv(QStringLiteral("export"),
                                       QStringLiteral("Grava o livro de recibos inteiro em CSV e termina."),
                                       QStringLiteral("RECIBOS.csv"));
    const QCommandLineOption importBook(QStringLiteral("import-book"),
                                        QStringLiteral("Com --register postgresql://...: copia para o servidor os "
                                                       "recibos do livro em ARQUIVO (que só é lido) e termina."),
                                        QStringLiteral("ARQUIVO"));
    // An option built above but missing from this list would be refused as unknown when typed.
    parser.addOptions({help, version, batch, output, printer, copies, book, newBook, noRegister, acceptWarnings,
                       exportCsv, importBook});
    // This only describes the argument in the help text; the parser sets no limit on how many
    // come, so they are counted below.
    parser.addPositionalArgument(QStringLiteral("ARQUIVO.recibo"),
                                 QStringLiteral("Um recibo preparado, aberto na visualização de impressão."),
                                 QStringLiteral("[ARQUIVO.recibo]"));

    // parse reports a fault by its result, where process would print it and end the program.
    // Unknown options and missing values are caught here, even beside --help.
    if (!parser.parse(QCoreApplication::arguments()))
        return Usage(program, parser.errorText());

    Options options;
    // Help comes before the checks on combinations, so "--help --copies 5" still shows the help.
    if (parser.isSet(help)) {
        options.mode = Mode::Help;
        options.message = parser.helpText();
        // arg works on this literal alone, not on the parser's help text added before it, and
        // fills each %1 with the program's name.
        options.message += QStringLiteral("\nExemplos:\n"
                                          "  %1 --batch aluguel.csv --output aluguel.pdf\n"
                                          "  %1 --batch - --printer \"\" --copies 2 < aluguel.csv\n"
                                          "  %1 --export recibos.csv\n"
                                          "  %1 --register postgresql://ana@servidor/recibos --import-book "
                                          "recibos.sqlite\n\n"
                                          "Saída: 0 tudo impresso; 1 a planilha tem erros ou avisos (nada impresso); "
                                          "2 linha de comando errada;\n"
                                          "3 falhou a saída, a impressora ou o livro de recibos.\n")
                               .arg(program);
        return options;
    }
    if (parser.isSet(version)) {
        options.mode = Mode::Version;
        options.message = program + u' ' + QStringLiteral(RECIBO_VERSION) + u'\n';
        return options;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return Usage(program, QStringLiteral("só um ARQUIVO.recibo de cada vez"));
    // An empty value, as in --register "", is told apart here, so Parse only gets text. Its
    // EAddressError becomes a usage message and does not leave this function.
    if (parser.isSet(book)) {
        const QString text = parser.value(book);
        if (text.isEmpty())
            return Usage(program, QStringLiteral("--register precisa do nome de um arquivo ou do endereço de um "
                                                 "servidor"));
        try {
            options.book = BookAddress::Parse(text);
        } catch (const EAddressError& error) {
            return Usage(program, QStringLiteral("--register: ") + error.Message());
        }
    }
    // The checks from here to --new-book rely on options.book being settled above. They hold for
    // all the modes below, so the branches do not repeat them.
    options.noRegister = parser.isSet(noRegister);
    if (options.noRegister && options.book)
        return Usage(program, QStringLiteral("--register e --no-register não vão juntos"));
    options.newBook = parser.isSet(newBook);
    // Must come before the IsServer test: without --register, options.book is empty and cannot be
    // dereferenced.
    if (options.newBook && !options.book)
        return Usage(program, QStringLiteral("--new-book precisa de --register ARQUIVO"));
    // A server's book is made on its empty database by whoever opens it first.
    if (options.newBook && options.book->IsServer())
        return Usage(program, QStringLiteral("--new-book só vale para um livro em arquivo"));
    options.acceptWarnings = parser.isSet(acceptWarnings);

    // Options that mean something only with --batch. --new-book is not among them, because the
    // window takes it too, and --no-register is tested beside this flag wherever it matters.
    const bool batchOnly =
        parser.isSet(output) || parser.isSet(printer) || parser.isSet(copies) || options.acceptWarnings;
    // Past this point at most one of --batch and --export is set, so the order of their branches
    // below does not decide between them.
    if (parser.isSet(batch) && parser.isSet(exportCsv))
        return Usage(program, QStringLiteral("--batch e --export não vão juntos"));

    // Stands before the export and batch branches so that --import-book beside either is refused;
    // placed after them, it would be silently dropped.
    if (parser.isSet(importBook)) {
        if (parser.isSet(batch) || parser.isSet(exportCsv) || batchOnly || options.noRegister || options.newBook ||
            !positional.isEmpty())
            return Usage(program, QStringLiteral("--import-book só aceita --register"));
        // A missing --register and one naming a file get the same refusal; the first half of the
        // test guards the dereference in the second.
        if (!options.book || !options.book->IsServer())
            return Usage(program,
                         QStringLiteral("--import-book precisa de --register postgresql://... (o servidor que recebe "
                                        "os recibos)"));
        options.mode = Mode::ImportBook;
        options.importPath = parser.value(importBook);
        if (options.importPath.isEmpty())
            return Usage(program, QStringLiteral("--import-book precisa do nome de um arquivo"));
        return options;
    }

    // --register is optional here: without it options.book stays empty, and the choice of book is
    // left to the caller.
    if (parser.isSet(exportCsv)) {
        if (batchOnly || options.noRegister || options.newBook || !positional.isEmpty())
            return Usage(program, QStringLiteral("--export só aceita --register"));
        options.mode = Mode::Export;
        options.exportPath = parser.value(exportCsv);
        if (options.exportPath.isEmpty())
            return Usage(program, QStringLiteral("--export precisa do nome de um arquivo"));
        return options;
    }

    if (parser.isSet(batch)) {
        if (!positional.isEmpty())
            return Usage(program, QStringLiteral("--batch não abre um ARQUIVO.recibo"));
        options.mode = Mode::Batch;
        options.input = parser.value(batch);
        if (options.input.isEmpty())
            return Usage(program, QStringLiteral("--batch precisa de um arquivo CSV, ou \"-\" para a entrada padrão"));
        // Equal means both given or neither, and both cases are refused; past this line exactly
        // one is set.
        if (parser.isSet(output) == parser.isSet(printer))
            return Usage(program, QStringLiteral("--batch precisa de --output SAIDA.pdf ou de --printer NOME "
                                                 "(um dos dois)"));
        if (parser.isSet(output)) {
            options.output = parser.value(output);
            if (options.output.isEmpty())
                return Usage(program, QStringLiteral("--output precisa do nome de um arquivo"));
        } else {
            // An empty name is kept, unlike an empty --output: --printer "" leaves a value holding
            // an empty string, which differs from no value at all, the sign that a PDF was asked
            // for.
            options.printer = parser.value(printer);
        }
        // Compared as text, so "02", which toInt would read as 2, is refused, and the conversion
        // below cannot fail. Without --copies the default of 1 stays.
        if (parser.isSet(copies)) {
            const QString value = parser.value(copies);
            if (value != QStringLiteral("1") && value != QStringLiteral("2"))
                return Usage(program, QStringLiteral("--copies é 1 ou 2, não \"") + value + u'"');
            options.copies = value.toInt();
        }
        return options;
    }

    // Reached only without --batch, --export and --import-book, so "--copies 2" alone is an error
    // and does not open the window.
    if (batchOnly || options.noRegister)
        return Usage(program, QStringLiteral("--output, --printer, --copies, --no-register e --accept-warnings só "
                                             "valem com --batch"));
    // value(0) gives an empty string when no file was named; the mode is still the default,
    // Window.
    options.receiptFile = positional.value(0);
    return options;
}

} // namespace Batch
