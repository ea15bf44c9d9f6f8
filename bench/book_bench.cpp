// The receipt book at 100 000 receipts: recording one more, opening the list
// window to its first painted rows, a search typed into it, and what the
// entry window reads from the book once it is up (completions, next number).
// A batch of 10 000 receipts recorded under the lock against the same rows
// inserted without the check (the file only). Prints the median of each in
// ms; with --make-book PATH it only writes the book, for the start-up figure
// with a big book. With --server the same book lives in a fresh database on
// the PostgreSQL server libpq's environment names (scripts/bench starts
// one), and the figures are printed with server_ before their names.
#include "bench/AfterPaint.h"
#include "bench/BigBook.h"
#include "book/ReceiptModel.h"
#include "book/ReceiptStore.h"
#include "bookwindow/BookWindow.h"
#include "entry/Unit1.h"
#include "tests/support/TestServer.h"
#include "toolkit/Application.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Receipts in the book: 100 000 unless told (--size).
int BookSize = 100000;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Ms(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double RecordOne(ReceiptStore& store, int i)
{
    Receipt r;
    r.Number = QStringLiteral("B%1").arg(i);
    r.Value = QStringLiteral("1.500,00");
    r.ValueCentavos = 150000;
    r.ReceivedFrom = QStringLiteral("Fulano de Tal");
    r.AmountInWords = QStringLiteral("Um Mil, e Quinhentos Reais.");
    QElapsedTimer clock;
    clock.start();
    store.Record(r);
    return Ms(clock);
}

// A batch of 10 000 receipts into the big book: recorded as the batch
// records it (staged beforehand, as while its pages are drawn, then under
// the lock: numbers checked, rows inserted, commit), against the same rows
// inserted from the same staging table without the check, on another copy
// of the book over a connection of its own. Returns both in ms.
constexpr int BatchSize = 10000;

std::pair<double, double> BatchUnderTheLock(const QString& book, const QTemporaryDir& dir, int round)
{
    const QString recorded = dir.filePath(QStringLiteral("recorded-%1.sqlite").arg(round));
    const QString floor = dir.filePath(QStringLiteral("floor-%1.sqlite").arg(round));
    if (!QFile::copy(book, recorded) || !QFile::copy(book, floor)) {
        std::fputs("book_bench: the book could not be copied\n", stderr);
        std::exit(1);
    }
    double recordedMs = 0;
    {
        ReceiptStore store(recorded);
        std::vector<QString> numbers;
        for (int i = 0; i < BatchSize; ++i) {
            Receipt r;
            r.Number = QStringLiteral("L%1-%2").arg(round).arg(i);
            r.Value = QStringLiteral("1.500,00");
            r.ValueCentavos = 150000;
            r.ReceivedFrom = QStringLiteral("Inquilino %1").arg(i);
            r.AmountInWords = QStringLiteral("Um Mil, e Quinhentos Reais.");
            r.Reference = QStringLiteral("Aluguel de dezembro, apartamento %1").arg(i);
            store.StageNext(r);
            numbers.push_back(r.Number);
        }
        QElapsedTimer clock;
        clock.start();
        store.RecordBatch(
            numbers, [] { return [](Receipt&) { return false; }; },
            [](const std::vector<TakenNumber>&, std::optional<qint64>) {
                std::fputs("book_bench: a number of the batch was taken\n", stderr);
                std::exit(1);
            },
            {});
        recordedMs = Ms(clock);
    }
    double floorMs = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
        db.setDatabaseName(floor);
        db.open();
        QSqlQuery query(db);
        const auto exec = [&](const QString& sql) {
            if (!query.exec(sql)) {
                std::fprintf(stderr, "book_bench: %s\n", qPrintable(query.lastError().text()));
                std::exit(1);
            }
        };
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        exec(QStringLiteral("PRAGMA synchronous = FULL"));
        // The staging table as the store makes it, keyed by the row of the batch.
        QStringList columns = ReceiptStore::ColumnNames().mid(1);
        columns << QStringLiteral("number_key") << QStringLiteral("search_text");
        const QString list = columns.join(QStringLiteral(", "));
        query.prepare(QStringLiteral("ATTACH DATABASE ? AS recorded"));
        query.addBindValue(recorded);
        if (!query.exec()) {
            std::fprintf(stderr, "book_bench: %s\n", qPrintable(query.lastError().text()));
            std::exit(1);
        }
        exec(QStringLiteral("CREATE TEMPORARY TABLE staged (id INTEGER PRIMARY KEY, ") + list + u')');
        exec(QStringLiteral("INSERT INTO temp.staged SELECT id, ") + list +
             QStringLiteral(" FROM recorded.receipts WHERE id > %1").arg(BookSize));
        exec(QStringLiteral("DETACH DATABASE recorded"));
        QElapsedTimer clock;
        clock.start();
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        exec(QStringLiteral("INSERT INTO main.receipts (") + list + QStringLiteral(") SELECT ") + list +
             QStringLiteral(" FROM temp.staged ORDER BY id"));
        exec(QStringLiteral("COMMIT"));
        floorMs = Ms(clock);
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("floor"));
    QFile::remove(recorded);
    QFile::remove(floor);
    return {recordedMs, floorMs};
}

