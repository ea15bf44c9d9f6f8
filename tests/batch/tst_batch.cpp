// recibo --batch as a user runs it: the real program as a process, a
// spreadsheet written into a temporary folder, and the PDF it writes read
// back with poppler.

#include "book/ReceiptStore.h"
#include "platform/Console.h"
#include "tests/report/PdfText.h"
#include "tests/support/HeadlessEnvironment.h"
#include "tests/support/PdfNumbers.h"

#include "tests/report/cups/CupsScheduler.h"
#include "tests/support/FileKinds.h"
#include "tests/support/Finished.h"
#include "tests/support/HostProgram.h"
#include "tests/support/OnWindows.h"
#include "tests/support/PdfFaults.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/Stopping.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The lines of one page of a PDF as pdftotext lays them out, runs of spaces
// made one and empty lines left out.
QStringList PageLines(const QString& pdf, int page)
{
    const HostRun run = RunHostProgram(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                        QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")},
                                       30000);
    if (!run.finished)
        QTest::qFail(qPrintable(run.error), __FILE__, __LINE__);
    if (!run.finished || run.exitCode != 0)
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(run.output).split(u'\n')) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines.append(simple);
    }
    return lines;
}

QString Today()
{
    return QStringLiteral("%1 de %2 de %3")
        .arg(QDate::currentDate().day(), 2, 10, QLatin1Char('0'))
        .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).monthName(QDate::currentDate().month()))
        .arg(QDate::currentDate().year());
}

const QByteArray Header = "numero;valor;recebido_de;endereco;importancia;referente;cidade;data;emitente;cpf_rg;"
                          "endereco_emitente\n";

} // namespace

// How many outputs the book still has to put in place.
class PendingOutputs
{
public:
    explicit PendingOutputs(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pending"));
        db.setDatabaseName(path);
        db.open();
    }
    ~PendingOutputs() { QSqlDatabase::removeDatabase(QStringLiteral("pending")); }
    int Count() const
    {
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("pending")));
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM pending_outputs")) && query.next()
                   ? query.value(0).toInt()
                   : -1;
    }
};

class BatchTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;

    QString Path(const QString& name) const { return dir_.filePath(name); }
    // A path as the program tells it: as the system writes paths.
    static QString Told(const QString& path) { return QDir::toNativeSeparators(path); }

    void Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // What the book says of itself: SQLite's check, and how many numbers
    // more than one receipt that is not voided carries.
    void CheckBook()
    {
        const QString name = QStringLiteral("check");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(Path(QStringLiteral("livro.sqlite")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT number_key) FROM receipts WHERE "
                                              "voided_at IS NULL")) &&
                    query.next());
            QCOMPARE(query.value(0).toInt(), 0);
        }
        QSqlDatabase::removeDatabase(name);
    }

    // The process set to run in the temporary folder, with no display,
    // Brazilian settings and, when given, the cores for the batch.
    void Prepare(QProcess& process, const QString& threads = {}) const
    {
        QProcessEnvironment environment = HeadlessEnvironment();
        if (!threads.isEmpty())
            environment.insert(QStringLiteral("RECIBO_BATCH_THREADS"), threads);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir_.path());
    }

    // Runs recibo in the temporary folder, with no display, Brazilian settings.
    Outcome Recibo(const QStringList& arguments, const QByteArray& input = {}, const QString& threads = {},
                   const QString& program = QStringLiteral(RECIBO_PROGRAM)) const
    {
        QProcess process;
        Prepare(process, threads);
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        Outcome outcome;
        if (!Finished(process, 120000))
            return outcome;
        outcome.out = ConsoleText(process.readAllStandardOutput());
        outcome.err = ConsoleText(process.readAllStandardError());
        if (process.exitStatus() != QProcess::NormalExit) {
            QTest::qFail(qPrintable(program + QStringLiteral(": ") + process.errorString() + u'\n' + outcome.err),
                         __FILE__, __LINE__);
            return outcome;
        }
        outcome.exitCode = process.exitCode();
        // Every PDF a batch says it wrote is read back by readers of their own.
        const QRegularExpressionMatch wrote =
            QRegularExpression(QStringLiteral("^(\\d+) recibos? em (.+) \\(Nº")).match(outcome.out);
        if (outcome.exitCode == 0 && wrote.hasMatch())
            if (const QString faults =
                    FaultsOf(QDir(dir_.path()).absoluteFilePath(wrote.captured(2)), wrote.captured(1).toInt());
                !faults.isEmpty())
                QTest::qFail(qPrintable(faults), __FILE__, __LINE__);
        return outcome;
    }

