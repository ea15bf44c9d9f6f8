// Another book's file copied into this book whole: to move a desk's receipts onto the office's server.
#include "book/BookFileLocks.h"
#include "book/StorePrivate.h"

#include "numbering/Numbering.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>

using namespace Store;

namespace {

// Numbers the connection names. QSqlDatabase::addDatabase replaces a connection that already has
// the same name, so each import takes a fresh one, and the atomic step keeps two threads from
// drawing the same number.
QAtomicInt imports;

// How many numbers a refusal names before it only counts the rest.
constexpr int NamedAtMost = 20;

// With 23 numbers the text is the first 20 joined by commas, then " e mais 3"; with 20 or fewer
// nothing is added.
QString Named(const QStringList& numbers)
{
    QString named = numbers.mid(0, NamedAtMost).join(QStringLiteral(", "));
    if (numbers.size() > NamedAtMost)
        named += QStringLiteral(" e mais %1").arg(numbers.size() - NamedAtMost);
    return named;
}

} // namespace

// Returns all the file's receipts in memory or throws; a partly read list never reaches the
// caller. The path is checked as a plain file first, then its leading bytes, then its schema
// version, and only then are the rows read.
std::vector<StoredReceipt> ReceiptStore::Private::ReadBookFile(const QString& path)
{
    const QString where = QStringLiteral("Livro de recibos %1: ").arg(QDir::toNativeSeparators(path));
    const QFileInfo info(path);
    // A pipe or a device is never opened: it could wait for ever.
    if (info.exists() && !info.isFile())
        throw EBookError(
            where +
            (info.isDir() ? QStringLiteral("é uma pasta, não um arquivo") : QStringLiteral("não é um arquivo comum")) +
            QStringLiteral("; nada foi importado"));
    // What exists but is not a file was refused above, so here the path leads to nothing.
    if (!info.isFile())
        throw EBookError(where + QStringLiteral("o arquivo não existe; nada foi importado"));
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EBookError(where + QStringLiteral("o arquivo não pôde ser lido (") + file.errorString() + u')');
        // The length is given because the SQLite header's sixteenth byte is a NUL, which a plain
        // literal would leave out of the comparison. An empty or shorter file yields fewer bytes
        // and is refused too.
        if (file.read(16) != QByteArray("SQLite format 3\0", 16))
            throw EBookError(where + QStringLiteral("o arquivo não é um livro de recibos"));
    }
    const QString name = QStringLiteral("recibo-import-%1").arg(imports.fetchAndAddRelaxed(1));
    std::vector<StoredReceipt> rows;
    // A failure is kept here and thrown only after the connection is removed: a throw from inside
    // the block would skip removeDatabase and leave the connection registered.
    QString failure;
    {
        static_cast<void>(BookFileLocks::HeldByConnection());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // The driver takes the timeout in milliseconds, hence the seconds times 1000.
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(ServerReach::WaitSeconds() * 1000));
        if (!db.open()) {
            failure = QStringLiteral("o arquivo não pôde ser aberto (código %1 do SQLite)")
                          .arg(db.lastError().nativeErrorCode());
        } else {
            QSqlQuery version(db);
            if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
                failure = QStringLiteral("o arquivo não é um livro de recibos legível");
            } else if (const int found = version.value(0).toInt(); found < 1) {
                // SQLite reports 0 for a database whose user_version was never set, so another
                // program's ordinary SQLite file ends here.
                failure = QStringLiteral("o arquivo não é um livro de recibos");
            } else if (found > ReceiptStore::SchemaVersion) {
                failure =
                    QStringLiteral("o livro foi gravado por uma versão mais nova do programa (esquema %1)").arg(found);
            } else {
                version.finish();
                QSqlQuery query(db);
                // The rows are walked once and kept in the vector, so the driver need not cache
                // them as well.
                query.setForwardOnly(true);
                // Reading by id lets the importing loop insert the receipts in the order the
                // file's book numbered them. A file whose table lacks one of these columns fails
                // here.
                if (!query.exec(QStringLiteral("SELECT ") + Columns.join(QStringLiteral(", ")) +
                                QStringLiteral(" FROM receipts ORDER BY id"))) {
                    failure = QStringLiteral("os recibos não puderam ser lidos (código %1 do SQLite)")
                                  .arg(query.lastError().nativeErrorCode());
                } else {
                    while (query.next())
                        rows.push_back(FromRecord(query));
                    // next() returns false both at the end and on an error; without this check a
                    // list cut short would pass for the whole file.
                    if (query.lastError().isValid())
                        failure = QStringLiteral("os recibos não puderam ser lidos (código %1 do SQLite)")
                                      .arg(query.lastError().nativeErrorCode());
                }
            }
            db.close();
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery of this connection alive at this point, which is why
    // they live in the block above.
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw EBookError(where + failure + QStringLiteral("; nada foi importado"));
    return rows;
}