double OpenList(ReceiptStore& store)
{
    QElapsedTimer clock;
    double elapsed = -1;
    BookWindow* window = nullptr;
    AfterPaint painted([&](QObject* object) { return window && object == window->Table()->viewport(); },
                       [&](QWidget*) {
                           if (elapsed < 0)
                               elapsed = Ms(clock);
                       });
    clock.start();
    const StoreAccess access = [&](const std::function<void(ReceiptStore&)>& job) { job(store); };
    window = new BookWindow(AtOnce(access), access, store.ReadOnly(), nullptr);
    window->show();
    while (elapsed < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (window->Model()->rowCount() == 0) {
        std::fputs("book_bench: the list is empty\n", stderr);
        std::exit(1);
    }
    delete window;
    return elapsed;
}

double Search(ReceiptModel& model, const QString& text)
{
    QElapsedTimer clock;
    clock.start();
    model.SetFilter({text, {}, {}});
    return Ms(clock);
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--make-book") == 0) {
        QCoreApplication application(argc, argv);
        MakeBook(BookAddress::File(QString::fromLocal8Bit(argv[2])), argc == 4 ? std::atoi(argv[3]) : BookSize);
        return 0;
    }
    TApplication application(argc, argv);
    bool server = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--server") == 0)
            server = true;
        else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            BookSize = std::atoi(argv[++i]);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recibos.sqlite"));
    std::unique_ptr<TestDatabase> database;
    BookAddress address = BookAddress::File(path);
    if (server) {
        database = std::make_unique<TestDatabase>();
        if (!database->Problem().isEmpty()) {
            std::fprintf(stderr, "book_bench: %s\n", qPrintable(database->Problem()));
            return 1;
        }
        address = database->Address();
    }
    const char* const prefix = server ? "server_" : "";
    {
        QElapsedTimer clock;
        clock.start();
        MakeBook(address, BookSize);
        std::printf("%sbook_make_s %.4f\n", prefix, Ms(clock) / 1000);
    }

    // Copies of the book as MakeBook left it, before anything else writes
    // to it; a big book's copies would time the disk.
    std::vector<double> batchRecorded;
    std::vector<double> batchRatio;
    for (int round = 0; !server && BookSize <= 100000 && round < 9; ++round) {
        const auto [recorded, floor] = BatchUnderTheLock(path, dir, round);
        batchRecorded.push_back(recorded);
        batchRatio.push_back(recorded / floor);
    }

    ReceiptStore store(address);

    std::vector<double> record;
    for (int i = 0; i < 200; ++i)
        record.push_back(RecordOne(store, i));

    std::vector<double> list;
    for (int i = 0; i < 10; ++i)
        list.push_back(OpenList(store));

    // Texts found in many receipts, in some, in none, a part of a word,
    // accents and case aside, values as typed; one or two letters apart.
    std::vector<double> search;
    std::vector<double> none;
    std::vector<double> value;
    std::vector<double> shortText;
    // The slowest of the searches that have a goal, and its text.
    double slowest = 0;
    QString slowestText;
    const auto timed = [&](ReceiptModel& model, const char* text) {
        const double ms = Search(model, QString::fromUtf8(text));
        if (ms > slowest) {
            slowest = ms;
            slowestText = QString::fromUtf8(text);
        }
        return ms;
    };
    {
        ReceiptModel model(AtOnce([&](const std::function<void(ReceiptStore&)>& job) { job(store); }));
        const char* texts[] = {"Pagador 12", "imóvel 5", "imovel 5", "SILVA", "Pagador 700 da", "ador 70", "ua 5, 9"};
        const char* nothing[] = {"nada assim", "Pagador 7000", "zzz"};
        const char* values[] = {"2.350", "2350", "2.350,00", "R$ 1.234,56"};
        const char* shortTexts[] = {"99", "a", "zq"};
        for (int round = 0; round < 3; ++round) {
            for (const char* text : texts)
                search.push_back(timed(model, text));
            for (const char* text : nothing)
                none.push_back(timed(model, text));
            for (const char* text : values)
                value.push_back(timed(model, text));
            for (const char* text : shortTexts)
                shortText.push_back(Search(model, QString::fromUtf8(text)));
        }
        // Each value of the book's is there twice in a million receipts.
        model.SetFilter({QStringLiteral("2.350"), {}, {}});
        if (BookSize >= 1000000 && model.rowCount() == 0) {
            std::fputs("book_bench: a value as typed found nothing\n", stderr);
            return 1;
        }
    }
    std::vector<double> summary;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        (void)store.Summarize({});
        summary.push_back(Ms(clock));
    }

    // Not a goal: a click on the number's column, either way.
    std::vector<double> byNumber;
    {
        ReceiptModel model(AtOnce([&](const std::function<void(ReceiptStore&)>& job) { job(store); }));
        for (int round = 0; round < 3; ++round)
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                QElapsedTimer clock;
                clock.start();
                model.sort(ReceiptModel::NumberColumn, order);
                byNumber.push_back(Ms(clock));
            }
    }

    // The window's reading of a big book once it is up: completion lists
    // and the next number.
    std::vector<double> window;
    for (int i = 0; i < 5 && !server; ++i) {
        TForm1 form;
        form.SetBookPath(path);
        QElapsedTimer clock;
        clock.start();
        // Opened on the window's book service, the completions read there too.
        form.OnBook([](ReceiptStore&) {}, {});
        window.push_back(Ms(clock));
    }

    std::vector<double> next;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        (void)store.LargestNumericNumber();
        next.push_back(Ms(clock));
    }
    for (const char* column : {"payer", "payer_address", "city", "issuer", "issuer_id", "issuer_address"}) {
        QElapsedTimer clock;
        clock.start();
        (void)store.KnownTexts(QString::fromLatin1(column));
        std::printf("%sbook_known_%s_ms %.4f\n", prefix, column, Ms(clock));
    }
    const auto max = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("%sbook_next_number_ms %.4f\n", prefix, Median(next));
    std::printf("%sbook_record_ms %.4f\n", prefix, Median(record));
    std::printf("%sbook_list_ms %.4f\n", prefix, Median(list));
    std::printf("%sbook_search_ms %.4f\n", prefix, Median(search));
    std::printf("%sbook_sort_number_ms %.4f\n", prefix, Median(byNumber));
    std::printf("%sbook_search_max_ms %.4f\n", prefix, max(search));
    std::printf("%sbook_search_none_max_ms %.4f\n", prefix, max(none));
    std::printf("%sbook_search_value_max_ms %.4f\n", prefix, max(value));
    std::printf("%sbook_search_short_max_ms %.4f\n", prefix, max(shortText));
    std::printf("%sbook_summary_all_ms %.4f\n", prefix, Median(summary));
    std::printf("%sbook_search_slowest %s\n", prefix, qPrintable(slowestText.replace(u' ', u'_')));
    if (!server) {
        std::printf("book_window_open_ms %.4f\n", Median(window));
        if (!batchRecorded.empty()) {
            std::printf("book_batch_recorded_ms %.4f\n", Median(batchRecorded));
            std::printf("book_batch_lock_ratio %.4f\n", Median(batchRatio));
        }
    }
    return 0;
}