private slots:
    void init()
    {
        // The sanitizers' run leaves out the cases that only repeat, with
        // thousands of rows, what the others do with a few (tests/batch/CMakeLists.txt).
        if (qEnvironmentVariable("RECIBO_TEST_SKIP").split(u',').contains(QLatin1String(QTest::currentTestFunction())))
            QSKIP("left out of this run: many rows, no other code");
        QVERIFY(dir_.isValid());
        // Each case starts from an empty folder.
        QDir folder(dir_.path());
        for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QFileInfo(folder.filePath(entry)).isDir() ? QDir(folder.filePath(entry)).removeRecursively()
                                                      : folder.remove(entry);
    }

    // Each spreadsheet with the lines its pages must carry (one list per
    // page, in order) or, when it has errors, exactly what is said about them.
    // A batch on a book of the test's own.
    // The book is begun by the first batch that prints.
    Outcome Batch(const QString& csv, const QString& pdf)
    {
        return Recibo(
            QStringList{QStringLiteral("--batch"), csv, QStringLiteral("--output"), pdf, QStringLiteral("--register"),
                        QStringLiteral("livro.sqlite")} +
            (QFile::exists(Path(QStringLiteral("livro.sqlite"))) ? QStringList() : QStringList{"--new-book"}));
    }

    QStringList NumbersInBook()
    {
        ReceiptStore store(Path(QStringLiteral("livro.sqlite")));
        QStringList numbers;
        for (const StoredReceipt& stored : store.List({}, {ReceiptOrder::IssuedAt, false}, 0, 1000))
            numbers.append(stored.receipt.Number);
        return numbers;
    }

    // A batch started on the book that waits at a moment until told to go on
    // (see Go), or until killed there.
    void StartPaused(QProcess& batch, const QString& csv, const QString& pdf, const QString& moment,
                     const QString& threads = QStringLiteral("4")) const
    {
        Prepare(batch, threads);
        QProcessEnvironment environment = batch.processEnvironment();
        environment.insert(QStringLiteral("RECIBO_TEST_PAUSE_AT"), moment);
        QDir(dir_.path()).mkpath(QStringLiteral("pausa-") + pdf);
        environment.insert(QStringLiteral("RECIBO_TEST_PAUSE_DIR"), Path(QStringLiteral("pausa-") + pdf));
        batch.setProcessEnvironment(environment);
        // The book is begun by the first batch that prints.
        batch.start(
            QStringLiteral(RECIBO_PROGRAM),
            QStringList{QStringLiteral("--batch"), csv, QStringLiteral("--output"), pdf, QStringLiteral("--register"),
                        QStringLiteral("livro.sqlite")} +
                (QFile::exists(Path(QStringLiteral("livro.sqlite"))) ? QStringList() : QStringList{"--new-book"}));
    }

    bool Paused(const QString& pdf, const QString& moment) const
    {
        return QFileInfo::exists(Path(QStringLiteral("pausa-") + pdf + u'/' + moment));
    }

    void Go(const QString& pdf, const QString& moment) const
    {
        QFile(Path(QStringLiteral("pausa-") + pdf + u'/' + moment + QStringLiteral(".go"))).open(QIODevice::WriteOnly);
    }

    // The numbers the book holds for one payer, in the order recorded.
    QStringList NumbersOf(const QString& payer)
    {
        QStringList numbers;
        ReceiptStore store(Path(QStringLiteral("livro.sqlite")));
        for (const StoredReceipt& stored : store.List({}, {ReceiptOrder::IssuedAt, false}, 0, 100000))
            if (stored.receipt.ReceivedFrom == payer)
                numbers << stored.receipt.Number;
        return numbers;
    }

    // The hidden files in the folder: partial files and leftovers.
    QStringList Hidden() const
    {
        QStringList names;
        for (const QString& name : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            if (name.startsWith(u'.'))
                names << name;
        return names;
    }

    QByteArray Contents(const QString& name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void printsEachRowOrSaysWhatIsWrong_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QList<QStringList>>("pages");
        QTest::addColumn<QString>("errors");

        QTest::newRow("semicolons, words and dates computed")
            << Header + "101;1500;João da Silva;Rua das Flores, 45;;Aluguel de dezembro;São Paulo;05/12/2026;"
                        "Maria Souza;123.456.789-09;Av. Brasil, 1000\n"
                        "102;5999,99;Ana;;;Condomínio;Rio de Janeiro;2026-01-31;;;\n"
            << QList<QStringList>{{QStringLiteral("Nº 101 RECIBO VALOR R$ 1.500,00"),
                                   QStringLiteral("Recebi (emos) de: João da Silva"),
                                   QStringLiteral("Endereço: Rua das Flores, 45"),
                                   QStringLiteral("A importância de: Um Mil, e Quinhentos Reais."),
                                   QStringLiteral("Referente Aluguel de dezembro"),
                                   QStringLiteral("São Paulo, 05 de dezembro de 2026"),
                                   QStringLiteral("Emitente: Maria Souza CPF/RG: 123.456.789-09"),
                                   QStringLiteral("Endereço: Av. Brasil, 1000")},
                                  {QStringLiteral("Nº 102 RECIBO VALOR R$ 5.999,99"),
                                   QStringLiteral(
                                       "A importância de: Cinco Mil, e Novecentos e Noventa e Nove Reais, e"),
                                   QStringLiteral("Noventa e Nove Centavos."),
                                   QStringLiteral("Rio de Janeiro, 31 de janeiro de 2026")}}
            << QString();
        QTest::newRow("commas with quoted separators and doubled quotes")
            << QByteArray("Número,Valor,Recebido De,Endereço,Referente\n"
                          "7,\"1.234,56\",\"Silva, José\",\"Rua A, 10\",\"o \"\"quarto\"\" dos fundos\"\n")
            << QList<QStringList>{{QStringLiteral("Nº 7 RECIBO VALOR R$ 1.234,56"),
                                   QStringLiteral("Recebi (emos) de: Silva, José"),
                                   QStringLiteral("Endereço: Rua A, 10"),
                                   QStringLiteral("Referente o \"quarto\" dos fundos"), QStringLiteral(", ") + Today()}}
            << QString();
        QTest::newRow("byte order mark, CRLF, line break in a quoted field, blank lines")
            << QByteArray("\xEF\xBB\xBFnumero;valor;referente;recebido_de\r\n\r\n"
                          "1;10;\"Aluguel\r\nde dezembro\";Ana\r\n\r\n"
                          "2;20;Luz;Ana\r\n")
            << QList<QStringList>{{QStringLiteral("Nº 1 RECIBO VALOR R$ 10,00"), QStringLiteral("Referente Aluguel"),
                                   QStringLiteral("de dezembro")},
                                  {QStringLiteral("Nº 2 RECIBO VALOR R$ 20,00"), QStringLiteral("Referente Luz"),
                                   QStringLiteral("A importância de: Vinte Reais.")}}
            << QString();
        QTest::newRow("a byte order mark saved twice over")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFvalor;numero;recebido_de\n10;1;Ana\n")
            << QList<QStringList>{{QStringLiteral("Nº 1 RECIBO VALOR R$ 10,00"),
                                   QStringLiteral("Recebi (emos) de: Ana")}}
            << QString();
        QTest::newRow("Windows-1252")
            << QByteArray("numero;valor;recebido_de;cidade\n3;1;Jo\xE3o Concei\xE7\xE3o;S\xE3o Paulo\n")
            << QList<QStringList>{{QStringLiteral("Recebi (emos) de: João Conceição"),
                                   QStringLiteral("São Paulo, ") + Today(),
                                   QStringLiteral("A importância de: Um Real.")}}
            << QString();
        QTest::newRow("given words of the value, dates as spreadsheets write them")
            << QByteArray("numero;valor;importancia;data;recebido_de\n9;100;Cem Reais.;05/12/26;Ana\n"
                          "10;100;;5/1/2027;Ana\n11;100;;2026-12-05;Ana\n12;100;;5 de Dezembro de 2026;Ana\n")
            << QList<QStringList>{{QStringLiteral("A importância de: Cem Reais."),
                                   QStringLiteral(", 05 de dezembro de 2026")},
                                  {QStringLiteral(", 05 de janeiro de 2027")},
                                  {QStringLiteral(", 05 de dezembro de 2026")},
                                  {QStringLiteral(", 05 de dezembro de 2026")}}
            << QString();
        QTest::newRow("values as spreadsheets write them")
            << QByteArray("numero;valor;recebido_de\n1;R$ 2.350,00;Ana\n2;R$\xC2\xA0"
                          "2.350,00;Ana\n3;  10 ;Ana\n"
                          "4;\xC2\xA0R$ 0,50\xC2\xA0;Ana\n")
            << QList<QStringList>{{QStringLiteral("Nº 1 RECIBO VALOR R$ 2.350,00"),
                                   QStringLiteral("A importância de: Dois Mil, e Trezentos e Cinqüenta Reais.")},
                                  {QStringLiteral("Nº 2 RECIBO VALOR R$ 2.350,00")},
                                  {QStringLiteral("Nº 3 RECIBO VALOR R$ 10,00")},
                                  {QStringLiteral("Nº 4 RECIBO VALOR R$ 0,50")}}
            << QString();

        QTest::newRow("bad value") << QByteArray("numero;valor;recebido_de\n1;10;Ana\n2;1.5OO,00;Ana\n")
                                   << QList<QStringList>{}
                                   << QStringLiteral("aluguel.csv:3:valor: \"1.5OO,00\" não é um valor válido: use "
                                                     "1.500,00 ou 1500,00\n");
        QTest::newRow("out of range, negative and empty values")
            << QByteArray("numero;valor;recebido_de\n1;1000000;Ana\n2;-5;Ana\n3;;Ana\n4;R$ -2.350,00;Ana\n"
                          "5;-R$ 2.350,00;Ana\n6;\xE2\x88\x92"
                          "5;Ana\n7;2.350;Ana\n8;R$ -;Ana\n")
            << QList<QStringList>{}
            << QStringLiteral("aluguel.csv:2:valor: \"1000000\" está fora do intervalo permitido: o valor deve ser "
                              "maior ou igual a zero e menor que 999.999,99\n"
                              "aluguel.csv:3:valor: \"-5\" é um valor negativo: o recibo leva o valor recebido, sem "
                              "sinal\n"
                              "aluguel.csv:4:valor: valor vazio\n"
                              "aluguel.csv:5:valor: \"R$ -2.350,00\" é um valor negativo: o recibo leva o valor "
                              "recebido, sem sinal\n"
                              "aluguel.csv:6:valor: \"-R$ 2.350,00\" é um valor negativo: o recibo leva o valor "
                              "recebido, sem sinal\n"
                              "aluguel.csv:7:valor: \"\u22125\" é um valor negativo: o recibo leva o valor recebido, "
                              "sem sinal\n"
                              "aluguel.csv:8:valor: \"2.350\" não é um valor válido: use 1.500,00 ou 1500,00\n"
                              "aluguel.csv:9:valor: \"R$ -\" não é um valor válido: use 1.500,00 ou 1500,00\n");
        QTest::newRow("unknown column")
            << QByteArray("numero;valor;refrente\n1;10;x\n") << QList<QStringList>{}
            << QStringLiteral("aluguel.csv:1:refrente: coluna desconhecida; as colunas são: numero, valor, "
                              "recebido_de, endereco, importancia, referente, cidade, data, emitente, cpf_rg, "
                              "endereco_emitente\n");
        QTest::newRow("missing value column")
            << QByteArray("numero;recebido_de\n1;Ana\n") << QList<QStringList>{}
            << QStringLiteral("aluguel.csv:1:valor: falta a coluna obrigatória \"valor\"\n");
        QTest::newRow("unterminated quote, on the line it opens")
            << QByteArray("numero;valor;referente;recebido_de\n1;10;ok;Ana\n2;20;\"Aluguel\nde dezembro\n3;30;x\n")
            << QList<QStringList>{} << QStringLiteral("aluguel.csv:3:referente: aspas abertas e nunca fechadas\n");
        QTest::newRow("repeated number, physical lines counted across a quoted line break")
            << QByteArray("numero;valor;referente;recebido_de\n42;10;\"duas\nlinhas\";Ana\n43;10;x;Ana\n42;20;y;Ana\n")
            << QList<QStringList>{} << QStringLiteral("aluguel.csv:5:numero: Nº 42 repetido (já na linha 2)\n");
        QTest::newRow("empty number without the book")
            << QByteArray("numero;valor;recebido_de\n;10;Ana\n") << QList<QStringList>{}
            << QStringLiteral("aluguel.csv:2:numero: número vazio: sem o livro de recibos (--no-register) cada "
                              "recibo precisa do seu número\n");
        QTest::newRow("no calendar date")
            << QByteArray("numero;valor;data;recebido_de\n1;10;31/02/2026;Ana\n") << QList<QStringList>{}
            << QStringLiteral("aluguel.csv:2:data: \"31/02/2026\" não é uma data do calendário\n");
        QTest::newRow("text beyond the header's columns")
            << QByteArray("numero;valor;recebido_de\n1;10;Ana;sobra\n") << QList<QStringList>{}
            << QStringLiteral("aluguel.csv:2:campo 4: texto fora das colunas do cabeçalho (\"sobra\")\n");
        // One line per fault, whatever the file holds: its control characters
        // are shown, not sent to the terminal, and a NUL does not end the line.
        QTest::newRow("line break, escape and NUL in a value")
            << QByteArray("recebido_de;numero;valor\nAna;1;\"10\nxx\"\nAna;2;\x1b[31m5\nAna;3;1\x00\x32\n", 62)
            << QList<QStringList>{}
            << QStringLiteral("aluguel.csv:2:valor: \"10\u240Axx\" não é um valor válido: use 1.500,00 ou 1500,00\n"
                              "aluguel.csv:4:valor: caractere de controle (U+001B) na posição 1 do texto: apague-o da "
                              "planilha\n"
                              "aluguel.csv:5:valor: caractere de controle (U+0000) na posição 2 do texto: apague-o da "
                              "planilha\n");
        QTest::newRow("UTF-8 and Windows-1252 in one file")
            << QByteArray("numero;valor;recebido_de\n1;10;Jo\xC3\xA3o\n2;10;Concei\xE7\xE3o\n") << QList<QStringList>{}
            << QStringLiteral("aluguel.csv:3: o arquivo mistura duas codificações: UTF-8 (como na linha 2) e outra "
                              "(como nesta linha); salve-o de novo numa só codificação\n");
        QTest::newRow("only a header") << QByteArray("numero;valor\n") << QList<QStringList>{}
                                       << QStringLiteral(
                                              "aluguel.csv:1: nenhum recibo: o arquivo só tem a linha de cabeçalho\n");
    }

    void printsEachRowOrSaysWhatIsWrong()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QList<QStringList>, pages);
        QFETCH(QString, errors);
        Write(QStringLiteral("aluguel.csv"), csv);
        // What was there before stays as it was when anything is wrong.
        const QByteArray before = "%PDF-1.4 an earlier month\n";
        Write(QStringLiteral("aluguel.pdf"), before);

        const Outcome outcome =
            Recibo({QStringLiteral("--batch"), QStringLiteral("aluguel.csv"), QStringLiteral("--output"),
                    QStringLiteral("aluguel.pdf"), QStringLiteral("--no-register")});
        if (!errors.isEmpty()) {
            QCOMPARE(outcome.err, errors);
            QCOMPARE(outcome.exitCode, 1);
            QCOMPARE(outcome.out, QString());
            QFile earlier(Path(QStringLiteral("aluguel.pdf")));
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), before);
            QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
            return;
        }
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.exitCode, 0);
        const QString pdf = Path(QStringLiteral("aluguel.pdf"));
        QCOMPARE(ReadPdf(pdf).pages, int(pages.size()));
        for (int page = 0; page < pages.size(); ++page) {
            const QStringList lines = PageLines(pdf, page + 1);
            for (const QString& expected : pages[page])
                QVERIFY2(lines.contains(expected), qPrintable(QStringLiteral("page %1 lacks \"%2\"; it has:\n%3")
                                                                  .arg(page + 1)
                                                                  .arg(expected, lines.join(u'\n'))));
        }
    }

    // Inputs nobody means to give: each is told on one short line that says
    // where, the batch exits with the input's status, and neither the book
    // nor the folder changes.
    void oddInputsAreToldWhereTheyAre_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("kind");  // how lote.csv is made: file, folder, device or wide
        QTest::addColumn<QString>("error"); // a pattern for the whole of standard error

        const QString cut = QStringLiteral("\\(cortado; o campo tem %1 caracteres\\)");
        const QString invalid = QStringLiteral(" não é um valor válido: use 1\\.500,00 ou 1500,00\n$");
        QTest::newRow("a value of 20 MB")
            << "numero;valor;recebido_de\n2;" + QByteArray(20000000, '7') + "x;Ana\n"
            << "file" << QStringLiteral("^lote\\.csv:2:valor: \"7{60}…\" ") + cut.arg(20000001) + invalid;
        QTest::newRow("a hundred thousand NULs") << "numero;valor;recebido_de\n2;" + QByteArray(100000, '\0') + ";Ana\n"
                                                 << "file" << QStringLiteral("^lote\\.csv:2:valor: [^\n]{1,200}\n$");
        QTest::newRow("a header name of 1 MB")
            << "numero;valor;" + QByteArray(1000000, 'z') + "\n2;10;Ana\n"
            << "file"
            << QStringLiteral("^lote\\.csv:1:z{60}… ") + cut.arg(1000000) +
                   QStringLiteral(": coluna desconhecida; as colunas são: [a-z_, ]+\n$");
        const QString wide = QStringLiteral("^lote\\.csv:1: a planilha está em %1; salve-a como CSV UTF-8 e tente de "
                                            "novo\n$");
        const QString text = QStringLiteral("valor;numero;recebido_de\r\n10;2;João\r\n");
        const auto encoded = [&](const char* encoding, bool mark) {
            QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            return QByteArray(encoder.encode(text));
        };
        QTest::newRow("UTF-16, little end first, with its mark")
            << encoded("UTF-16LE", true) << "file" << wide.arg(QStringLiteral("UTF-16"));
        QTest::newRow("UTF-16, big end first, without a mark")
            << encoded("UTF-16BE", false) << "file" << wide.arg(QStringLiteral("UTF-16"));
        QTest::newRow("UTF-16, little end first, without a mark")
            << encoded("UTF-16LE", false) << "file" << wide.arg(QStringLiteral("UTF-16"));
        QTest::newRow("UTF-32, little end first, without a mark")
            << encoded("UTF-32LE", false) << "file" << wide.arg(QStringLiteral("UTF-32"));
        QTest::newRow("UTF-32, big end first, with its mark")
            << encoded("UTF-32BE", true) << "file" << wide.arg(QStringLiteral("UTF-32"));
        QTest::newRow("UTF-32, little end first, with its mark")
            << encoded("UTF-32LE", true) << "file" << wide.arg(QStringLiteral("UTF-32"));
        QTest::newRow("a folder named as the spreadsheet")
            << QByteArray() << "folder" << QStringLiteral("^recibo: lote\\.csv: é uma pasta, não uma planilha\n$");
        QTest::newRow("a device named as the spreadsheet")
            << QByteArray() << "device" << QStringLiteral("^recibo: lote\\.csv: não é um arquivo comum nem um pipe\n$");
    }

    void oddInputsAreToldWhereTheyAre()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, kind);
        QFETCH(QString, error);
        if (kind == QStringLiteral("device") && DevicePath().isEmpty())
            QSKIP("Windows' folders hold no devices: its devices are names of their own (NUL)");
        Write(QStringLiteral("antes.csv"), "numero;valor;recebido_de\n1;10;Ana\n");
        QCOMPARE(Batch(QStringLiteral("antes.csv"), QStringLiteral("antes.pdf")).exitCode, 0);
        const QByteArray book = Contents(QStringLiteral("livro.sqlite"));
        if (kind == QStringLiteral("folder"))
            QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("lote.csv")));
        else if (kind == QStringLiteral("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), Path(QStringLiteral("lote.csv"))));
        else
            Write(QStringLiteral("lote.csv"), csv);
        const QStringList before = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        const Outcome outcome = Batch(QStringLiteral("lote.csv"), QStringLiteral("lote.pdf"));
        QVERIFY2(QRegularExpression(error).match(outcome.err).hasMatch(), qPrintable(outcome.err.left(2000)));
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.out, QString());
        QCOMPARE(Contents(QStringLiteral("livro.sqlite")), book);
        QCOMPARE(NumbersInBook(), QStringList{"1"});
        QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    void readsStandardInputAndSaysWhatItPrinted()
    {
        const Outcome outcome = Recibo(
            {QStringLiteral("--batch"), QStringLiteral("-"), QStringLiteral("--output"), QStringLiteral("dezembro.pdf"),
             QStringLiteral("--no-register")},
            "numero;valor;recebido_de\n101;60.000,00;Fulano de Tal\n102;2350;Fulano de Tal\n103;0,5;Fulano de Tal\n");
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QStringLiteral("3 recibos em dezembro.pdf (Nº 101 a 103), total R$ 62.350,50\n"));
        QCOMPARE(ReadPdf(Path(QStringLiteral("dezembro.pdf"))).pages, 3);
        // No partial file is left beside it.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"dezembro.pdf"});

        const Outcome bad = Recibo({QStringLiteral("--batch"), QStringLiteral("-"), QStringLiteral("--output"),
                                    QStringLiteral("x.pdf"), QStringLiteral("--no-register")},
                                   "numero;valor;recebido_de\n1;dez;Fulano de Tal\n");
        QCOMPARE(bad.err, QStringLiteral("<stdin>:2:valor: \"dez\" não é um valor válido: use 1.500,00 ou 1500,00\n"));
        QCOMPARE(bad.exitCode, 1);
    }

    // A big batch is drawn in slices side by side and joined: the same pages
    // in the same order as drawn one after the other, in a file that a PDF
    // library reads without a complaint.
    void slicesDrawnInParallelMakeTheSamePages()
    {
        // Slices that begin far into the file, after rows of two lines and,
        // in the second file, rows the book numbers.
        constexpr int Rows = 1200;
        QByteArray csv = "numero;valor;recebido_de;referente\n";
        QByteArray gaps = csv;
        for (int row = 1; row <= Rows; ++row) {
            const QByteArray rest = ';' + QByteArray::number(row) + ",00;Inquilino " + QByteArray::number(row) +
                                    (row % 7 == 0 ? ";\"duas\nlinhas\"\n" : ";Aluguel\n");
            csv += QByteArray::number(row) + rest;
            gaps += (row % 3 == 0 ? QByteArray() : QByteArray::number(row)) + rest;
        }
        Write(QStringLiteral("grande.csv"), csv);
        Write(QStringLiteral("lacunas.csv"), gaps);
        const QStringList arguments{QStringLiteral("--batch"), QStringLiteral("grande.csv"),
                                    QStringLiteral("--output")};
        const Outcome one = Recibo(arguments + QStringList{"um.pdf", "--no-register"}, {}, QStringLiteral("1"));
        QCOMPARE(one.exitCode, 0);
        const Outcome three = Recibo(arguments + QStringList{"tres.pdf", "--no-register"}, {}, QStringLiteral("3"));
        QCOMPARE(three.err, QString());
        QCOMPARE(three.exitCode, 0);
        QCOMPARE(three.out, QString(one.out).replace(QStringLiteral("um.pdf"), QStringLiteral("tres.pdf")));
        // With the book, the slices draw from the receipts recorded.
        const Outcome booked = Recibo(arguments + QStringList{"livro.pdf", "--register", "livro.sqlite", "--new-book"},
                                      {}, QStringLiteral("3"));
        QCOMPARE(booked.exitCode, 0);
        const QStringList numbering{QStringLiteral("--batch"), QStringLiteral("lacunas.csv"),
                                    QStringLiteral("--output")};
        QCOMPARE(Recibo(numbering + QStringList{"lacunas-um.pdf", "--register", "um.sqlite", "--new-book"}, {},
                        QStringLiteral("1"))
                     .exitCode,
                 0);
        QCOMPARE(Recibo(numbering + QStringList{"lacunas-tres.pdf", "--register", "tres.sqlite", "--new-book"}, {},
                        QStringLiteral("3"))
                     .exitCode,
                 0);

        const auto text = [this](const QString& name) {
            const HostRun run = RunHostProgram(QStringLiteral("pdftotext"), {Path(name), QStringLiteral("-")});
            if (!run.finished)
                QTest::qFail(qPrintable(run.error), __FILE__, __LINE__);
            return run.output;
        };
        const QByteArray pages = text(QStringLiteral("um.pdf"));
        QVERIFY(pages.contains("Nº 1200"));
        QCOMPARE(text(QStringLiteral("tres.pdf")), pages);
        QCOMPARE(text(QStringLiteral("livro.pdf")), pages);
        const QByteArray numbered = text(QStringLiteral("lacunas-um.pdf"));
        QVERIFY(numbered.contains("Nº 1599"));
        QCOMPARE(text(QStringLiteral("lacunas-tres.pdf")), numbered);

        for (const QString& name : {QStringLiteral("tres.pdf"), QStringLiteral("livro.pdf")}) {
            const QpdfReading pdf = QpdfRead(Path(name));
            QCOMPARE(pdf.pages, std::size_t(Rows));
            QVERIFY2(!pdf.warnings, qPrintable(name));
        }
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"grande.csv", "lacunas-tres.pdf", "lacunas-um.pdf", "lacunas.csv", "livro.pdf",
                              "livro.sqlite", "tres.pdf", "tres.sqlite", "um.pdf", "um.sqlite"}));
    }

    // --copies 2: each receipt twice on its one sheet, as the preview's option draws it.
    void twoCopiesOnEachSheet()
    {
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n11;100;Ana\n12;200;Bia\n");
        const Outcome outcome = Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--output"),
                                        QStringLiteral("a.pdf"), QStringLiteral("--copies"), QStringLiteral("2"),
                                        QStringLiteral("--no-register")});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.exitCode, 0);
        const QString pdf = Path(QStringLiteral("a.pdf"));
        QCOMPARE(ReadPdf(pdf).pages, 2);
        for (int page = 1; page <= 2; ++page) {
            const QStringList lines = PageLines(pdf, page);
            const QString number = QStringLiteral("Nº %1 RECIBO VALOR R$ %2,00").arg(10 + page).arg(page * 100);
            QCOMPARE(lines.count(number), 2);
            QCOMPARE(lines.count(page == 1 ? QStringLiteral("Recebi (emos) de: Ana")
                                           : QStringLiteral("Recebi (emos) de: Bia")),
                     2);
            QVERIFY2(lines.join(u'\n').contains(QStringLiteral("1ª via")) &&
                         lines.join(u'\n').contains(QStringLiteral("2ª via")),
                     qPrintable(lines.join(u'\n')));
        }
    }

    // On a terminal a line on standard error counts the pages, and is
    // wiped before the final line; elsewhere it stays quiet (the other tests).
    void progressOnATerminalOnly()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
            QSKIP("no script(1) to give the program a terminal");
        QByteArray csv = "numero;valor;recebido_de\n";
        for (int row = 1; row <= 300; ++row)
            csv += QByteArray::number(row) + ";10;Ana\n";
        Write(QStringLiteral("a.csv"), csv);
        const Outcome outcome =
            Recibo({QStringLiteral("-qec"),
                    QStringLiteral(RECIBO_PROGRAM " --batch a.csv --output a.pdf --no-register 2>&1 >/dev/null"),
                    QStringLiteral("/dev/null")},
                   {}, {}, QStringLiteral("script"));
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.contains(QStringLiteral("\r300 de 300 recibos...")) && outcome.out.endsWith("\r\x1b[K"),
                 qPrintable(outcome.out.toUtf8().toPercentEncoding(" ")));
    }

    void fiftyErrorsAtMost()
    {
        QByteArray csv = "numero;valor;recebido_de\n";
        for (int row = 1; row <= 60; ++row)
            csv += QByteArray::number(row) + ";x;Ana\n";
        Write(QStringLiteral("muitos.csv"), csv);
        const Outcome outcome =
            Recibo({QStringLiteral("--batch"), QStringLiteral("muitos.csv"), QStringLiteral("--output"),
                    QStringLiteral("muitos.pdf"), QStringLiteral("--no-register")});
        const QStringList lines = outcome.err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 51);
        QCOMPARE(lines.first(),
                 QStringLiteral("muitos.csv:2:valor: \"x\" não é um valor válido: use 1.500,00 ou 1500,00"));
        QCOMPARE(lines[49],
                 QStringLiteral("muitos.csv:51:valor: \"x\" não é um valor válido: use 1.500,00 ou 1500,00"));
        QCOMPARE(lines.last(), QStringLiteral("… e mais 10 erros não mostrados"));
        QCOMPARE(outcome.exitCode, 1);
    }

    // Warnings past fifty are counted apart from the errors.
    void fiftyWarningsAtMostAndTheRestCounted()
    {
        QByteArray csv = "numero;valor;recebido_de;cpf_rg\n";
        for (int row = 1; row <= 53; ++row)
            csv += QByteArray::number(row) + ";10;Ana;111.111.111-11\n";
        csv += "54;x;Ana;\n";
        Write(QStringLiteral("avisos.csv"), csv);
        const Outcome outcome =
            Recibo({QStringLiteral("--batch"), QStringLiteral("avisos.csv"), QStringLiteral("--output"),
                    QStringLiteral("avisos.pdf"), QStringLiteral("--no-register")});
        const QStringList lines = outcome.err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 52);
        QCOMPARE(lines[50],
                 QStringLiteral("avisos.csv:55:valor: \"x\" não é um valor válido: use 1.500,00 ou 1500,00"));
        QCOMPARE(lines.last(), QStringLiteral("… e mais 3 avisos não mostrados"));
        QCOMPARE(outcome.exitCode, 1);
    }

    // Empty numbers take the next one after the book's and the file's
    // largest; the whole batch is recorded with its texts as printed.
    void numbersFollowTheBookAndTheFileAndTheBatchIsRecorded()
    {
        Write(QStringLiteral("novembro.csv"), "numero;valor;recebido_de\n101;10;Fulano de Tal\n102;20;Fulano de Tal\n");
        QCOMPARE(Batch(QStringLiteral("novembro.csv"), QStringLiteral("novembro.pdf")).exitCode, 0);
        Write(QStringLiteral("dezembro.csv"),
              "numero;valor;recebido_de\n;1500;Ana\n150;10;Bia\n;10;Caio\nA-7;10;Davi\n");
        const Outcome outcome = Batch(QStringLiteral("dezembro.csv"), QStringLiteral("dezembro.pdf"));
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QStringLiteral("4 recibos em dezembro.pdf (Nº 151 a A-7), total R$ 1.530,00\n"));
        const QString pdf = Path(QStringLiteral("dezembro.pdf"));
        QCOMPARE(PageLines(pdf, 1).first(), QStringLiteral("Nº 151 RECIBO VALOR R$ 1.500,00"));
        QCOMPARE(PageLines(pdf, 2).first(), QStringLiteral("Nº 150 RECIBO VALOR R$ 10,00"));
        QCOMPARE(PageLines(pdf, 3).first(), QStringLiteral("Nº 152 RECIBO VALOR R$ 10,00"));
        QCOMPARE(NumbersInBook(), (QStringList{"101", "102", "151", "150", "152", "A-7"}));

        ReceiptStore store(Path(QStringLiteral("livro.sqlite")));
        const std::optional<StoredReceipt> first = store.ActiveWithNumber(QStringLiteral("151"));
        QVERIFY(first);
        QCOMPARE(first->receipt.Value, QStringLiteral("1.500,00"));
        QCOMPARE(first->receipt.ValueCentavos, std::optional<qint64>(150000));
        QCOMPARE(first->receipt.AmountInWords, QStringLiteral("Um Mil, e Quinhentos Reais."));
        QCOMPARE(first->receipt.ReceivedFrom, QStringLiteral("Ana"));
        QCOMPARE(first->receipt.Date, Today());
    }

    // A number the book already carries on a receipt that is not voided is
    // refused; a voided one may be issued again. Nothing is recorded on error.
    // Numbers the batch gives stay within the 18 digits the book reads as
    // numbers: one beyond them the next batch would give again, and past
    // the 64 bits it turned negative.
    void givenNumbersStayWithinEighteenDigits_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("error");
        QTest::newRow("up to the largest")
            << QByteArray("numero;valor;recebido_de\n999999999999999998;1;Fulano de Tal\n;2;Fulano de Tal\n")
            << QStringList{"999999999999999998", "999999999999999999"} << QString();
        QTest::newRow("past the largest")
            << QByteArray(
                   "numero;valor;recebido_de\n999999999999999999;1;Fulano de Tal\n;2;Fulano de Tal\n;3;Fulano de Tal\n")
            << QStringList()
            << QStringLiteral("a.csv:3:numero: número vazio: o número seguinte a 999999999999999999 teria mais de 18 "
                              "algarismos; dê o número desta linha\n");
        QTest::newRow("a longer number is a text")
            << QByteArray("numero;valor;recebido_de\n9223372036854775807;1;Fulano de Tal\n;2;Fulano de Tal\n")
            << QStringList{"9223372036854775807", "1"} << QString();
    }

    void givenNumbersStayWithinEighteenDigits()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, numbers);
        QFETCH(QString, error);
        Write(QStringLiteral("a.csv"), csv);
        // Numbers so long are cut on the page: told, and accepted here.
        const Outcome outcome =
            Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--output"),
                    QStringLiteral("a.pdf"), QStringLiteral("--register"), QStringLiteral("livro.sqlite"),
                    QStringLiteral("--new-book"), QStringLiteral("--accept-warnings")});
        QStringList errors = outcome.err.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!errors.isEmpty());
        errors.removeIf([](const QString& line) {
            return line == QStringLiteral("a.csv:2:numero: aviso: O texto de \"RECIBO Nº\" não cabe no recibo e seria "
                                          "cortado.") ||
                   line == QStringLiteral("a.csv:3:numero: aviso: O texto de \"RECIBO Nº\" não cabe no recibo e seria "
                                          "cortado.");
        });
        QCOMPARE(errors.join(u'\n'), error.trimmed());
        QCOMPARE(outcome.exitCode, error.isEmpty() ? 0 : 1);
        QCOMPARE(NumbersInBook(), numbers);
    }

    void numbersInTheBookAreNotIssuedTwice()
    {
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n42;10;Fulano de Tal\n43;10;Beltrano\n");
        QCOMPARE(Batch(QStringLiteral("a.csv"), QStringLiteral("a.pdf")).exitCode, 0);
        const QDate today = QDateTime::currentDateTimeUtc().toLocalTime().date();
        {
            ReceiptStore store(Path(QStringLiteral("livro.sqlite")));
            store.Void(store.ActiveWithNumber(QStringLiteral("43"))->id, QStringLiteral("errado"));
        }
        Write(QStringLiteral("b.csv"), "numero;valor;recebido_de\n43;10;Fulano de Tal\n42;20;Fulano de Tal\n");
        const Outcome outcome = Batch(QStringLiteral("b.csv"), QStringLiteral("b.pdf"));
        QCOMPARE(outcome.err, QStringLiteral("b.csv:3:numero: o recibo Nº 42 já foi emitido em ") +
                                  today.toString(QStringLiteral("dd/MM/yyyy")) +
                                  QStringLiteral(" para Fulano de Tal\n"));
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(!QFile::exists(Path(QStringLiteral("b.pdf"))));
        QCOMPARE(NumbersInBook(), (QStringList{"42", "43"}));

        Write(QStringLiteral("c.csv"), "numero;valor;recebido_de\n43;10;Fulano de Tal\n");
        QCOMPARE(Batch(QStringLiteral("c.csv"), QStringLiteral("c.pdf")).exitCode, 0);
        QCOMPARE(NumbersInBook(), (QStringList{"42", "43", "43"}));
    }

    // A book that cannot take the batch: exit status 3 with the reason before
    // anything is printed, and the book's file left byte for byte.
    void aBookThatCannotBeWrittenStopsTheBatch_data()
    {
        QTest::addColumn<QByteArray>("book");
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a database") << QByteArray("these are notes, not a book\n") << QString();
        QTest::newRow("newer schema") << QByteArray() << QStringLiteral("newer");
        QTest::newRow("locked past the timeout") << QByteArray() << QStringLiteral("locked");
    }

    void aBookThatCannotBeWrittenStopsTheBatch()
    {
        QFETCH(QByteArray, book);
        QFETCH(QString, kind);
        const QString path = Path(QStringLiteral("livro.sqlite"));
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;10;Fulano de Tal\n");
        if (!book.isEmpty())
            Write(QStringLiteral("livro.sqlite"), book);
        else
            QCOMPARE(Batch(QStringLiteral("a.csv"), QStringLiteral("antes.pdf")).exitCode, 0);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        if (kind == QStringLiteral("newer")) {
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 99")));
            db.close();
        }
        const QByteArray before = Contents(QStringLiteral("livro.sqlite"));
        QSqlQuery lock(db);
        if (kind == QStringLiteral("locked")) {
            QVERIFY(db.open());
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        }
        Write(QStringLiteral("b.csv"), "numero;valor;recebido_de\n2;10;Fulano de Tal\n");
        const Outcome outcome = Batch(QStringLiteral("b.csv"), QStringLiteral("b.pdf"));
        if (db.isOpen()) {
            lock.exec(QStringLiteral("ROLLBACK"));
            lock = QSqlQuery();
            db.close();
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY2(outcome.err.startsWith(QStringLiteral("recibo: ")) && outcome.err.contains(Told(path)) &&
                     outcome.err.endsWith(QStringLiteral("; nada foi impresso\n")),
                 qPrintable(outcome.err));
        QCOMPARE(outcome.err.count(u'\n'), 1);
        QVERIFY(!QFile::exists(Path(QStringLiteral("b.pdf"))));
        QCOMPARE(Contents(QStringLiteral("livro.sqlite")), before);
    }

    // A book with damaged pages takes no batch: what it holds is left as it
    // is, for the copy that mends it, and nothing is printed.
    void aDamagedBookTakesNoBatch()
    {
        QByteArray csv = "numero;valor;recebido_de\n";
        for (int row = 1; row <= 3000; ++row)
            csv += QByteArray::number(row) + ";10;Fulano " + QByteArray::number(row) + "\n";
        Write(QStringLiteral("a.csv"), csv);
        QCOMPARE(Batch(QStringLiteral("a.csv"), QStringLiteral("a.pdf")).exitCode, 0);
        {
            QFile book(Path(QStringLiteral("livro.sqlite")));
            QVERIFY(book.open(QIODevice::ReadWrite));
            QVERIFY(book.size() > 450000);
            QVERIFY(book.seek(400000));
            book.write(QByteArray(3000, '\x5a'));
        }
        const QByteArray before = Contents(QStringLiteral("livro.sqlite"));
        Write(QStringLiteral("b.csv"), "numero;valor;recebido_de\n;10;Fulano de Tal\n");

        const Outcome outcome = Batch(QStringLiteral("b.csv"), QStringLiteral("b.pdf"));
        QVERIFY2(outcome.err.startsWith(QStringLiteral("recibo: Livro de recibos ") +
                                        Told(Path(QStringLiteral("livro.sqlite"))) +
                                        QStringLiteral(": o arquivo está danificado; restaure a última cópia de "
                                                       "segurança")) &&
                     outcome.err.endsWith(QStringLiteral("; nada foi impresso\n")),
                 qPrintable(outcome.err));
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY(!QFile::exists(Path(QStringLiteral("b.pdf"))));
        QCOMPARE(Contents(QStringLiteral("livro.sqlite")), before);
    }

    // An output named as the spreadsheet or as the book, or an export named
    // as the book, would put a file in its place: refused, and both left whole.
    void anOutputInPlaceOfTheInputOrTheBookIsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("PDF over the spreadsheet")
            << QStringList{"--batch", "b.csv", "--output", "b.csv", "--register", "livro.sqlite"}
            << "recibo: b.csv: é a própria planilha de entrada; nada foi gravado nem registrado\n";
        QTest::newRow("PDF over the book")
            << QStringList{"--batch", "b.csv", "--output", "livro.sqlite", "--register", "livro.sqlite"}
            << "recibo: livro.sqlite: é o próprio livro de recibos; nada foi gravado nem registrado\n";
        QTest::newRow("PDF over the book through a link")
            << QStringList{"--batch", "b.csv", "--output", "atalho.sqlite", "--register", "livro.sqlite"}
            << "recibo: atalho.sqlite: é o próprio livro de recibos; nada foi gravado nem registrado\n";
        QTest::newRow("export over the book")
            << QStringList{"--export", "livro.sqlite", "--register", "livro.sqlite"}
            << "recibo: livro.sqlite: o arquivo não pôde ser gravado (é o próprio livro de recibos)\n";
    }

    void anOutputInPlaceOfTheInputOrTheBookIsRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        if (arguments.contains(QStringLiteral("atalho.sqlite")) && !LinksAreFollowed())
            QSKIP("QFile::link makes a shortcut here, a file of its own, not a link the system follows");
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;10;Fulano de Tal\n");
        QCOMPARE(Batch(QStringLiteral("a.csv"), QStringLiteral("a.pdf")).exitCode, 0);
        if (LinksAreFollowed())
            QVERIFY(QFile::link(QStringLiteral("livro.sqlite"), Path(QStringLiteral("atalho.sqlite"))));
        Write(QStringLiteral("b.csv"), "numero;valor;recebido_de\n2;20;Fulano de Tal\n");
        const QByteArray book = Contents(QStringLiteral("livro.sqlite"));
        const QByteArray csv = Contents(QStringLiteral("b.csv"));

        const Outcome outcome = Recibo(arguments);
        QCOMPARE(outcome.err, said);
        QCOMPARE(outcome.exitCode, 3);
        QCOMPARE(Contents(QStringLiteral("b.csv")), csv);
        QCOMPARE(Contents(QStringLiteral("livro.sqlite")), book);
        QCOMPARE(NumbersInBook(), QStringList{"1"});
    }

    // A batch ended by a signal while its slices are drawn (Ctrl+C, a
    // shutdown; on Windows Ctrl+C, the session's end, the console closed) leaves no
    // partial file and no process drawing behind, the earlier PDF as it was
    // and nothing recorded.
    void aBatchEndedByASignalLeavesNothingBehind_data()
    {
        QTest::addColumn<StopBy>("stop");
        QTest::newRow("terminated") << StopBy::Terminate;
        QTest::newRow("interrupted") << StopBy::Interrupt;
        QTest::newRow("hung up") << StopBy::HangUp;
    }

    void aBatchEndedByASignalLeavesNothingBehind()
    {
        QFETCH(StopBy, stop);
        if (const QString why = StoppableProgram::CannotStop(stop); !why.isEmpty())
            QSKIP(qPrintable(why));
        QByteArray csv = "numero;valor;referente;recebido_de\n";
        for (int row = 0; row < 40000; ++row)
            csv += ";10;Aluguel de dezembro;Ana\n";
        Write(QStringLiteral("lote.csv"), csv);
        Write(QStringLiteral("a.pdf"), "%PDF-1.4 an earlier month\n");
        QProcess batch;
        Prepare(batch, QStringLiteral("4"));
        const QString input = Path(QStringLiteral("lote.csv"));
        StoppableProgram stoppable(batch, stop);
        stoppable.Start(QStringLiteral(RECIBO_PROGRAM),
                        {QStringLiteral("--batch"), input, QStringLiteral("--output"), QStringLiteral("a.pdf"),
                         QStringLiteral("--register"), QStringLiteral("livro.sqlite"), QStringLiteral("--new-book")});
        QVERIFY2(batch.waitForStarted(), qPrintable(batch.errorString()));
        // Slices being drawn: their files beside the output have pages in them.
        const auto drawing = [&] {
            for (const QFileInfo& entry : QDir(dir_.path()).entryInfoList(QDir::Files | QDir::Hidden))
                if (entry.fileName().startsWith(QStringLiteral("..a.pdf.")) && entry.size() > 0)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(drawing() || batch.state() == QProcess::NotRunning, 60000);
        QCOMPARE(batch.state(), QProcess::Running);
        // No process of the batch goes on drawing: neither the batch, which
        // names the spreadsheet, nor those drawing its slices, which name
        // their files beside the output.
        const ProcessesLeft processes(dir_.path(), batch.processId());
        QVERIFY(stoppable.Stop());
        QVERIFY2(batch.waitForFinished(30000), qPrintable(batch.errorString()));
        QVERIFY2(stoppable.EndedByStop(),
                 qPrintable(QStringLiteral("exit status %1: ").arg(batch.exitCode()) + ConsoleText(batch.readAll())));

        QTRY_VERIFY_WITH_TIMEOUT(!processes.Any(), 60000);
        QVERIFY2(Hidden().isEmpty(), qPrintable(Hidden().join(u' ')));
        QCOMPARE(Contents(QStringLiteral("a.pdf")), QByteArray("%PDF-1.4 an earlier month\n"));
        QCOMPARE(NumbersInBook(), QStringList());
    }

    // Two batches that read the book at the same moment and so drew the
    // same numbers: the second to take the lock finds them taken, numbers
    // its pages again after the first's and draws them again.
    void twoBatchesAtOnceShareNoNumber()
    {
        QByteArray a = "numero;valor;recebido_de\n";
        QByteArray b = a;
        for (int row = 0; row < 300; ++row) {
            a += ";10;A\n";
            b += ";20;B\n";
        }
        Write(QStringLiteral("a.csv"), a);
        Write(QStringLiteral("b.csv"), b);
        ReceiptStore(Path(QStringLiteral("livro.sqlite"))).Record([] {
            Receipt r;
            r.Number = QStringLiteral("1");
            r.ReceivedFrom = QStringLiteral("antes");
            return r;
        }());
        QProcess first;
        QProcess second;
        StartPaused(first, QStringLiteral("a.csv"), QStringLiteral("a.pdf"), QStringLiteral("drawn"));
        StartPaused(second, QStringLiteral("b.csv"), QStringLiteral("b.pdf"), QStringLiteral("drawn"));
        QVERIFY2(first.waitForStarted() && second.waitForStarted(), qPrintable(first.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(Paused(QStringLiteral("a.pdf"), QStringLiteral("drawn")) &&
                                     Paused(QStringLiteral("b.pdf"), QStringLiteral("drawn")),
                                 120000);
        Go(QStringLiteral("a.pdf"), QStringLiteral("drawn"));
        Go(QStringLiteral("b.pdf"), QStringLiteral("drawn"));
        for (QProcess* batch : {&first, &second}) {
            QVERIFY2(batch->waitForFinished(120000), qPrintable(batch->errorString()));
            QVERIFY2(batch->exitStatus() == QProcess::NormalExit && batch->exitCode() == 0,
                     batch->readAllStandardError().constData());
        }
        CheckBook();
        const QStringList inA = NumbersOf(QStringLiteral("A"));
        const QStringList inB = NumbersOf(QStringLiteral("B"));
        QCOMPARE(inA.size(), 300);
        QCOMPARE(inB.size(), 300);
        QCOMPARE(PdfNumbers(Path(QStringLiteral("a.pdf"))), inA);
        QCOMPARE(PdfNumbers(Path(QStringLiteral("b.pdf"))), inB);
        // One after the other, each in its own run of numbers.
        QStringList all = inA + inB;
        std::sort(all.begin(), all.end(), [](const QString& x, const QString& y) { return x.toInt() < y.toInt(); });
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(all[i], QString::number(i + 2));
        const QString out = ConsoleText(first.readAllStandardOutput() + second.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("(Nº 2 a 301)")) && out.contains(QStringLiteral("(Nº 302 a 601)")),
                 qPrintable(out));
    }

    // A number the file gives, recorded by another program while the batch
    // drew its pages: the batch stops at that row and records nothing; the
    // earlier PDF stays. Numbers of its own are taken again instead.
    void aNumberTakenWhileDrawing_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("given in the file")
            << QByteArray("numero;valor;recebido_de\n;10;A\n7;10;A\n") << "007" << 1
            << QStringLiteral("a.csv:3:numero: o recibo Nº 7 foi emitido em %1 para Zé (Nº 007) enquanto este lote "
                              "era impresso; nada foi gravado nem registrado\n")
                   .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))
            << QStringList{};
        QTest::newRow("the batch's own") << QByteArray("numero;valor;recebido_de\n;10;A\n;10;A\n9;10;A\n") << "10" << 0
                                         << QString() << QStringList{"11", "12", "9"};
    }

    void aNumberTakenWhileDrawing()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, taken);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        QFETCH(QStringList, numbers);
        Write(QStringLiteral("a.csv"), csv);
        Write(QStringLiteral("a.pdf"), "%PDF-1.4 an earlier month\n");
        // A book that is there: one the batch begins is nobody else's until it prints.
        ReceiptStore(Path(QStringLiteral("livro.sqlite")));
        QProcess batch;
        StartPaused(batch, QStringLiteral("a.csv"), QStringLiteral("a.pdf"), QStringLiteral("drawn"),
                    QStringLiteral("1"));
        QVERIFY2(batch.waitForStarted(), qPrintable(batch.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(Paused(QStringLiteral("a.pdf"), QStringLiteral("drawn")), 60000);
        {
            ReceiptStore other(Path(QStringLiteral("livro.sqlite")));
            Receipt r;
            r.Number = taken;
            r.ReceivedFrom = QStringLiteral("Zé");
            other.Record(r);
        }
        Go(QStringLiteral("a.pdf"), QStringLiteral("drawn"));
        QVERIFY2(batch.waitForFinished(60000), qPrintable(batch.errorString()));
        QCOMPARE(batch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ConsoleText(batch.readAllStandardError()), err);
        QCOMPARE(batch.exitCode(), exitCode);
        CheckBook();
        QCOMPARE(NumbersOf(QStringLiteral("A")), numbers);
        if (numbers.isEmpty())
            QCOMPARE(Contents(QStringLiteral("a.pdf")), QByteArray("%PDF-1.4 an earlier month\n"));
        else
            QCOMPARE(PdfNumbers(Path(QStringLiteral("a.pdf"))), numbers);
        QVERIFY2(Hidden().isEmpty(), qPrintable(Hidden().join(u' ')));
    }

    // A spreadsheet is read again from the disk as its pages are drawn: one
    // changed meanwhile, rewritten in place or replaced by another file,
    // stops the batch with nothing recorded and the earlier PDF kept.
    void aSpreadsheetChangedWhileDrawingRecordsNothing_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("threads");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("rewritten while the slices draw") << "drawing"
                                                         << "4" << false;
        QTest::newRow("replaced while the slices draw") << "drawing"
                                                        << "4" << true;
        QTest::newRow("rewritten once drawn") << "drawn"
                                              << "1" << false;
        QTest::newRow("replaced once drawn") << "drawn"
                                             << "4" << true;
    }

    void aSpreadsheetChangedWhileDrawingRecordsNothing()
    {
        QFETCH(QString, moment);
        QFETCH(QString, threads);
        QFETCH(bool, replaced);
        const auto rows = [](const char* value) {
            QByteArray csv = "numero;valor;recebido_de\n";
            for (int row = 0; row < 400; ++row)
                csv += QByteArray(";") + value + ";A\n";
            return csv;
        };
        Write(QStringLiteral("a.csv"), rows("10"));
        Write(QStringLiteral("a.pdf"), "%PDF-1.4 an earlier month\n");
        QProcess batch;
        StartPaused(batch, QStringLiteral("a.csv"), QStringLiteral("a.pdf"), moment, threads);
        QVERIFY2(batch.waitForStarted(), qPrintable(batch.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(Paused(QStringLiteral("a.pdf"), moment) || batch.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(batch.state(), QProcess::Running);
        // The same size: only the file itself tells it changed.
        if (replaced) {
            Write(QStringLiteral("b.csv"), rows("20"));
            QVERIFY(MoveFileOver(Path(QStringLiteral("b.csv")), Path(QStringLiteral("a.csv"))));
        } else {
            Write(QStringLiteral("a.csv"), rows("20"));
        }
        Go(QStringLiteral("a.pdf"), moment);
        QVERIFY2(batch.waitForFinished(60000), qPrintable(batch.errorString()));
        QCOMPARE(batch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ConsoleText(batch.readAllStandardError()),
                 QStringLiteral("a.csv: a planilha mudou no disco enquanto o lote era impresso; nada foi gravado nem "
                                "registrado\n"));
        QCOMPARE(batch.exitCode(), 1);
        QCOMPARE(NumbersOf(QStringLiteral("A")), QStringList());
        QCOMPARE(Contents(QStringLiteral("a.pdf")), QByteArray("%PDF-1.4 an earlier month\n"));
        RECIBO_KNOWN_FAULT_ON_WINDOWS(Hidden().isEmpty(), "now and then the partial PDF is left beside the output",
                                      Hidden().join(u' '));
    }

    // A book made under the new book's name while the batch printed is
    // never replaced: the batch's receipts stay in its hidden book, named,
    // and their PDF is put in place.
    void aBookMadeMeanwhileIsNotReplacedByTheNewOne()
    {
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n;10;A\n;20;A\n");
        QProcess batch;
        StartPaused(batch, QStringLiteral("a.csv"), QStringLiteral("a.pdf"), QStringLiteral("committed"));
        QVERIFY2(batch.waitForStarted(), qPrintable(batch.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(Paused(QStringLiteral("a.pdf"), QStringLiteral("committed")) ||
                                     batch.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(batch.state(), QProcess::Running);
        Write(QStringLiteral("livro.sqlite"), "another program's book\n");
        Go(QStringLiteral("a.pdf"), QStringLiteral("committed"));
        QVERIFY2(batch.waitForFinished(60000), qPrintable(batch.errorString()));
        QCOMPARE(batch.exitStatus(), QProcess::NormalExit);
        const QString said = QString::fromUtf8(batch.readAllStandardError());
        QVERIFY2(batch.exitCode() == 3, qPrintable(said));
        QCOMPARE(Contents(QStringLiteral("livro.sqlite")), QByteArray("another program's book\n"));
        const QStringList hidden =
            QDir(dir_.path()).entryList({QStringLiteral(".livro.sqlite.??????")}, QDir::Files | QDir::Hidden);
        QCOMPARE(hidden.size(), 1);

        QVERIFY2(
            said.contains(QStringLiteral("o livro novo não pôde ser posto no lugar: outro livro foi criado nesse "
                                         "arquivo enquanto o lote era impresso; os recibos estão registrados em ") +
                          QDir::toNativeSeparators(Path(hidden.first()))),
            qPrintable(said));
        QStringList numbers;
        {
            ReceiptStore kept(Path(hidden.first()));
            for (const StoredReceipt& stored : kept.List({}, {ReceiptOrder::IssuedAt, false}, 0, 100))
                numbers << stored.receipt.Number;
        }
        QCOMPARE(numbers, QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        // Their pages are in place all the same, and nothing else is hidden.
        QCOMPARE(PdfNumbers(Path(QStringLiteral("a.pdf"))), numbers);
        QCOMPARE(
            QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\."))),
            hidden);
    }

    // A spreadsheet named through a pipe is read once, to its end, and held:
    // the batch does not wait on the pipe again for its rows.
    void aSpreadsheetThroughANamedPipeIsReadOnce()
    {
        if (!FoldersHoldFifos())
            QSKIP("Windows' folders hold no named pipes");
        QVERIFY2(MakePipe(Path(QStringLiteral("lote.csv"))).isEmpty(), "no named pipe");
        // Not a plain file: gone before the next case writes its own lote.csv.
        const auto removed = qScopeGuard([&] { QFile::remove(Path(QStringLiteral("lote.csv"))); });
        QByteArray csv = "numero;valor;recebido_de\n";
        for (int row = 1; row <= 200; ++row)
            csv += QByteArray::number(row) + ";10;A\n";
        QProcess batch;
        Prepare(batch, QStringLiteral("4"));
        batch.start(QStringLiteral(RECIBO_PROGRAM),
                    {QStringLiteral("--batch"), QStringLiteral("lote.csv"), QStringLiteral("--output"),
                     QStringLiteral("a.pdf"), QStringLiteral("--no-register")});
        QVERIFY2(batch.waitForStarted(), qPrintable(batch.errorString()));
        // Written once the batch has it open to read; a batch that ended
        // before says why.
        FifoWriter pipe(Path(QStringLiteral("lote.csv")));
        bool open = false;
        for (QDeadlineTimer deadline(60000);
             !(open = pipe.TryOpen()) && batch.state() != QProcess::NotRunning && !deadline.hasExpired();)
            QTest::qWait(10);
        QVERIFY2(open, qPrintable(ConsoleText(batch.readAllStandardError())));
        QVERIFY(pipe.WriteAllAndClose(csv));
        QVERIFY2(Finished(batch, 60000), qPrintable(batch.errorString()));
        QCOMPARE(ConsoleText(batch.readAllStandardError()), QString());
        QCOMPARE(batch.exitCode(), 0);
        QCOMPARE(PdfNumbers(Path(QStringLiteral("a.pdf")), 199, 200), (QStringList{"199", "200"}));
    }

    // Killed outright at any moment, a batch leaves either all of it, PDF
    // and rows, or none of it and the earlier PDF: once the book has been
    // opened again, which finishes what the batch had recorded.
    void aBatchKilledAtAnyMomentIsWholeOrAbsent_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("newBook");
        QTest::addColumn<bool>("recorded");
        // Killed once the whole PDF is drawn, the size of the batch changes
        // nothing but the time the test takes (a minute under the sanitizers
        // for 20 000 rows): a smaller one there.
        QTest::newRow("while drawing") << "drawing" << 20000 << false << false;
        QTest::newRow("while joining") << "joining" << 20000 << false << false;
        QTest::newRow("drawn, before the book") << "drawn" << 2000 << false << false;
        QTest::newRow("between commit and rename") << "committed" << 2000 << false << true;
        QTest::newRow("right after the rename") << "renamed" << 2000 << false << true;
        // A book the batch begins is there only once it has printed: the
        // same command then begins it again.
        QTest::newRow("a new book, while drawing") << "drawing" << 2000 << true << false;
        QTest::newRow("a new book, drawn") << "drawn" << 2000 << true << false;
        QTest::newRow("a new book, recorded, not yet in place") << "committed" << 2000 << true << false;
        QTest::newRow("a new book, right after the rename") << "renamed" << 2000 << true << true;
    }

    void aBatchKilledAtAnyMomentIsWholeOrAbsent()
    {
        QFETCH(QString, moment);
        QFETCH(int, rows);
        QFETCH(bool, newBook);
        QFETCH(bool, recorded);
        const int Rows = rows;
        QByteArray csv = "numero;valor;recebido_de\n";
        for (int row = 0; row < Rows; ++row)
            csv += ";10;A\n";
        Write(QStringLiteral("lote.csv"), csv);
        Write(QStringLiteral("a.pdf"), "%PDF-1.4 an earlier month\n");
        if (!newBook)
            ReceiptStore(Path(QStringLiteral("livro.sqlite")));
        QProcess batch;
        StartPaused(batch, QStringLiteral("lote.csv"), QStringLiteral("a.pdf"), moment, QString());
        QVERIFY2(batch.waitForStarted(), qPrintable(batch.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(Paused(QStringLiteral("a.pdf"), moment) || batch.state() == QProcess::NotRunning,
                                 240000);
        QCOMPARE(batch.state(), QProcess::Running);
        batch.kill();
        QVERIFY(batch.waitForFinished(30000));

        if (newBook && !recorded) {
            QVERIFY(!QFileInfo::exists(Path(QStringLiteral("livro.sqlite"))));
            QCOMPARE(Contents(QStringLiteral("a.pdf")), QByteArray("%PDF-1.4 an earlier month\n"));
            // The same command again begins the book, and what the killed
            // batch left beside the book and the output goes.
            const Outcome again = Batch(QStringLiteral("lote.csv"), QStringLiteral("a.pdf"));
            QCOMPARE(again.err, QString());
            QCOMPARE(again.exitCode, 0);
            QCOMPARE(ReceiptStore(Path(QStringLiteral("livro.sqlite"))).Summarize({}).count, Rows);
            QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
                     (QStringList{"a.pdf", "livro.sqlite", "lote.csv"}));
            return;
        }

        // The next program to open the book settles what was left.
        QCOMPARE(ReceiptStore(Path(QStringLiteral("livro.sqlite"))).Summarize({}).count, recorded ? Rows : 0);
        CheckBook();
        if (!recorded) {
            QCOMPARE(Contents(QStringLiteral("a.pdf")), QByteArray("%PDF-1.4 an earlier month\n"));
            return;
        }
        QCOMPARE(QpdfRead(Path(QStringLiteral("a.pdf"))).pages, std::size_t(Rows));
        const QStringList numbers = NumbersOf(QStringLiteral("A"));
        QCOMPARE(PdfNumbers(Path(QStringLiteral("a.pdf")), 1, 2), numbers.mid(0, 2));
        QCOMPARE(PdfNumbers(Path(QStringLiteral("a.pdf")), Rows - 1, Rows), numbers.mid(Rows - 2));
        // Nothing waits to be put in place any more, and no copy is left.
        PendingOutputs pending(Path(QStringLiteral("livro.sqlite")));
        QCOMPARE(pending.Count(), 0);
        for (const QString& name : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!name.startsWith(QStringLiteral(".a.pdf")), qPrintable(name));
    }

    // What batches killed outright left beside the target (their partial
    // files and slices) goes with the next batch to it; what a batch still
    // running holds stays, and that batch ends well.
    void leftoversOfKilledBatchesGoWithTheNext()
    {
        QByteArray csv = "numero;valor;recebido_de\n";
        for (int row = 0; row < 2000; ++row)
            csv += ";10;A\n";
        Write(QStringLiteral("lote.csv"), csv);
        Write(QStringLiteral("um.csv"), "numero;valor;recebido_de\n;10;B\n");
        ReceiptStore(Path(QStringLiteral("livro.sqlite")));
        // A pipe of a partial file's name is nobody's leftover, and never
        // opened (where folders hold pipes).
        const QString pipe = Path(QStringLiteral(".a.pdf.fifo01"));
        if (FoldersHoldFifos())
            QVERIFY2(MakePipe(pipe).isEmpty(), "no named pipe");
        const auto hidden = [&] {
            QStringList names;
            for (const QString& name : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
                if (name.startsWith(u'.'))
                    names << name;
            return names;
        };
        const auto startPaused = [&](QProcess& batch, const QString& moment) {
            QFile::remove(Path(QStringLiteral("pausa-a.pdf/") + moment));
            StartPaused(batch, QStringLiteral("lote.csv"), QStringLiteral("a.pdf"), moment, QStringLiteral("4"));
            QVERIFY2(batch.waitForStarted(), qPrintable(batch.errorString()));
            QTRY_VERIFY_WITH_TIMEOUT(Paused(QStringLiteral("a.pdf"), moment) || batch.state() == QProcess::NotRunning,
                                     120000);
            QCOMPARE(batch.state(), QProcess::Running);
        };
        const auto killedAt = [&](const QString& moment) {
            QProcess batch;
            startPaused(batch, moment);
            batch.kill();
            QVERIFY(batch.waitForFinished(30000));
        };
        // Killed while drawing: its partial file and its slices are left.
        killedAt(QStringLiteral("drawing"));
        const QStringList drawing = hidden();
        QVERIFY2(drawing.size() == 5, qPrintable(drawing.join(u' ')));
        // The next batch there removes them as it starts; killed once its
        // PDF is complete, it leaves that, which a book may yet put in place.
        killedAt(QStringLiteral("drawn"));
        const QStringList drawn = hidden();
        QCOMPARE(drawn.size(), 1);
        QVERIFY(!drawing.contains(drawn.front()));

        QProcess running;
        startPaused(running, QStringLiteral("drawing"));
        const QStringList held = hidden();
        const Outcome next = Batch(QStringLiteral("um.csv"), QStringLiteral("a.pdf"));
        QCOMPARE(next.err, QString());
        QCOMPARE(next.exitCode, 0);
        // Only the running batch's files are left: its partial file and its slices.
        const QStringList left = hidden();
        QVERIFY2(left.size() < held.size(), qPrintable(left.join(u' ')));
        QVERIFY(!left.isEmpty());
        for (const QString& name : left)
            QVERIFY2(held.contains(name), qPrintable(name));
        Go(QStringLiteral("a.pdf"), QStringLiteral("drawing"));
        QVERIFY2(running.waitForFinished(120000), qPrintable(running.errorString()));
        QCOMPARE(ConsoleText(running.readAllStandardError()), QString());
        QCOMPARE(running.exitCode(), 0);
        QCOMPARE(ReadPdf(Path(QStringLiteral("a.pdf"))).pages, 2000);
        QCOMPARE(hidden(), QStringList());
        QVERIFY(!FoldersHoldFifos() || QFileInfo::exists(pipe));
    }

    // The processes drawing the slices are the program started afresh: they
    // neither open the book nor hold any file of the batch's but their own.
    void theSlicesDoNotHoldTheBook()
    {
        if (!OpenFilesOfProcessesNaming(dir_.path(), "--batch"))
            QSKIP("Windows does not tell a program which files another process holds");
        QByteArray csv = "numero;valor;recebido_de;referente\n";
        for (int row = 0; row < 8000; ++row)
            csv += ";10;Fulano de Tal;Aluguel de dezembro\n";
        Write(QStringLiteral("lote.csv"), csv);
        QProcess batch;
        Prepare(batch, QStringLiteral("4"));
        batch.start(QStringLiteral(RECIBO_PROGRAM),
                    {QStringLiteral("--batch"), Path(QStringLiteral("lote.csv")), QStringLiteral("--output"),
                     QStringLiteral("a.pdf"), QStringLiteral("--register"), QStringLiteral("livro.sqlite"),
                     QStringLiteral("--new-book")});
        QVERIFY2(batch.waitForStarted(), qPrintable(batch.errorString()));
        // What each process drawing a slice of this batch has open.
        const auto slices = [&] { return OpenFilesOfProcessesNaming(dir_.path(), "--batch").value(); };
        QMap<QString, QStringList> seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen = slices()).size() >= 2 || batch.state() == QProcess::NotRunning, 60000);
        QVERIFY2(batch.state() == QProcess::Running, "the batch ended before its slices were seen");
        for (auto process = seen.cbegin(); process != seen.cend(); ++process)
            for (const QString& file : process.value())
                QVERIFY2(!file.contains(QStringLiteral("livro.sqlite")) && !file.endsWith(QStringLiteral("lote.csv")),
                         qPrintable(process.key() + QStringLiteral(" holds ") + file));
        QVERIFY2(batch.waitForFinished(120000), qPrintable(batch.errorString()));
        QCOMPARE(batch.exitCode(), 0);
        QVERIFY2(batch.readAllStandardOutput().startsWith("8000 recibos em a.pdf (Nº 1 a 8000)"),
                 qPrintable(batch.readAllStandardError()));
    }

    // A PDF that cannot be put in its place leaves no record.
    void aFailedOutputRecordsNothing()
    {
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;10;Fulano de Tal\n");
        QCOMPARE(Batch(QStringLiteral("a.csv"), QStringLiteral("a.pdf")).exitCode, 0);
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("pasta.pdf/dentro")));
        Write(QStringLiteral("b.csv"), "numero;valor;recebido_de\n2;10;Fulano de Tal\n");
        const Outcome outcome = Batch(QStringLiteral("b.csv"), QStringLiteral("pasta.pdf"));
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY2(outcome.err.startsWith(QStringLiteral("recibo: pasta.pdf: não foi possível pôr o PDF no lugar: ")) &&
                     outcome.err.endsWith(QStringLiteral("; nada foi gravado nem registrado\n")),
                 qPrintable(outcome.err));
        QCOMPARE(NumbersInBook(), QStringList{"1"});
    }

    // A disk that fills up half-way: no partial PDF, the earlier file as it
    // was, nothing recorded, and the reason told; whether the pages are
    // drawn in one go or in slices side by side.
    void aFullDiskLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("threads");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("rows");
        QTest::newRow("one after the other") << QStringLiteral("1") << QStringLiteral("64k") << 100;
        QTest::newRow("in slices") << QStringLiteral("4") << QStringLiteral("64k") << 100;
        // Full in three processes, more or less early: a process that stops
        // for want of room says only that it could not go on, a slice can be
        // cut short, or the join finds the disk full, as the processes' pace
        // falls; each is told as the disk's.
        QTest::newRow("in three slices, a small disk") << QStringLiteral("3") << QStringLiteral("1200k") << 3000;
        QTest::newRow("in three slices, a disk for half") << QStringLiteral("3") << QStringLiteral("2200k") << 3000;
        QTest::newRow("in three slices, a disk for most") << QStringLiteral("3") << QStringLiteral("2200k") << 1500;
    }

    void aFullDiskLeavesNothingBehind()
    {
        QFETCH(QString, threads);
        QFETCH(QString, size);
        QFETCH(int, rows);
        const QString full = Path(QStringLiteral("cheio"));
        QVERIFY(QDir().mkpath(full));
        SmallDisk disk(full, size);
        if (!disk.Mounted())
            QSKIP(qPrintable(QStringLiteral("no small file system of our own (mounting a tmpfs needs root): ") +
                             disk.Why()));
        Write(QStringLiteral("cheio/a.pdf"), "%PDF-1.4 an earlier month\n");
        QByteArray csv = "numero;valor;referente;recebido_de\n";
        for (int row = 1; row <= rows; ++row)
            csv += QByteArray::number(row) + ";10;Aluguel de dezembro;Ana\n";
        Write(QStringLiteral("a.csv"), csv);

        const Outcome outcome = Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--output"),
                                        QStringLiteral("cheio/a.pdf"), QStringLiteral("--register"),
                                        QStringLiteral("livro.sqlite"), QStringLiteral("--new-book")},
                                       {}, threads);
        // The output named as it was typed, as every message of the batch about it.
        QCOMPARE(outcome.err, QStringLiteral("recibo: cheio/a.pdf: o PDF não pôde ser gravado (disco cheio); nada foi "
                                             "gravado nem registrado\n"));
        QCOMPARE(outcome.exitCode, 3);
        const QStringList left = QDir(full).entryList(QDir::Files | QDir::Hidden);
        RECIBO_KNOWN_FAULT_ON_WINDOWS(left == QStringList{"a.pdf"},
                                      "now and then the partial PDF is left beside the output", left.join(u' '));
        QCOMPARE(Contents(QStringLiteral("cheio/a.pdf")), QByteArray("%PDF-1.4 an earlier month\n"));
        QCOMPARE(NumbersInBook(), QStringList());
    }

    // A book on a disk with no room left: the inserts fit in memory, and the
    // disk is found full only when the book commits, once the PDF is in
    // place. The PDF that was there before is put back (or the new one taken
    // away), so that no receipt is left issued but unrecorded.
    void aBookOnAFullDiskKeepsTheEarlierPdf_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::newRow("a PDF was there") << true;
        QTest::newRow("no PDF was there") << false;
    }

    void aBookOnAFullDiskKeepsTheEarlierPdf()
    {
        QFETCH(bool, earlier);
        const QString full = Path(QStringLiteral("cheio"));
        QVERIFY(QDir().mkpath(full));
        RECIBO_SMALL_DISK(disk, full, "1m");
        const QStringList book{QStringLiteral("--register"), QStringLiteral("cheio/livro.sqlite")};
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;10;Fulano de Tal\n2;20;Fulano de Tal\n");
        QCOMPARE(Recibo(QStringList{"--batch", "a.csv", "--output", "antes.pdf", "--new-book"} + book).exitCode, 0);
        const QByteArray before = Contents(QStringLiteral("antes.pdf"));
        const QString output = earlier ? QStringLiteral("antes.pdf") : QStringLiteral("novo.pdf");

        // Another program keeps the book open, so that its journal files stay
        // on the disk while it fills up.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(Path(QStringLiteral("cheio/livro.sqlite")));
        const auto closeReader = qScopeGuard([&] {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        });
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("SELECT COUNT(*) FROM receipts")));
        {
            QFile filler(Path(QStringLiteral("cheio/enche")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }

        QByteArray csv = "numero;valor;referente;recebido_de\n";
        for (int row = 0; row < 200; ++row)
            csv += ";10;Aluguel de dezembro;Ana\n";
        Write(QStringLiteral("b.csv"), csv);
        const Outcome outcome = Recibo(QStringList{"--batch", "b.csv", "--output", output} + book);
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY2(outcome.err.startsWith(QStringLiteral("recibo: Livro de recibos ") + Told(full)) &&
                     outcome.err.endsWith(QStringLiteral("(o disco está cheio); nada foi gravado nem registrado\n")),
                 qPrintable(outcome.err));
        QCOMPARE(Contents(QStringLiteral("antes.pdf")), before);
        QStringList files{"a.csv", "antes.pdf", "b.csv"};
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), files);

        QVERIFY(QFile::remove(Path(QStringLiteral("cheio/enche"))));
        ReceiptStore store(Path(QStringLiteral("cheio/livro.sqlite")));
        QCOMPARE(store.Summarize({}).count, 2);
    }

    // Every row goes through the window's checks before issuing. What would
    // print a wrong receipt is an error; a text cut, CPF/CNPJ digits and a
    // date that is no date are warnings, which stop the batch unless
    // accepted. Each is told on its line and column; nothing is printed or
    // recorded unless the batch goes on.
    void rowsGoThroughTheWindowsChecks_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("acceptWarnings");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("printed"); // lines of the first page, when printed

        const QString hint = QStringLiteral("recibo: a planilha tem avisos; nada foi impresso nem registrado (para "
                                            "imprimir assim mesmo, use --accept-warnings)\n");
        const QByteArray spreadsheet = "numero;valor;recebido_de;importancia;cpf_rg;data\n"
                                       "1;200,00;Fulano de Tal;Cem Reais.;123.456.789-00;05/12/26\n"
                                       "2;300,00;;;;\n"
                                       "Total;500,00;;;;\n";
        const QString wrong =
            QStringLiteral("a.csv:2:importancia: O valor por extenso em \"A importância de\" diz R$ 100,00; o valor é "
                           "R$ 200,00.\n"
                           "a.csv:2:cpf_rg: aviso: CPF/RG \"123.456.789-00\": CPF inválido.\n"
                           "a.csv:3:recebido_de: O campo \"Recebi (emos) de\" está vazio.\n"
                           "a.csv:4:recebido_de: O campo \"Recebi (emos) de\" está vazio.\n"
                           "a.csv:4:numero: \"Total\": parece a linha de total da planilha, não um recibo; apague-a\n");
        QTest::newRow("words of another value, no payer, a total row")
            << spreadsheet << false << wrong << 1 << QStringList();
        QTest::newRow("errors are not accepted") << spreadsheet << true << wrong << 1 << QStringList();

        const QByteArray doubtful = "numero;valor;recebido_de;cidade;data;emitente;cpf_rg\n"
                                    "7;10;Ana;Recife;dia do pagamento;Maria;111.111.111-11\n"
                                    "8;10;Bia;" +
                                    QByteArray(60, 'X') +
                                    ";;Maria;11.222.333/0001-80\n"
                                    "9;10;Caio;Recife;;" +
                                    QByteArray(50, 'W') + ";\n";
        const QString warnings = QStringLiteral(
            "a.csv:2:data: aviso: \"dia do pagamento\" não é uma data: escreva-a como 05/12/2026, 2026-12-05 ou 05 de "
            "dezembro de 2026.\n"
            "a.csv:2:cpf_rg: aviso: CPF/RG \"111.111.111-11\": CPF inválido.\n"
            "a.csv:3:cidade: aviso: O texto de \"Cidade e data\" não cabe no recibo e seria cortado.\n"
            "a.csv:3:cpf_rg: aviso: CPF/RG \"11.222.333/0001-80\": CNPJ inválido.\n"
            "a.csv:4:emitente: aviso: O texto de \"Emitente e CPF/RG\" não cabe no recibo e seria cortado.\n");
        QTest::newRow("warnings stop the batch") << doubtful << false << warnings + hint << 1 << QStringList();
        QTest::newRow("warnings accepted") << doubtful << true << warnings << 0
                                           << QStringList{"Nº 7 RECIBO VALOR R$ 10,00", "Recife, dia do pagamento",
                                                          "Emitente: Maria CPF/RG: 111.111.111-11"};
        QTest::newRow("a sound row") << QByteArray("numero;valor;recebido_de;importancia;cpf_rg\n"
                                                   "1;200,00;Fulano de Tal;Duzentos Reais.;123.456.789-09\n")
                                     << false << QString() << 0 << QStringList{"A importância de: Duzentos Reais."};
        QTest::newRow("a person's words that agree, printed as given")
            << QByteArray("numero;valor;recebido_de;importancia;cpf_rg\n"
                          "1;1.000,50;Fulano de Tal;mil reais e cinquenta centavos;123.456.789-09\n")
            << false << QString() << 0 << QStringList{"A importância de: mil reais e cinquenta centavos"};
    }

    void rowsGoThroughTheWindowsChecks()
    {
        QFETCH(QByteArray, csv);
        QFETCH(bool, acceptWarnings);
        QFETCH(QString, said);
        QFETCH(int, exitCode);
        QFETCH(QStringList, printed);
        Write(QStringLiteral("a.csv"), csv);
        QStringList arguments{"--batch", "a.csv", "--output", "a.pdf", "--register", "livro.sqlite", "--new-book"};
        if (acceptWarnings)
            arguments << QStringLiteral("--accept-warnings");
        const Outcome outcome = Recibo(arguments);
        QCOMPARE(outcome.err, said);
        QCOMPARE(outcome.exitCode, exitCode);
        if (exitCode != 0) {
            QCOMPARE(outcome.out, QString());
            QVERIFY(!QFile::exists(Path(QStringLiteral("a.pdf"))));
            QVERIFY(!QFile::exists(Path(QStringLiteral("livro.sqlite"))));
            return;
        }
        const QStringList lines = PageLines(Path(QStringLiteral("a.pdf")), 1);
        for (const QString& line : printed)
            QVERIFY2(lines.contains(line), qPrintable(lines.join(u'\n')));
        QCOMPARE(NumbersInBook().size(), ReadPdf(Path(QStringLiteral("a.pdf"))).pages);
    }

    // A spreadsheet's own total row is no receipt: by its payer's word, or
    // as the sum of the rows above with no address or reference of its own.
    void aTotalRowIsNoReceipt_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("said");

        const QByteArray header = "numero;valor;recebido_de;endereco;referente\n"
                                  "1;R$ 1.000,00;Ana;Rua A, 1;Aluguel\n"
                                  "2;R$ 3.650,00;Bia;Rua B, 2;Aluguel\n";
        const auto rows = [&](const char* more) { return QByteArray(header + more); };
        const auto total = [](const char* where, const QString& what) {
            return QStringLiteral("a.csv:") + QLatin1StringView(where) + what +
                   QStringLiteral(": parece a linha de total da planilha, não um recibo; apague-a\n");
        };
        const auto sum = [](const QString& amount) {
            return amount + QStringLiteral(" é a soma das 2 linhas acima, e a linha não tem endereço nem referência");
        };
        QTest::newRow("Total in the payer column")
            << rows("3;R$ 4.650,00;Total;;\n") << total("4:recebido_de: ", QStringLiteral("\"Total\""));
        QTest::newRow("Total geral, in capitals")
            << rows("3;9,99;TOTAL GERAL:;;\n") << total("4:recebido_de: ", QStringLiteral("\"TOTAL GERAL:\""));
        QTest::newRow("Subtotal between the rows")
            << QByteArray("numero;valor;recebido_de\n1;10;Ana\n2;20;Subtotal\n3;30;Bia\n")
            << total("3:recebido_de: ", QStringLiteral("\"Subtotal\""));
        QTest::newRow("Soma, accented") << rows("3;1;Sôma;;\n") << total("4:recebido_de: ", QStringLiteral("\"Sôma\""));
        QTest::newRow("the sum, with an empty payer")
            << rows("3;4.650,00;;;\n")
            << QStringLiteral("a.csv:4:recebido_de: O campo \"Recebi (emos) de\" está vazio.\n") +
                   total("4:valor: ", sum(QStringLiteral("R$ 4.650,00")));
        QTest::newRow("the sum, with a payer and nothing else")
            << rows("3;4650;Geral;;\n") << total("4:valor: ", sum(QStringLiteral("R$ 4.650,00")));
        QTest::newRow("the sum of the rows since the last subtotal")
            << rows("3;4650;Subtotal;;\n4;R$ 10,00;Caio;Rua C;Aluguel\n5;R$ 20,00;Dora;Rua D;Aluguel\n6;30;Geral;;\n")
            << total("4:recebido_de: ", QStringLiteral("\"Subtotal\"")) +
                   total("7:valor: ", sum(QStringLiteral("R$ 30,00")));
        QTest::newRow("the sum, with its own address, is a receipt") << rows("3;4650;Caio;Rua C;\n") << QString();
        QTest::newRow("the sum, where no row has an address, is a receipt")
            << QByteArray("numero;valor;recebido_de\n1;10;Ana\n2;20;Bia\n3;30;Caio\n") << QString();
        QTest::newRow("the value of the one row above is a receipt")
            << QByteArray("numero;valor;recebido_de;endereco\n1;10;Ana;Rua A\n2;10;;\n")
            << QStringLiteral("a.csv:3:recebido_de: O campo \"Recebi (emos) de\" está vazio.\n");
        QTest::newRow("Total within a payer's name") << rows("3;5;Total Peças Ltda;;\n") << QString();
    }

    void aTotalRowIsNoReceipt()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, said);
        Write(QStringLiteral("a.csv"), csv);
        const Outcome outcome = Recibo(
            {"--batch", "a.csv", "--output", "a.pdf", "--register", "livro.sqlite", "--new-book", "--accept-warnings"});
        QCOMPARE(outcome.err, said);
        QCOMPARE(outcome.exitCode, said.isEmpty() ? 0 : 1);
        QCOMPARE(QFile::exists(Path(QStringLiteral("livro.sqlite"))), said.isEmpty());
    }

    // A value of zero prints an empty "A importância de": a warning.
    void aValueOfZeroIsAWarning()
    {
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;0,00;Ana\n2;R$ 1,00;Bia\n");
        const QString warning =
            QStringLiteral("a.csv:2:valor: aviso: O valor é R$ 0,00: o recibo não diria importância "
                           "alguma.\n");
        const QStringList arguments{"--batch",    "a.csv",        "--output",  "a.pdf",
                                    "--register", "livro.sqlite", "--new-book"};
        Outcome outcome = Recibo(arguments);
        QVERIFY2(outcome.err.startsWith(warning) && outcome.err.contains(QStringLiteral("--accept-warnings")),
                 qPrintable(outcome.err));
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(!QFile::exists(Path(QStringLiteral("a.pdf"))));
        outcome = Recibo(arguments + QStringList{"--accept-warnings"});
        QCOMPARE(outcome.err, warning);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(NumbersInBook(), (QStringList{"1", "2"}));
    }

    // The window's own captions name the columns, where they name one.
    void theWindowsCaptionsNameColumns()
    {
        Write(QStringLiteral("a.csv"), "RECIBO Nº;Valor R$;Recebi (emos) de:;A importância de:;Dia/Mês/Ano (por "
                                       "extenso);Emitente;CPF/RG;Endereço do emitente\n"
                                       "7;10;Ana;Dez Reais.;05/12/2026;Maria;529.982.247-25;Av. B, 2\n");
        Outcome outcome = Recibo({"--batch", "a.csv", "--output", "a.pdf", "--no-register"});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.exitCode, 0);
        const QStringList lines = PageLines(Path(QStringLiteral("a.pdf")), 1);
        for (const QString& line :
             {QStringLiteral("Nº 7 RECIBO VALOR R$ 10,00"), QStringLiteral("Recebi (emos) de: Ana"),
              QStringLiteral("A importância de: Dez Reais."), QStringLiteral("Emitente: Maria CPF/RG: 529.982.247-25"),
              QStringLiteral("Endereço: Av. B, 2")})
            QVERIFY2(lines.contains(line), qPrintable(lines.join(u'\n')));
        QVERIFY2(
            std::any_of(lines.begin(), lines.end(),
                        [](const QString& line) { return line.endsWith(QStringLiteral("05 de dezembro de 2026")); }),
            qPrintable(lines.join(u'\n')));

        // "Cidade e data" is the caption of two.
        Write(QStringLiteral("b.csv"), "numero;valor;Cidade e data\n1;10;Recife\n");
        outcome = Recibo({"--batch", "b.csv", "--output", "b.pdf", "--no-register"});
        QCOMPARE(outcome.err, QStringLiteral("b.csv:1:Cidade e data: coluna ambígua: pode ser cidade ou data; dê-lhe o "
                                             "nome de uma delas\n"));
        QCOMPARE(outcome.exitCode, 1);
    }

    // A control character in a field is an error at its line and column,
    // with nothing recorded: not a NUL stored in the book.
    void aControlCharacterIsAnError()
    {
        Write(QStringLiteral("a.csv"), QByteArray("numero;valor;recebido_de;referente\n1;10;Ana;Aluguel\n"
                                                  "2;10;Jo\x00\xC3\xA3o;\"linha 1\r\nlinha\t2\"\n3;10;Bia;\x07\n",
                                                  94));
        const Outcome outcome = Recibo(
            {"--batch", "a.csv", "--output", "a.pdf", "--register", "livro.sqlite", "--new-book", "--accept-warnings"});
        QCOMPARE(
            outcome.err,
            QStringLiteral("a.csv:3:recebido_de: caractere de controle (U+0000) na posição 3 do texto: apague-o da "
                           "planilha\n"
                           "a.csv:5:referente: caractere de controle (U+0007) na posição 1 do texto: apague-o da "
                           "planilha\n"));
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(!QFile::exists(Path(QStringLiteral("livro.sqlite"))));
        QVERIFY(!QFile::exists(Path(QStringLiteral("a.pdf"))));
    }

    // A book named that is not there is most often a name mistyped: it is
    // refused, and begun only when asked for, by a batch that prints. The
    // default book is made on first use, by a batch that prints.
    void aBookIsNeverStartedByAccident()
    {
        Write(QStringLiteral("bom.csv"), "numero;valor;recebido_de\n;10;Ana\n;20;Bia\n");
        Write(QStringLiteral("ruim.csv"), "numero;valor;recebido_de\n;10;\n");
        const QStringList pdf{QStringLiteral("--output"), QStringLiteral("a.pdf")};
        const QString book = Told(Path(QStringLiteral("livor.sqlite")));

        const Outcome mistyped = Recibo(QStringList{"--batch", "bom.csv", "--register", "livor.sqlite"} + pdf);
        QCOMPARE(mistyped.err, QStringLiteral("recibo: O livro ") + book +
                                   QStringLiteral(" não existe; para começar um livro novo nesse arquivo use "
                                                  "--new-book\n"));
        QCOMPARE(mistyped.exitCode, 3);
        const Outcome failing =
            Recibo(QStringList{"--batch", "ruim.csv", "--register", "livor.sqlite", "--new-book"} + pdf);
        QCOMPARE(failing.exitCode, 1);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"bom.csv", "ruim.csv"}));

        const Outcome begun =
            Recibo(QStringList{"--batch", "bom.csv", "--register", "livor.sqlite", "--new-book"} + pdf);
        QCOMPARE(begun.err, QString());
        QCOMPARE(begun.exitCode, 0);
        QCOMPARE(begun.out, QStringLiteral("2 recibos em a.pdf (Nº 1 a 2), total R$ 30,00\n"));
        const QByteArray contents = Contents(QStringLiteral("livor.sqlite"));
        const Outcome again =
            Recibo(QStringList{"--batch", "bom.csv", "--register", "livor.sqlite", "--new-book"} + pdf);
        QCOMPARE(again.err, QStringLiteral("recibo: O livro ") + book +
                                QStringLiteral(" já existe; para acrescentar os recibos a ele, tire --new-book\n"));
        QCOMPARE(again.exitCode, 3);
        QCOMPARE(Contents(QStringLiteral("livor.sqlite")), contents);
        const Outcome next = Recibo(QStringList{"--batch", "bom.csv", "--register", "livor.sqlite"} + pdf);
        QCOMPARE(next.out, QStringLiteral("2 recibos em a.pdf (Nº 3 a 4), total R$ 30,00\n"));

        // The default book, in a data folder of the test's own.
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        const bool dataSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("dados"))));
        const auto restore =
            qScopeGuard([&] { dataSet ? qputenv("XDG_DATA_HOME", data) : qunsetenv("XDG_DATA_HOME"); });
        QCOMPARE(Recibo(QStringList{"--batch", "ruim.csv"} + pdf).exitCode, 1);
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("dados"))));
        const Outcome first = Recibo(QStringList{"--batch", "bom.csv"} + pdf);
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out, QStringLiteral("2 recibos em a.pdf (Nº 1 a 2), total R$ 30,00\n"));
        QVERIFY(QFileInfo(Path(QStringLiteral("dados/recibo/recibos.sqlite"))).isFile());
    }

    // An empty file named as the book is no book: the batch does not write
    // it without --new-book, and with it begins the book there.
    void anEmptyFileIsNoBook()
    {
        Write(QStringLiteral("bom.csv"), "numero;valor;recebido_de\n;10;Ana\n");
        Write(QStringLiteral("vazio.sqlite"), QByteArray());
        const QStringList batch{"--batch", "bom.csv", "--output", "a.pdf", "--register", "vazio.sqlite"};
        const Outcome refused = Recibo(batch);
        QCOMPARE(refused.err, QStringLiteral("recibo: O livro ") + Told(Path(QStringLiteral("vazio.sqlite"))) +
                                  QStringLiteral(" é um arquivo vazio, não um livro de recibos; para começar um livro "
                                                 "novo nesse arquivo use --new-book\n"));
        QCOMPARE(refused.exitCode, 3);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"bom.csv", "vazio.sqlite"}));
        QCOMPARE(QFileInfo(Path(QStringLiteral("vazio.sqlite"))).size(), 0);

        const Outcome begun = Recibo(batch + QStringList{"--new-book"});
        QCOMPARE(begun.err, QString());
        QCOMPARE(begun.out, QStringLiteral("1 recibo em a.pdf (Nº 1), total R$ 10,00\n"));
        QCOMPARE(ReceiptStore(Path(QStringLiteral("vazio.sqlite"))).Summarize({}).count, 1);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"a.pdf", "bom.csv", "vazio.sqlite"}));
    }

    // An export is a batch's input: its own columns are read past, and it
    // prints the receipts it holds as they were printed.
    void anExportIsReadBackByTheBatch()
    {
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de;endereco;referente;cidade;data;emitente;cpf_rg\n"
                                       "101;1.500,00;João da Silva;Rua das Flores, 45;\"Aluguel de dezembro\n"
                                       "apartamento 12\";São Paulo;05/12/2026;Maria Souza;123.456.789-09\n"
                                       ";2350;\"Lima; Ana\";Rua B, 7;Aluguel de dezembro;São Paulo;;Maria Souza;\n");
        QCOMPARE(Batch(QStringLiteral("a.csv"), QStringLiteral("a.pdf")).exitCode, 0);
        QCOMPARE(Recibo({QStringLiteral("--export"), QStringLiteral("recibos.csv"), QStringLiteral("--register"),
                         QStringLiteral("livro.sqlite")})
                     .exitCode,
                 0);
        const Outcome again =
            Recibo({QStringLiteral("--batch"), QStringLiteral("recibos.csv"), QStringLiteral("--output"),
                    QStringLiteral("b.pdf"), QStringLiteral("--no-register")});
        QCOMPARE(again.err, QString());
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out, QStringLiteral("2 recibos em b.pdf (Nº 101 a 102), total R$ 3.850,00\n"));
        for (int page = 1; page <= 2; ++page)
            QCOMPARE(PageLines(Path(QStringLiteral("b.pdf")), page), PageLines(Path(QStringLiteral("a.pdf")), page));

        // A text a spreadsheet would take for a formula is exported behind an
        // apostrophe, and printed again as it was.
        Write(QStringLiteral("f.csv"), "numero;valor;recebido_de;referente\n7;10;=1+1;@SOMA(A1)\n");
        QCOMPARE(Batch(QStringLiteral("f.csv"), QStringLiteral("f.pdf")).exitCode, 0);
        QCOMPARE(Recibo({QStringLiteral("--export"), QStringLiteral("formulas.csv"), QStringLiteral("--register"),
                         QStringLiteral("livro.sqlite")})
                     .exitCode,
                 0);
        const QString formulas = QString::fromUtf8(Contents(QStringLiteral("formulas.csv")));
        QVERIFY2(formulas.contains(QStringLiteral("\r\n7;10,00;'=1+1;;Dez Reais.;'@SOMA(A1);")), qPrintable(formulas));
        QCOMPARE(Recibo({QStringLiteral("--batch"), QStringLiteral("formulas.csv"), QStringLiteral("--output"),
                         QStringLiteral("g.pdf"), QStringLiteral("--no-register")})
                     .exitCode,
                 0);
        for (int page = 1; page <= 3; ++page)
            QCOMPARE(
                PageLines(Path(QStringLiteral("g.pdf")), page),
                PageLines(Path(page < 3 ? QStringLiteral("a.pdf") : QStringLiteral("f.pdf")), page < 3 ? page : 1));

        // A column it does not know is still an error.
        QByteArray exported = Contents(QStringLiteral("recibos.csv"));
        exported.replace("valor_centavos", "observacao");
        Write(QStringLiteral("recibos.csv"), exported);
        const Outcome unknown =
            Recibo({QStringLiteral("--batch"), QStringLiteral("recibos.csv"), QStringLiteral("--output"),
                    QStringLiteral("c.pdf"), QStringLiteral("--no-register")});
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.err.startsWith(QStringLiteral("recibos.csv:1:observacao: coluna desconhecida")),
                 qPrintable(unknown.err));
    }

    void exportsTheWholeBook()
    {
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;1500;Ana\n2;10;\"Silva; José\"\n");
        QCOMPARE(Batch(QStringLiteral("a.csv"), QStringLiteral("a.pdf")).exitCode, 0);
        const Outcome outcome = Recibo({QStringLiteral("--export"), QStringLiteral("recibos.csv"),
                                        QStringLiteral("--register"), QStringLiteral("livro.sqlite")});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.err, QString());
        const QStringList lines =
            QString::fromUtf8(Contents(QStringLiteral("recibos.csv"))).split(QStringLiteral("\r\n"));
        QVERIFY(Contents(QStringLiteral("recibos.csv")).startsWith("\xEF\xBB\xBF"));
        QCOMPARE(lines.value(0),
                 QStringLiteral("numero;valor;recebido_de;endereco;importancia;referente;cidade;data;emitente;"
                                "cpf_rg;endereco_emitente;emitido_em;situacao;reimpressoes;cancelado_em;"
                                "motivo_cancelamento;valor_centavos"));
        // Issued in local time as a spreadsheet reads a date and a time, the value in centavos.
        const QRegularExpression first(
            QStringLiteral("^1;1\\.500,00;Ana;;Um Mil, e Quinhentos Reais\\.;;;") + Today() +
            QStringLiteral(";;;;\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d;emitido;0;;;150000$"));
        QVERIFY2(first.match(lines.value(1)).hasMatch(), qPrintable(lines.value(1)));
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("2;10,00;\"Silva; José\";")), qPrintable(lines.value(2)));
        const QDateTime issued =
            QDateTime::fromString(lines.value(1).section(u';', 11, 11), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(std::abs(issued.secsTo(QDateTime::currentDateTime())) < 600);
        QCOMPARE(outcome.out, QStringLiteral("2 recibos do livro de recibos ") +
                                  Told(Path(QStringLiteral("livro.sqlite"))) +
                                  QStringLiteral(" exportados em recibos.csv\n"));

        // The system's words in the message are Portuguese too.
        const Outcome nowhere = Recibo({QStringLiteral("--export"), QStringLiteral("nao-existe/recibos.csv"),
                                        QStringLiteral("--register"), QStringLiteral("livro.sqlite")});
        QCOMPARE(nowhere.exitCode, 3);
        QCOMPARE(nowhere.err, QStringLiteral("recibo: ") + Told(QStringLiteral("nao-existe/recibos.csv")) +
                                  QStringLiteral(": o arquivo não pôde ser gravado (") +
                                  SystemSays(QStringLiteral("Não existe o arquivo ou pasta"),
                                             QStringLiteral("Caminho não encontrado.")) +
                                  QStringLiteral(")\n"));

        // A book that is not there is not made by exporting it.
        const Outcome mistyped = Recibo({QStringLiteral("--export"), QStringLiteral("outro.csv"),
                                         QStringLiteral("--register"), QStringLiteral("livor.sqlite")});
        QCOMPARE(mistyped.exitCode, 3);
        QCOMPARE(mistyped.err, QStringLiteral("recibo: Livro de recibos ") +
                                   Told(Path(QStringLiteral("livor.sqlite"))) +
                                   QStringLiteral(": o arquivo não existe; nada foi exportado\n"));
        QVERIFY(!QFile::exists(Path(QStringLiteral("livor.sqlite"))));
        QVERIFY(!QFile::exists(Path(QStringLiteral("outro.csv"))));

        Write(QStringLiteral("livro.sqlite"), "not a book");
        const Outcome broken = Recibo({QStringLiteral("--export"), QStringLiteral("outro.csv"),
                                       QStringLiteral("--register"), QStringLiteral("livro.sqlite")});
        QCOMPARE(broken.exitCode, 3);
        QVERIFY(!QFile::exists(Path(QStringLiteral("outro.csv"))));
        QCOMPARE(Contents(QStringLiteral("livro.sqlite")), QByteArray("not a book"));
    }

    // A book on a disk with no room left at all cannot even be opened: the
    // message says the disk is full, not that the book is unreadable, and
    // the book is left as it was.
    void aBookOnAFullDiskIsToldAsSuch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("tail");
        QTest::newRow("batch") << QStringList{"--batch", "b.csv", "--output", "b.pdf"}
                               << "(o disco está cheio); nada foi impresso\n";
        QTest::newRow("export") << QStringList{"--export", "recibos.csv"} << "(o disco está cheio)\n";
    }

    void aBookOnAFullDiskIsToldAsSuch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, tail);
        const QString full = Path(QStringLiteral("cheio"));
        QVERIFY(QDir().mkpath(full));
        RECIBO_SMALL_DISK(disk, full, "256k");
        const QStringList book{QStringLiteral("--register"), QStringLiteral("cheio/livro.sqlite")};
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;10;Fulano de Tal\n");
        QCOMPARE(Recibo(QStringList{"--batch", "a.csv", "--output", "a.pdf", "--new-book"} + book).exitCode, 0);
        {
            QFile filler(full + QStringLiteral("/enche"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(1024, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        const QByteArray before = Contents(QStringLiteral("cheio/livro.sqlite"));
        Write(QStringLiteral("b.csv"), "numero;valor;recebido_de\n;20;Fulano de Tal\n");

        const Outcome outcome = Recibo(arguments + book);
        QVERIFY2(outcome.err.startsWith(QStringLiteral("recibo: Livro de recibos ") + Told(full)) &&
                     outcome.err.endsWith(tail),
                 qPrintable(outcome.err));
        QCOMPARE(outcome.exitCode, 3);
        QCOMPARE(Contents(QStringLiteral("cheio/livro.sqlite")), before);
        QVERIFY(!QFile::exists(Path(QStringLiteral("b.pdf"))));
        QVERIFY(!QFile::exists(Path(QStringLiteral("recibos.csv"))));
    }

    // An export into a disk that fills up says so, and the file exported
    // there before stays as it was, with nothing beside it.
    void anExportOnAFullDiskSaysWhy()
    {
        const QString full = Path(QStringLiteral("cheio"));
        QVERIFY(QDir().mkpath(full));
        RECIBO_SMALL_DISK(disk, full, "64k");
        QByteArray csv = "numero;valor;referente;recebido_de\n";
        for (int row = 1; row <= 1000; ++row)
            csv += QByteArray::number(row) + ";10;Aluguel de dezembro;Ana\n";
        Write(QStringLiteral("a.csv"), csv);
        QCOMPARE(Batch(QStringLiteral("a.csv"), QStringLiteral("a.pdf")).exitCode, 0);
        Write(QStringLiteral("cheio/recibos.csv"), "exported before\n");

        const Outcome outcome = Recibo({QStringLiteral("--export"), QStringLiteral("cheio/recibos.csv"),
                                        QStringLiteral("--register"), QStringLiteral("livro.sqlite")});
        QCOMPARE(outcome.exitCode, 3);
        QCOMPARE(outcome.err,
                 QStringLiteral("recibo: ") + Told(QStringLiteral("cheio/recibos.csv")) +
                     QStringLiteral(": o arquivo não pôde ser gravado (") +
                     SystemSays(QStringLiteral("Não há mais espaço no dispositivo"), QStringLiteral("Disco cheio.")) +
                     QStringLiteral(")\n"));
        QCOMPARE(Contents(QStringLiteral("cheio/recibos.csv")), QByteArray("exported before\n"));
        QCOMPARE(QDir(full).entryList(QDir::Files | QDir::Hidden), QStringList{"recibos.csv"});
    }

    // --register without --batch: the window keeps its receipts in that book,
    // which it opens once it is up; a book of that name that does not exist
    // is asked about first, and not started before the answer.
    void theWindowUsesTheBookGiven()
    {
        RECIBO_SKIP_ON_WINDOWS("under Wine the window does not end on QProcess::terminate's WM_CLOSE (not understood)");
        {
            ReceiptStore store(Path(QStringLiteral("janela.sqlite")));
        }
        QVERIFY(!QFile::exists(Path(QStringLiteral("janela.sqlite-wal"))));
        const auto start = [this](QProcess& window, const QString& book) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Qt's offscreen platform, or on Windows its own, where closing the window is a message to it.
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(Platform::DrawingPlatform()));
            window.setProcessEnvironment(environment);
            window.setWorkingDirectory(dir_.path());
            window.start(QStringLiteral(RECIBO_PROGRAM), {QStringLiteral("--register"), book});
            QVERIFY2(window.waitForStarted(), qPrintable(window.errorString()));
        };
        QProcess window;
        start(window, QStringLiteral("janela.sqlite"));
        // Opened by SQLite in its write-ahead mode: the log appears beside it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Path(QStringLiteral("janela.sqlite-wal"))), 30000);
        QCOMPARE(window.state(), QProcess::Running);
        window.terminate();
        QVERIFY2(window.waitForFinished(30000), qPrintable(window.errorString()));

        QProcess asking;
        start(asking, QStringLiteral("nenhum.sqlite"));
        QTest::qWait(1500);
        QCOMPARE(asking.state(), QProcess::Running);
        QVERIFY(!QFile::exists(Path(QStringLiteral("nenhum.sqlite"))));
        asking.terminate();
        QVERIFY2(asking.waitForFinished(30000), qPrintable(asking.errorString()));
        QVERIFY(!QFile::exists(Path(QStringLiteral("nenhum.sqlite"))));

        // --new-book has answered already: the book is started at once.
        QProcess starting;
        starting.setProcessEnvironment(asking.processEnvironment());
        starting.setWorkingDirectory(dir_.path());
        starting.start(QStringLiteral(RECIBO_PROGRAM),
                       {QStringLiteral("--register"), QStringLiteral("novo.sqlite"), QStringLiteral("--new-book")});
        QVERIFY2(starting.waitForStarted(), qPrintable(starting.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Path(QStringLiteral("novo.sqlite"))), 30000);
        starting.terminate();
        QVERIFY2(starting.waitForFinished(30000), qPrintable(starting.errorString()));
    }

    // The window with no display to open on says so in one line, in
    // Portuguese as every other message of the program.
    void theWindowWithoutADisplaySaysSo()
    {
        RECIBO_SKIP_ON_WINDOWS("Windows always has its desktop");
        Write(QStringLiteral("a.recibo"), "{}");
        for (const QStringList& arguments : {QStringList{}, QStringList{"a.recibo"}}) {
            const Outcome outcome = Recibo(arguments);
            QCOMPARE(outcome.exitCode, 1);
            QCOMPARE(outcome.err,
                     QStringLiteral("recibo: nenhuma tela encontrada (DISPLAY não está definida); abra o "
                                    "programa numa sessão gráfica, ou sem tela com: xvfb-run -a recibo\n"));
        }
    }

    // Wrong command lines: exit status 2, a message and the hint, nothing done.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("neither output nor printer")
            << QStringList{"--batch", "a.csv"}
            << QStringLiteral("--batch precisa de --output SAIDA.pdf ou de --printer NOME (um dos dois)");
        QTest::newRow("both output and printer")
            << QStringList{"--batch", "a.csv", "--output", "a.pdf", "--printer", "x"}
            << QStringLiteral("--batch precisa de --output SAIDA.pdf ou de --printer NOME (um dos dois)");
        QTest::newRow("three copies") << QStringList{"--batch", "a.csv", "--output", "a.pdf", "--copies", "3"}
                                      << QStringLiteral("--copies é 1 ou 2, não \"3\"");
        QTest::newRow("unknown option") << QStringList{"--bacth", "a.csv"}
                                        << QStringLiteral("Opção desconhecida 'bacth'.");
        QTest::newRow("option without its value")
            << QStringList{"--batch", "a.csv", "--output"} << QStringLiteral("Faltando valor após '--output'.");
        QTest::newRow("register and no-register")
            << QStringList{"--batch", "a.csv", "--output", "a.pdf", "--register", "b.sqlite", "--no-register"}
            << QStringLiteral("--register e --no-register não vão juntos");
        QTest::newRow("output without batch")
            << QStringList{"--output", "a.pdf"}
            << QStringLiteral("--output, --printer, --copies, --no-register e --accept-warnings só valem com --batch");
        QTest::newRow("two prepared receipts")
            << QStringList{"a.recibo", "b.recibo"} << QStringLiteral("só um ARQUIVO.recibo de cada vez");
        QTest::newRow("export with batch") << QStringList{"--export", "r.csv", "--batch", "a.csv"}
                                           << QStringLiteral("--batch e --export não vão juntos");
        QTest::newRow("new book without a book named")
            << QStringList{"--batch", "a.csv", "--output", "a.pdf", "--new-book"}
            << QStringLiteral("--new-book precisa de --register ARQUIVO");
        QTest::newRow("export with new book")
            << QStringList{"--export", "r.csv", "--register", "b.sqlite", "--new-book"}
            << QStringLiteral("--export só aceita --register");
        QTest::newRow("a password in the server's address")
            << QStringList{"--batch", "a.csv", "--output", "a.pdf", "--register", "postgresql://ana:segredo@srv/livro"}
            << QStringLiteral("--register: a senha não vai no endereço do livro de recibos, onde outros programas a "
                              "veriam: guarde-a pelo menu Arquivo > Livro de recibos..., em ~/.pgpass ou em "
                              "PGPASSWORD");
        QTest::newRow("a server's address without its database")
            << QStringList{"--export", "r.csv", "--register", "postgres://ana@srv"}
            << QStringLiteral("--register: falta o nome do banco no endereço do livro de recibos: use "
                              "postgresql://usuário@servidor:porta/banco");
        QTest::newRow("a new book on a server")
            << QStringList{"--batch",   "a.csv", "--output", "a.pdf", "--register", "postgresql://ana@srv/livro",
                           "--new-book"}
            << QStringLiteral("--new-book só vale para um livro em arquivo");
        QTest::newRow("import without a server")
            << QStringList{"--import-book", "b.sqlite"}
            << QStringLiteral("--import-book precisa de --register postgresql://... (o servidor que recebe os "
                              "recibos)");
        QTest::newRow("import into a file")
            << QStringList{"--import-book", "b.sqlite", "--register", "c.sqlite"}
            << QStringLiteral("--import-book precisa de --register postgresql://... (o servidor que recebe os "
                              "recibos)");
        QTest::newRow("import with a batch")
            << QStringList{"--import-book", "b.sqlite", "--register", "postgresql://ana@srv/livro", "--batch", "a.csv"}
            << QStringLiteral("--import-book só aceita --register");
        QTest::newRow("warnings accepted without batch")
            << QStringList{"--accept-warnings"}
            << QStringLiteral("--output, --printer, --copies, --no-register e --accept-warnings só valem com --batch");
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Outcome outcome = Recibo(arguments);
        QCOMPARE(outcome.exitCode, 2);
        QCOMPARE(outcome.err, QStringLiteral("recibo: ") + message +
                                  QStringLiteral("\nUse \"recibo --help\" para ver as opções.\n"));
        QCOMPARE(outcome.out, QString());
        QVERIFY(!QFile::exists(Path(QStringLiteral("a.pdf"))));
    }

    void helpAndVersion()
    {
        const Outcome help = Recibo({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        for (const char* option :
             {"--batch <ENTRADA.csv>", "--output <SAIDA.pdf>", "--printer <NOME>", "--copies <1|2>",
              "--register <ARQUIVO|URI>", "--new-book", "--no-register", "--accept-warnings", "--export <RECIBOS.csv>",
              "--import-book <ARQUIVO>", "Mostra esta ajuda"})
            QVERIFY2(help.out.contains(QString::fromUtf8(option)), option);
        const Outcome version = Recibo({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(QRegularExpression(QStringLiteral("^recibo \\d+\\.\\d+\\.\\d+\n$")).match(version.out).hasMatch(),
                 qPrintable(version.out));
    }

    // The output cannot be written: exit status 3, the reason, and the file
    // that was there left byte for byte.
    void anOutputThatCannotBeWrittenIsTold()
    {
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;10;Fulano de Tal\n");
        const Outcome missing = Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--output"),
                                        QStringLiteral("nao-existe/a.pdf"), QStringLiteral("--no-register")});
        QCOMPARE(missing.exitCode, 3);
        QVERIFY2(missing.err.startsWith(QStringLiteral("recibo: nao-existe/a.pdf: não foi possível gravar em ")),
                 qPrintable(missing.err));

        // A folder in the target's place: the PDF is written, but cannot be put there.
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("pasta.pdf/dentro")));
        const Outcome folder = Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--output"),
                                       QStringLiteral("pasta.pdf"), QStringLiteral("--no-register")});
        QCOMPARE(folder.exitCode, 3);
        QVERIFY2(folder.err.startsWith(QStringLiteral("recibo: pasta.pdf: não foi possível pôr o PDF no lugar: ")),
                 qPrintable(folder.err));
        QVERIFY(QFileInfo(Path(QStringLiteral("pasta.pdf/dentro"))).isDir());
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.csv"});

        const Outcome unreadable =
            Recibo({QStringLiteral("--batch"), QStringLiteral("nenhum.csv"), QStringLiteral("--output"),
                    QStringLiteral("a.pdf"), QStringLiteral("--no-register")});
        QCOMPARE(unreadable.exitCode, 1);
        QVERIFY2(unreadable.err.startsWith(QStringLiteral("recibo: nenhum.csv: não foi possível ler: ")),
                 qPrintable(unreadable.err));
    }

    // An output named through a link goes where the link points, and the
    // link stays; a pipe in the output's place is no file to replace.
    void anOutputThroughALinkOrNoPlainFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link") << QStringLiteral("link");
        QTest::newRow("link to no file yet") << QStringLiteral("dangling");
        QTest::newRow("pipe") << QStringLiteral("pipe");
    }

    void anOutputThroughALinkOrNoPlainFile()
    {
        QFETCH(QString, kind);
        if (kind == QStringLiteral("pipe") && !FoldersHoldFifos())
            QSKIP("Windows' folders hold no named pipes");
        if (kind != QStringLiteral("pipe") && !LinksAreFollowed())
            QSKIP("QFile::link makes a shortcut here, a file of its own, not a link the system follows");
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("meses")));
        if (kind == QStringLiteral("link"))
            Write(QStringLiteral("meses/dezembro.pdf"), "%PDF-1.4 an earlier month\n");
        if (kind == QStringLiteral("pipe"))
            QVERIFY2(MakePipe(Path(QStringLiteral("saida.pdf"))).isEmpty(), "no named pipe");
        else
            QVERIFY(QFile::link(QStringLiteral("meses/dezembro.pdf"), Path(QStringLiteral("saida.pdf"))));
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;10;Fulano de Tal\n");

        const Outcome outcome = Batch(QStringLiteral("a.csv"), QStringLiteral("saida.pdf"));
        const QFileInfo output(Path(QStringLiteral("saida.pdf")));
        if (kind == QStringLiteral("pipe")) {
            QCOMPARE(outcome.err, QStringLiteral("recibo: saida.pdf: não é um arquivo comum; nada foi gravado nem "
                                                 "registrado\n"));
            QCOMPARE(outcome.exitCode, 3);
            QVERIFY(!output.isFile() && output.exists());
            QCOMPARE(NumbersInBook(), QStringList());
            QVERIFY(QFile::remove(output.filePath()));
        } else {
            QCOMPARE(outcome.err, QString());
            QCOMPARE(outcome.exitCode, 0);
            QVERIFY(output.isSymLink());
            QCOMPARE(ReadPdf(Path(QStringLiteral("meses/dezembro.pdf"))).pages, 1);
            QCOMPARE(QDir(Path(QStringLiteral("meses"))).entryList(QDir::Files | QDir::Hidden),
                     QStringList{"dezembro.pdf"});
            QCOMPARE(NumbersInBook(), QStringList{"1"});
        }
    }

    // A PDF written again keeps the permissions it had; a new one gets those
    // the user's new files get.
    void aReplacedPdfKeepsItsPermissions()
    {
        RECIBO_SKIP_ON_WINDOWS("Windows' files have no owner's, group's and others' permissions; Qt gives them all");
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;10;Fulano de Tal\n");
        Write(QStringLiteral("privado.pdf"), "%PDF-1.4 an earlier month\n");
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
        QVERIFY(QFile::setPermissions(Path(QStringLiteral("privado.pdf")), owner));
        QCOMPARE(Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--output"),
                         QStringLiteral("privado.pdf"), QStringLiteral("--no-register")})
                     .exitCode,
                 0);
        QCOMPARE(ReadPdf(Path(QStringLiteral("privado.pdf"))).pages, 1);
        QCOMPARE(QFile::permissions(Path(QStringLiteral("privado.pdf"))) & ~(QFile::ReadUser | QFile::WriteUser),
                 owner);
    }

    // No print service to ask: the message says so, rather than that the
    // printer named is not there.
    void noPrintServiceIsTold_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("said");
        const QString none =
            QStringLiteral("(não há nenhuma impressora: o serviço de impressão, o CUPS, está parado ou "
                           "não tem impressoras)");
        QTest::newRow("a printer named") << "Recibos"
                                         << "recibo: impressora \"Recibos\" não encontrada " + none + "\n";
        QTest::newRow("the default printer")
            << ""
            << "recibo: não há impressora padrão " + none + "; diga qual com --printer NOME\n";
    }

    void noPrintServiceIsTold()
    {
        // Under Wine a program that finds no scheduler drops Wine's printers,
        // which the suites beside print on; scripts/windows-test tells it there.
        RECIBO_SKIP_ON_WINDOWS("the print service stopped is checked by scripts/windows-test, not beside other suites");
        QFETCH(QString, printer);
        QFETCH(QString, said);
        const QByteArray before = qgetenv("CUPS_SERVER");
        const bool wasSet = qEnvironmentVariableIsSet("CUPS_SERVER");
        qputenv("CUPS_SERVER", QFile::encodeName(Path(QStringLiteral("no-cups.sock"))));
        const auto restore = qScopeGuard([&] { wasSet ? qputenv("CUPS_SERVER", before) : qunsetenv("CUPS_SERVER"); });
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n1;10;Fulano de Tal\n");
        const Outcome outcome = Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--printer"),
                                        printer, QStringLiteral("--no-register")});
        QCOMPARE(outcome.err, said);
        QCOMPARE(outcome.exitCode, 3);
    }

    // One job on a real spooler: a scheduler of the test's own whose queue
    // writes what it prints into a PDF file.
    void printsOneJobOnAPrinter()
    {
        CupsScheduler scheduler;
        const QString failure = scheduler.Start();
        if (!failure.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no spooler of our own: ") + failure));
        QVERIFY2(scheduler.AddPdfQueue(QStringLiteral("Recibos")), qPrintable(scheduler.Failure()));
        QVERIFY2(scheduler.Run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("Recibos")}),
                 qPrintable(scheduler.Failure()));
        Write(QStringLiteral("a.csv"), "numero;valor;recebido_de\n11;100;Ana\n12;200;Bia\n13;300;Caio\n");

        const Outcome outcome = Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--printer"),
                                        QString(), QStringLiteral("--no-register")});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QStringLiteral("3 recibos na impressora Recibos (Nº 11 a 13), total R$ 600,00\n"));
        const QString printed = scheduler.OutputOf(QStringLiteral("Recibos"));
        QTRY_COMPARE_WITH_TIMEOUT(ReadPdf(printed).pages, 3, 30000);
        QVERIFY(PageLines(printed, 3).contains(QStringLiteral("Recebi (emos) de: Caio")));
        // The queue's name in another case is the queue, told by its own name.
        const Outcome otherCase =
            Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--printer"),
                    QStringLiteral("RECIBOS"), QStringLiteral("--no-register")});
        QCOMPARE(otherCase.err, QString());
        QCOMPARE(otherCase.out, QStringLiteral("3 recibos na impressora Recibos (Nº 11 a 13), total R$ 600,00\n"));

        QVERIFY2(scheduler.AddPdfQueue(QStringLiteral("Fechada")), qPrintable(scheduler.Failure()));
        QVERIFY2(scheduler.Run(QStringLiteral("cupsreject"), {QStringLiteral("Fechada")}),
                 qPrintable(scheduler.Failure()));
        const Outcome refused = Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--printer"),
                                        QStringLiteral("Fechada"), QStringLiteral("--no-register")});
        QCOMPARE(refused.exitCode, 3);
        QVERIFY2(refused.err.startsWith(QStringLiteral("recibo: Fechada: ")) &&
                     (refused.err.contains(QStringLiteral("não está aceitando trabalhos; nada foi registrado\n")) ||
                      refused.err.contains(QStringLiteral("not accepting jobs; nada foi registrado\n"))),
                 qPrintable(refused.err));

        const Outcome unknown = Recibo({QStringLiteral("--batch"), QStringLiteral("a.csv"), QStringLiteral("--printer"),
                                        QStringLiteral("Nenhuma"), QStringLiteral("--no-register")});
        QCOMPARE(unknown.exitCode, 3);
        QCOMPARE(unknown.err, QStringLiteral("recibo: impressora \"Nenhuma\" não encontrada\n"));
    }
};

QTEST_GUILESS_MAIN(BatchTest)

#include "tst_batch.moc"