// All or nothing: the file is read and checked for its own duplicates before this book's
// transaction begins, so the write lock is not held during that reading.
ImportSummary ReceiptStore::ImportBook(const QString& path)
{
    d->RequireWritable();
    const std::vector<StoredReceipt> rows = Private::ReadBookFile(path);

    // Numbers the file itself holds twice among receipts not voided: the
    // book here keeps each once.
    QHash<QString, int> inFile;
    // A number is added only when its count reaches 2, so one held three times is still named
    // once. Blank numbers have a null key and may repeat.
    QStringList twice;
    for (const StoredReceipt& row : rows)
        if (const QString key = Numbering::Key(row.receipt.Number); !key.isNull() && !row.voidedAt.isValid())
            if (++inFile[key] == 2)
                twice << row.receipt.Number;
    const QString nothing = QStringLiteral("; nada foi importado");
    if (!twice.isEmpty())
        throw EBookError(d->Error(QStringLiteral("o arquivo %1 tem mais de um recibo não cancelado com o Nº %2")
                                      .arg(QDir::toNativeSeparators(path), Named(twice)) +
                                  nothing)
                             .Message(),
                         EBookError::Cause::NumberTaken);

    ImportSummary summary;
    const QString what = QStringLiteral("os recibos não puderam ser importados");
    // Anything thrown inside, be it a taken number or a failed insert, rolls back the rows already
    // inserted.
    d->Write(what, [&] {
        // Under the lock: numbers of the file that receipts not voided here carry.
        const QSet<QString> active = ActiveNumberKeys();
        QStringList taken;
        for (const StoredReceipt& row : rows)
            if (const QString key = Numbering::Key(row.receipt.Number); !key.isNull() && active.contains(key))
                taken << row.receipt.Number;
        if (!taken.isEmpty())
            throw EBookError(
                d->Error((taken.size() == 1 ? QStringLiteral("o Nº %1 já é de um recibo não cancelado neste livro")
                                            : QStringLiteral("os números %1 já são de recibos não cancelados neste "
                                                             "livro"))
                             .arg(Named(taken)) +
                         nothing)
                    .Message(),
                EBookError::Cause::NumberTaken);

        // The id is left out, so the file's ids cannot collide with those here. The two derived
        // columns go last and are computed from the receipt, not read from the file; the binding
        // below must keep this order.
        QStringList columns = Columns.mid(1);
        columns << QStringLiteral("number_key") << QStringLiteral("search_text");
        QSqlQuery insert =
            d->Prepare(QStringLiteral("INSERT INTO receipts (") + columns.join(QStringLiteral(", ")) +
                       QStringLiteral(") VALUES (") +
                       QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + u')');
        // A typed null, bound as NULL for a receipt not voided and for its missing reason.
        const QVariant noTime{QMetaType(QMetaType::QString)};
        for (const StoredReceipt& row : rows) {
            const Receipt& r = row.receipt;
            // Placeholders count from 0 while the loop starts at column 1, so column 1 binds at 0
            // and the derived values take the two positions after the last column.
            int at = 0;
            for (int column = 1; column < Columns.size(); ++column) {
                QVariant value;
                if (column == CentavosAt)
                    value = r.ValueCentavos ? QVariant(*r.ValueCentavos) : QVariant(QMetaType(QMetaType::LongLong));
                else if (column == IssuedAtAt)
                    value = TimeText(r.IssuedAt);
                else if (column == ReprintsAt)
                    value = row.reprints;
                else if (column == VoidedAtAt)
                    value = row.voidedAt.isValid() ? QVariant(TimeText(row.voidedAt)) : noTime;
                else if (column == VoidReasonAt)
                    value = row.voidedAt.isValid() || !row.voidReason.isNull() ? QVariant(row.voidReason) : noTime;
                else
                    for (std::size_t field = 0; field < ReceiptFields.size(); ++field)
                        if (TextAt[field] == column) {
                            // Qt binds a null QString as NULL; the empty text is stored in its
                            // place.
                            const QString text = r.*ReceiptFields[field].member;
                            value = text.isNull() ? QStringLiteral("") : text;
                        }
                insert.bindValue(at++, value);
            }
            insert.bindValue(at++, KeyValue(r.Number));
            insert.bindValue(at++, SearchText(r));
            d->Exec(insert, what);
            ++summary.count;
            if (row.voidedAt.isValid())
                ++summary.voided;
        }
    });
    // Reached only after the commit, so a refused import neither gets here nor returns a count.
    d->AfterManyRows(std::size_t(summary.count));
    return summary;
}
