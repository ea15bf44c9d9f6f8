// The receipt book on a real PostgreSQL server, as desks use it: batches and single receipts at once, the server
// stopped, a wrong password, a database that is not a book, a file's receipts moved onto it.

#include "book/ReceiptStore.h"
#include "tests/support/Finished.h"
#include "tests/support/HeadlessEnvironment.h"
#include "tests/support/IssueNext.h"
#include "tests/support/NoTlsServer.h"
#include "tests/support/PdfNumbers.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

Receipt Sample(const QString& number, const QString& payer = QStringLiteral("Balcão"))
{
    Receipt r;
    r.Number = number;
    r.Value = QStringLiteral("10,00");
    r.ValueCentavos = 1000;
    r.ReceivedFrom = payer;
    r.AmountInWords = QStringLiteral("Dez Reais.");
    r.Reference = QStringLiteral("Mensalidade");
    r.City = QStringLiteral("São Paulo");
    r.Date = QStringLiteral("20 de dezembro de 2026");
    r.Issuer = QStringLiteral("Escola");
    return r;
}

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A spreadsheet of rows without numbers, each payer named after the batch and the row.
QByteArray Rows(const QString& batch, int count)
{
    QByteArray csv("numero;valor;recebido_de;referente;cidade;data;emitente\n");
    for (int i = 0; i < count; ++i)
        csv += QStringLiteral(";10,00;%1 %2;Mensalidade;São Paulo;20/12/2026;Escola\n").arg(batch).arg(i).toUtf8();
    return csv;
}

} // namespace

class ServerBookTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> database_;

    QString Path(const QString& name) const { return dir_.filePath(name); }

    void Prepare(QProcess& process, const QProcessEnvironment& extra = {}) const
    {
        QProcessEnvironment environment = HeadlessEnvironment();
        for (const QString& name : extra.keys())
            environment.insert(name, extra.value(name));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir_.path());
    }

    Outcome Recibo(const QStringList& arguments, const QProcessEnvironment& extra = {}) const
    {
        QProcess process;
        Prepare(process, extra);
        process.start(QStringLiteral(RECIBO_PROGRAM), arguments);
        Outcome outcome;
        if (!Finished(process, 300000))
            return outcome;
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    void Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        database_ = std::make_unique<TestDatabase>();
        if (!database_->Problem().isEmpty())
            QSKIP(qPrintable(database_->Problem()));
    }

    void cleanup()
    {
        database_.reset();
        QDir folder(dir_.path());
        for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QFileInfo(folder.filePath(name)).isDir() ? QDir(folder.filePath(name)).removeRecursively()
                                                     : QFile::remove(folder.filePath(name));
    }

    // Four batches of 250 rows and two desks issuing single receipts, all
    // at once on one server: no number twice, every receipt in, and each
    // PDF carries exactly the numbers the book gave its rows.
    void desksAtOnceGetEachNumberOnce()
    {
        const QString address = database_->Address().ToText();
        constexpr int Batches = 4;
        constexpr int Rows = 250;
        constexpr int Singles = 2;
        constexpr int Each = 25;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int b = 0; b < Batches; ++b) {
            Write(QStringLiteral("lote%1.csv").arg(b), ::Rows(QStringLiteral("Lote%1").arg(b), Rows));
            auto& batch = processes.emplace_back(std::make_unique<QProcess>());
            Prepare(*batch);
            batch->start(QStringLiteral(RECIBO_PROGRAM),
                         {QStringLiteral("--batch"), QStringLiteral("lote%1.csv").arg(b), QStringLiteral("--output"),
                          QStringLiteral("lote%1.pdf").arg(b), QStringLiteral("--register"), address});
        }
        for (int s = 0; s < Singles; ++s) {
            auto& desk = processes.emplace_back(std::make_unique<QProcess>());
            Prepare(*desk);
            desk->start(QCoreApplication::applicationFilePath(), IssueNextArguments(address, Each));
        }
        for (const auto& process : processes) {
            QVERIFY(Finished(*process, 300000));
            QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                     process->readAllStandardError().constData());
        }

        ReceiptStore store(database_->Address());
        const std::vector<StoredReceipt> all = store.List({}, {ReceiptOrder::IssuedAt, false}, 0, 10000);
        QCOMPARE(all.size(), std::size_t(Batches * Rows + Singles * Each));
        QSet<QString> numbers;
        for (const StoredReceipt& stored : all)
            numbers.insert(stored.receipt.Number);
        QCOMPARE(numbers.size(), qsizetype(all.size()));
        QVERIFY(store.Duplicates().empty());
        for (int b = 0; b < Batches; ++b) {
            // The book's numbers of this batch's rows, in row order.
            QStringList recorded(Rows);
            for (const StoredReceipt& stored : all) {
                const QString prefix = QStringLiteral("Lote%1 ").arg(b);
                if (stored.receipt.ReceivedFrom.startsWith(prefix))
                    recorded[stored.receipt.ReceivedFrom.mid(prefix.size()).toInt()] = stored.receipt.Number;
            }
            QCOMPARE(PdfNumbers(Path(QStringLiteral("lote%1.pdf").arg(b))), recorded);
        }
    }

    // The server stopped while a batch's pages are drawn: the batch says
    // the server does not answer and exits 3; the PDF it was to replace
    // stays as it was, and nothing of it is in the book. A store left open
    // across the outage writes again once the server is back, without being
    // opened again, and nothing recorded before is lost.
    void theServerGoingAwayLosesNothing()
    {
        // The statements held when the connection went do not try to free
        // themselves on it (Qt says so on standard error when they do).
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Unable to free statement")));
        PrivateServer server;
        if (!server.Problem().isEmpty())
            QSKIP(qPrintable(server.Problem()));
        const BookAddress address = server.Address();
        ReceiptStore desk(address);
        desk.Record(Sample(QStringLiteral("1")));

        Write(QStringLiteral("lote.csv"), ::Rows(QStringLiteral("Lote"), 3));
        Write(QStringLiteral("lote.pdf"), "%PDF earlier");
        QDir(dir_.path()).mkpath(QStringLiteral("pausa"));
        QProcessEnvironment pause;
        pause.insert(QStringLiteral("RECIBO_TEST_PAUSE_AT"), QStringLiteral("drawn"));
        pause.insert(QStringLiteral("RECIBO_TEST_PAUSE_DIR"), Path(QStringLiteral("pausa")));
        QProcess batch;
        Prepare(batch, pause);
        batch.start(QStringLiteral(RECIBO_PROGRAM),
                    {QStringLiteral("--batch"), QStringLiteral("lote.csv"), QStringLiteral("--output"),
                     QStringLiteral("lote.pdf"), QStringLiteral("--register"), address.ToText()});
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(Path(QStringLiteral("pausa/drawn"))) || batch.state() == QProcess::NotRunning, 60000);
        QVERIFY2(batch.state() != QProcess::NotRunning, batch.readAllStandardError().constData());
        QVERIFY2(server.Stop(), qPrintable(server.Problem()));
        Write(QStringLiteral("pausa/drawn.go"), {});
        QVERIFY(Finished(batch, 60000));
        const QString said = QString::fromUtf8(batch.readAllStandardError());
        QCOMPARE(batch.exitCode(), 3);
        QVERIFY2(said.contains(QStringLiteral("O servidor do livro de recibos não responde: ")), qPrintable(said));
        QCOMPARE(Bytes(Path(QStringLiteral("lote.pdf"))), QByteArray("%PDF earlier"));

        // The open store, meanwhile: told in the same words, then back.
        try {
            desk.Record(Sample(QStringLiteral("2")));
            QFAIL("recorded with the server stopped");
        } catch (const EBookError& error) {
            QCOMPARE(error.Why(), EBookError::Cause::ServerGone);
            QVERIFY2(error.Message().startsWith(QStringLiteral("O servidor do livro de recibos não responde: ")),
                     qPrintable(error.Message()));
        }
        QVERIFY2(server.Start(), qPrintable(server.Problem()));
        // Back: a read and a write go through on the same store.
        QCOMPARE(desk.Summarize({}).count, 1);
        desk.Record(Sample(QStringLiteral("2")));
        // Stopped and started again while the desk did nothing: its first
        // read finds the connection gone and makes it again.
        QVERIFY2(server.Stop() && server.Start(), qPrintable(server.Problem()));
        QStringList numbers;
        for (const StoredReceipt& stored : desk.List({}, {ReceiptOrder::IssuedAt, false}, 0, 100))
            numbers << stored.receipt.Number;
        QCOMPARE(numbers, (QStringList{"1", "2"}));
    }

    // A password the server refuses, a database of another program's
    // tables, a server that is not there: a clear message, exit 3, nothing
    // made or changed there.
    void whatCannotBeABookIsToldAndLeftAlone_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("foreignTable");
        QTest::addColumn<QString>("server"); // the real one; "none" at that port; "plain", without TLS
        QTest::addColumn<QString>("said");
        QTest::newRow("wrong password")
            << QStringLiteral("not-the-password") << QString() << QString()
            << QStringLiteral("recusou a senha do usuário %1").arg(qEnvironmentVariable("PGUSER"));
        QTest::newRow("another program's database")
            << QString() << QStringLiteral("clientes") << QString()
            << QStringLiteral("o banco tem tabelas de outro programa e nenhum livro de recibos; nada foi criado nem "
                              "alterado nele");
        QTest::newRow("no server at that port")
            << QString() << QString() << QStringLiteral("none")
            << QStringLiteral("O servidor do livro de recibos não responde: a conexão foi recusada (banco %1 em "
                              "127.0.0.1:9");
        QTest::newRow("a server without TLS where the address demands it")
            << QString() << QString() << QStringLiteral("plain")
            << QStringLiteral("Livro de recibos no banco %1 em 127.0.0.1:%2 (usuário %3): o servidor não aceita "
                              "conexões cifradas (TLS), e o endereço do livro as exige (sslmode=require)");
    }

    void whatCannotBeABookIsToldAndLeftAlone()
    {
        QFETCH(QString, password);
        QFETCH(QString, foreignTable);
        QFETCH(QString, server);
        QFETCH(QString, said);
        BookAddress address = database_->Address();
        ServerLook look(address);
        QVERIFY2(look.Problem().isEmpty(), qPrintable(look.Problem()));
        if (!foreignTable.isEmpty())
            QVERIFY(look.Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, nome TEXT)").arg(foreignTable)));
        const QVariantList tablesBefore =
            look.Column(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1"));
        Write(QStringLiteral("lote.csv"), ::Rows(QStringLiteral("Lote"), 2));
        const NoTlsServer plain;
        if (server == QStringLiteral("none")) {
            // A port of this machine where no server listens.
            address.host = QStringLiteral("127.0.0.1");
            address.port = 9;
            said = said.arg(address.database);
        } else if (server == QStringLiteral("plain")) {
            QVERIFY(plain.Port());
            address.host = QStringLiteral("127.0.0.1");
            address.port = plain.Port();
            address.sslMode = QStringLiteral("require");
            said = said.arg(address.database).arg(address.port).arg(address.user);
        }
        QProcessEnvironment environment;
        if (!password.isEmpty())
            environment.insert(QStringLiteral("PGPASSWORD"), password);
        const Outcome outcome =
            Recibo({QStringLiteral("--batch"), QStringLiteral("lote.csv"), QStringLiteral("--output"),
                    QStringLiteral("lote.pdf"), QStringLiteral("--register"), address.ToText()},
                   environment);
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY2(outcome.err.contains(said), qPrintable(outcome.err));
        if (server != QStringLiteral("none"))
            QVERIFY2(outcome.err.contains(address.Display()), qPrintable(outcome.err));
        if (!password.isEmpty())
            QVERIFY(!outcome.err.contains(password));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("lote.pdf"))));
        QCOMPARE(look.Column(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1")),
                 tablesBefore);
    }

    // A path to the server that holds the open connection and answers
    // nothing, as a dropped Wi-Fi or VPN does, and takes new connections
    // without answering them: the open store gives up within seconds, says
    // so, and nothing of the receipt is in the book.
    void aSilentPathIsGivenUpWithinSeconds()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Unable to free statement")));
        qputenv("RECIBO_WAIT_SECONDS", "1");
        const auto restore = qScopeGuard([] { qunsetenv("RECIBO_WAIT_SECONDS"); });
        TcpProxy proxy(database_->Address());
        QVERIFY(proxy.Port() > 0);
        ReceiptStore desk(proxy.Address());
        desk.Record(Sample(QStringLiteral("1")));

        proxy.Set(TcpProxy::Mode::Silent);
        QElapsedTimer took;
        took.start();
        try {
            desk.Record(Sample(QStringLiteral("2")));
            QFAIL("recorded through a silent path");
        } catch (const EBookError& error) {
            QCOMPARE(error.Why(), EBookError::Cause::ServerGone);
            QVERIFY2(error.Message().startsWith(
                         QStringLiteral("O servidor do livro de recibos não responde: não houve resposta em ")),
                     qPrintable(error.Message()));
        }
        // The statement's three seconds, then a new connection's two.
        QVERIFY2(took.elapsed() < 15000, qPrintable(QString::number(took.elapsed())));
        ServerLook look(database_->Address());
        QCOMPARE(look.Column(QStringLiteral("SELECT number FROM receipts ORDER BY id")), QVariantList{"1"});
    }

    // A desk's file moved onto the server: every receipt with all it holds
    // (voided ones, reprints, times), once; again, or onto numbers the
    // server has, refused naming them; the file left byte for byte.
    void aFileIsImportedWholeOrNotAtAll()
    {
        const QString file = Path(QStringLiteral("mesa.sqlite"));
        {
            ReceiptStore desk(file);
            Receipt first = Sample(QStringLiteral("7"), QStringLiteral("João"));
            first.IssuedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
            desk.CountReprint(desk.Record(first));
            desk.Void(desk.Record(Sample(QStringLiteral("8"), QStringLiteral("Maria"))), QStringLiteral("errado"));
            desk.Record(Sample(QStringLiteral("9"), QStringLiteral("José")));
        }
        const QByteArray before = Bytes(file);
        const QString server = database_->Address().ToText();
        const Outcome imported = Recibo({QStringLiteral("--register"), server, QStringLiteral("--import-book"), file});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
        QCOMPARE(imported.out.trimmed(), QStringLiteral("3 recibos (1 cancelado) de %1 importados em %2")
                                             .arg(QDir::toNativeSeparators(file), database_->Address().Display()));
        QCOMPARE(Bytes(file), before);

        {
            ReceiptStore desk(file);
            ReceiptStore office(database_->Address());
            const auto mine = desk.List({}, {ReceiptOrder::Number, false}, 0, 10);
            const auto theirs = office.List({}, {ReceiptOrder::Number, false}, 0, 10);
            QCOMPARE(theirs.size(), mine.size());
            for (std::size_t i = 0; i < mine.size(); ++i) {
                QVERIFY(theirs[i].receipt.SameTexts(mine[i].receipt));
                QCOMPARE(theirs[i].receipt.IssuedAt, mine[i].receipt.IssuedAt);
                QCOMPARE(theirs[i].receipt.ValueCentavos, mine[i].receipt.ValueCentavos);
                QCOMPARE(theirs[i].reprints, mine[i].reprints);
                QCOMPARE(theirs[i].voidedAt, mine[i].voidedAt);
                QCOMPARE(theirs[i].voidReason, mine[i].voidReason);
            }
            // A voided number is free again on the server as in the file.
            office.Record(Sample(QStringLiteral("8")));
        }
        const QByteArray opened = Bytes(file);
        const Outcome again = Recibo({QStringLiteral("--register"), server, QStringLiteral("--import-book"), file});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("os números 7, 8, 9 já são de recibos não cancelados")),
                 qPrintable(again.err));
        QVERIFY2(again.err.contains(QStringLiteral("nada foi importado")), qPrintable(again.err));
        QCOMPARE(Bytes(file), opened);
        QCOMPARE(ReceiptStore(database_->Address()).Summarize({}).count, 4);
    }

    // A server's book of the first version (its table and its version,
    // receipts in it) is brought up to date when opened: the number's key
    // and the search filled in for the rows there, each receipt kept.
    void anOlderServerBookIsBroughtUpToDate()
    {
        ServerLook look(database_->Address());
        QVERIFY(look.Exec(QStringLiteral("CREATE TABLE recibo_schema (version INTEGER NOT NULL)")));
        QVERIFY(look.Exec(QStringLiteral("INSERT INTO recibo_schema (version) VALUES (1)")));
        QVERIFY(look.Exec(QStringLiteral(
            "CREATE TABLE receipts (id BIGSERIAL PRIMARY KEY, number TEXT COLLATE \"C\" NOT NULL, value_text TEXT "
            "NOT NULL, value_centavos BIGINT, amount_words TEXT NOT NULL, payer TEXT COLLATE \"C\" NOT NULL, "
            "payer_address TEXT NOT NULL, reference TEXT NOT NULL, city TEXT NOT NULL, date_text TEXT NOT NULL, "
            "issuer TEXT NOT NULL, issuer_id TEXT NOT NULL, issuer_address TEXT NOT NULL, issued_at TEXT COLLATE "
            "\"C\" NOT NULL, reprints INTEGER NOT NULL DEFAULT 0, voided_at TEXT, void_reason TEXT)")));
        QVERIFY(look.Exec(QStringLiteral("CREATE INDEX receipts_number ON receipts (number)")));
        for (const char* number : {"10", "2", "A-1"})
            QVERIFY(look.Exec(QStringLiteral("INSERT INTO receipts (number, value_text, value_centavos, amount_words, "
                                             "payer, payer_address, reference, city, date_text, issuer, issuer_id, "
                                             "issuer_address, issued_at) VALUES ('%1', '10,00', 1000, 'Dez Reais.', "
                                             "'João da Conceição', '', 'Aluguel', 'São Paulo', '1 de dezembro de "
                                             "2026', 'Maria', '', '', '2026-12-01T12:00:00.000Z')")
                                  .arg(QString::fromLatin1(number))));
        ReceiptStore store(database_->Address());
        QVERIFY(!store.ReadOnly());
        QStringList numbers;
        for (const StoredReceipt& stored : store.List({}, {ReceiptOrder::Number, false}, 0, 10))
            numbers << stored.receipt.Number;
        QCOMPARE(numbers, (QStringList{"2", "10", "A-1"}));
        QCOMPARE(store.List({QStringLiteral("joao"), {}, {}}, {}, 0, 10).size(), std::size_t(3));
        QVERIFY(store.ActiveWithNumber(QStringLiteral("010")));
        QCOMPARE(look.Column(QStringLiteral("SELECT version FROM recibo_schema")),
                 QVariantList{ReceiptStore::SchemaVersion});
        QVERIFY(!store.IssueOne(Sample(QStringLiteral("02"))).id);
    }

    // A book a newer program made on the server opens read-only, told in
    // the file's words.
    void aNewerServerBookIsReadOnly()
    {
        {
            ReceiptStore(database_->Address()).Record(Sample(QStringLiteral("1")));
        }
        ServerLook look(database_->Address());
        QVERIFY(look.Exec(QStringLiteral("UPDATE recibo_schema SET version = 99")));
        ReceiptStore store(database_->Address());
        QVERIFY(store.ReadOnly());
        QCOMPARE(store.ReadOnlyReason(),
                 QStringLiteral("O livro de recibos %1 foi gravado por uma versão mais nova do programa (esquema 99; "
                                "este programa conhece até o %2). Ele está aberto só para leitura.")
                     .arg(QStringLiteral("no banco ") + database_->Address().Display())
                     .arg(ReceiptStore::SchemaVersion));
        QCOMPARE(store.Summarize({}).count, 1);
        QVERIFY_THROWS_EXCEPTION(EBookError, store.Record(Sample(QStringLiteral("2"))));
        QCOMPARE(look.Column(QStringLiteral("SELECT COUNT(*) FROM receipts")), QVariantList{1});
    }

    // A note of a PDF another desk left is that desk's to settle: its file
    // names mean nothing on this machine.
    void anotherDesksPendingOutputIsLeftToIt()
    {
        const QString partial = Path(QStringLiteral(".lote.pdf.abc"));
        const QString target = Path(QStringLiteral("lote.pdf"));
        Write(QStringLiteral(".lote.pdf.abc"), "%PDF new");
        {
            ReceiptStore create(database_->Address());
        }
        ServerLook look(database_->Address());
        QVERIFY(look.Exec(QStringLiteral("INSERT INTO pending_outputs (partial, target, desk) VALUES ('%1', '%2', "
                                         "'outra-mesa')")
                              .arg(partial, target)));
        ReceiptStore store(database_->Address());
        QVERIFY(QFileInfo::exists(partial));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(look.Column(QStringLiteral("SELECT desk FROM pending_outputs")), QVariantList{"outra-mesa"});
    }
};

int main(int argc, char** argv)
{
    if (const std::optional<int> desk = RunIssueNext(argc, argv, [](const QString& number) { return Sample(number); }))
        return *desk;
    QCoreApplication application(argc, argv);
    ServerBookTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverbook.moc"
