// The receipt book written: one receipt issued, a batch staged and recorded, reprints and voids.
#include "book/StorePrivate.h"

#include "numbering/Numbering.h"
#include "record/ControlCharacters.h"

#include <QSqlError>

using namespace Store;

namespace {

// An empty field is an empty text, never NULL: outside tools compare texts.
QString NotNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

QString ReceiptStore::Private::InsertSql(const QString& table, bool withId)
{
    // The texts in the fields' order, then the book's own columns, then the
    // row's id; InsertValues gives them in this order.
    QStringList columns;
    for (const ReceiptField& field : ReceiptFields)
        columns << QString::fromLatin1(field.bookColumn);
    columns << QStringLiteral("value_centavos") << QStringLiteral("issued_at") << QStringLiteral("number_key")
            << QStringLiteral("search_text") << QStringLiteral("reprints");
    QStringList values(columns.size() - 1, QStringLiteral("?"));
    values << QStringLiteral("0");
    if (withId) {
        columns << QStringLiteral("id");
        values << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + u')';
}

QSqlQuery ReceiptStore::Private::PrepareInsert(const QString& table, bool withId)
{
    return Prepare(InsertSql(table, withId));
}

std::vector<QVariant> ReceiptStore::Private::InsertValues(const Receipt& r, const QString& now)
{
    std::vector<QVariant> values;
    values.reserve(IdValue + 1);
    for (const ReceiptField& field : ReceiptFields)
        values.emplace_back(NotNull(r.*field.member));
    values.push_back(r.ValueCentavos ? QVariant(*r.ValueCentavos) : QVariant(QMetaType(QMetaType::LongLong)));
    values.emplace_back(r.IssuedAt.isValid() ? TimeText(r.IssuedAt) : now);
    values.push_back(KeyValue(r.Number));
    values.emplace_back(SearchText(r));
    return values;
}

void ReceiptStore::Private::Insert(QSqlQuery& insert, const Receipt& r, const QDateTime& now)
{
    const std::vector<QVariant> values = InsertValues(r, TimeText(now));
    for (std::size_t i = 0; i < values.size(); ++i)
        insert.bindValue(int(i), values[i]);
    const Watched watch(*this);
    if (insert.exec())
        return;
    const QSqlError error = insert.lastError();
    // The index found the number taken after all: say by whom, where the
    // transaction can still be asked.
    if (!engine->failureEndsTransaction)
        if (const auto taken = ActiveWithKey(Numbering::Key(r.Number)))
            throw NumberTaken(r.Number, *taken);
    throw Error(QStringLiteral("o recibo não pôde ser gravado"), error);
}

EBookError ReceiptStore::Private::NumberTaken(const QString& number, const StoredReceipt& taken) const
{
    QString message = QStringLiteral("o recibo não pôde ser gravado: o Nº %1 já é o do recibo emitido em %2")
                          .arg(number, taken.receipt.IssuedAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")));
    if (!taken.receipt.ReceivedFrom.isEmpty())
        message += QStringLiteral(" para ") + taken.receipt.ReceivedFrom;
    return Error(message);
}

void ReceiptStore::Private::AfterManyRows(std::size_t rows)
{
    // A tenth of a big book, or more: what the server's own upkeep would
    // do a while later.
    constexpr std::size_t Many = 1000;
    if (rows < Many || engine->refreshStatistics.isEmpty())
        return;
    // Nothing is lost without it: a failure here only leaves searches slower for a while.
    const Watched watch(*this);
    QSqlQuery(db).exec(engine->refreshStatistics);
}

void ReceiptStore::Private::Unstage()
{
    fileStage.reset();
    if (stageOpen)
        Rollback();
    stageOpen = false;
    stageInsert.reset();
    staged.reset();
    if (db.isOpen() && !lost) {
        const Watched watch(*this);
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS ") + engine->staging);
    }
}

void ReceiptStore::Private::BeginStaging()
{
    Unstage();
    const QString what = QStringLiteral("os recibos não puderam ser preparados para o livro");
    // The book's columns, its key the row of the batch.
    const QString create = engine->createStaging;
    Exec(create.contains(QStringLiteral("%1")) ? create.arg(StagedColumns()) : create, what);
    // Rows are only appended there and read once in order: a small cache
    // of its pages does, rather than megabytes of a big batch.
    if (!engine->server)
        Exec(QStringLiteral("PRAGMA temp.cache_size = -256"), what);
    staged.emplace();
    stagedAt = QDateTime::currentDateTimeUtc();
    stagedAtText = TimeText(stagedAt);
    if (engine->server) {
        stageInsert = PrepareInsert(engine->staging, true);
        return;
    }
    QSqlError refused;
    fileStage = SqliteInsert::Prepare(db, InsertSql(engine->staging, true), refused);
    if (!fileStage)
        throw Error(what, refused);
}

namespace {

// The book totals and searches receipts by their value in centavos: a
// receipt issued without one (a value that is no amount) would be a row
// no total counts. A control character would be kept as no page prints
// it, and a NUL is refused by a server in words that say nothing of it.
void RequireIssuable(const Receipt& receipt)
{
    for (const ReceiptField& field : ReceiptFields)
        if (const std::optional<qsizetype> at = FirstControlCharacter(receipt.*field.member))
            throw EBookError(QStringLiteral("o recibo não pôde ser gravado: o texto de \"%1\" tem um caractere de "
                                            "controle (%2)")
                                 .arg(QString::fromUtf8(field.labelName), CharacterCode((receipt.*field.member)[*at])));
    if (!receipt.ValueCentavos)
        throw EBookError(QStringLiteral("o recibo não pôde ser gravado: o valor \"%1\" não é uma quantia em reais e "
                                        "centavos")
                             .arg(receipt.Value.left(40)));
}

} // namespace

void ReceiptStore::Private::StageRow(const Receipt& receipt)
{
    RequireIssuable(receipt);
    const QString what = QStringLiteral("os recibos não puderam ser preparados para o livro");
    // Only this connection's temporary table is written: the book's lock is not taken.
    if (!stageOpen) {
        Begin({QStringLiteral("BEGIN")}, what);
        stageOpen = true;
    }
    if (fileStage) {
        std::vector<QVariant> values = InsertValues(receipt, stagedAtText);
        values.emplace_back(qint64(staged->size()));
        if (!fileStage->Run(values))
            throw Error(what, fileStage->Error());
    } else {
        stageInsert->bindValue(IdValue, qint64(staged->size()));
        Insert(*stageInsert, receipt, stagedAt);
    }
    staged->push_back(receipt.Number);
    if (staged->size() % 256 == 0)
        EndStagingTransaction();
}

void ReceiptStore::Private::EndStagingTransaction()
{
    if (!stageOpen)
        return;
    stageOpen = false;
    Commit(QStringLiteral("os recibos não puderam ser preparados para o livro"));
}

qint64 ReceiptStore::Record(const Receipt& receipt)
{
    const IssueResult result = Issue(receipt, {});
    if (result.takenBy)
        throw d->NumberTaken(receipt.Number, *result.takenBy);
    return result.id;
}

IssueResult ReceiptStore::IssueOne(const Receipt& receipt, const std::function<void()>& whileHeld)
{
    RequireIssuable(receipt);
    return Issue(receipt, whileHeld);
}

IssueResult ReceiptStore::Issue(const Receipt& receipt, const std::function<void()>& whileHeld)
{
    IssueResult result;
    const QString what = QStringLiteral("o recibo não pôde ser gravado");
    d->Write(what, [&] {
        if (auto taken = d->ActiveWithKey(Numbering::Key(receipt.Number))) {
            result.takenBy = std::move(taken);
            result.nextFree = Numbering::Next(LargestNumericNumber());
            return;
        }
        QSqlQuery insert = d->PrepareInsert();
        d->Insert(insert, receipt, QDateTime::currentDateTimeUtc());
        result.id = insert.lastInsertId().toLongLong();
        if (whileHeld)
            whileHeld();
    });
    return result;
}

void ReceiptStore::RecordAll(const std::vector<Receipt>& receipts, const std::function<void()>& beforeCommit)
{
    std::vector<QString> numbers;
    numbers.reserve(receipts.size());
    for (const Receipt& receipt : receipts)
        numbers.push_back(receipt.Number);
    RecordBatch(
        numbers,
        [&] {
            return [&, next = std::size_t(0)](Receipt& receipt) mutable {
                if (next == receipts.size())
                    return false;
                receipt = receipts[next++];
                return true;
            };
        },
        [&](const std::vector<TakenNumber>& taken, std::optional<qint64>) {
            throw d->NumberTaken(numbers[taken.front().index], taken.front().takenBy);
        },
        beforeCommit);
}

void ReceiptStore::Stage(const std::vector<QString>& numbers, const std::function<ReceiptFeed()>& feed)
{
    d->RequireWritable();
    try {
        d->BeginStaging();
        const ReceiptFeed next = feed();
        for (Receipt receipt; d->staged->size() < numbers.size() && next(receipt);) {
            receipt.Number = numbers[d->staged->size()];
            d->StageRow(receipt);
        }
        d->EndStagingTransaction();
    } catch (...) {
        d->Unstage();
        throw;
    }
}

void ReceiptStore::StageNext(const Receipt& receipt)
{
    d->RequireWritable();
    try {
        if (!d->staged)
            d->BeginStaging();
        d->StageRow(receipt);
    } catch (...) {
        d->Unstage();
        throw;
    }
}

void ReceiptStore::StageRows(const std::vector<Receipt>& receipts)
{
    d->RequireWritable();
    try {
        if (!d->staged)
            d->BeginStaging();
        for (const Receipt& receipt : receipts)
            d->StageRow(receipt);
        d->EndStagingTransaction();
    } catch (...) {
        d->Unstage();
        throw;
    }
}

qint64 ReceiptStore::RecordBatch(std::vector<QString>& numbers, const std::function<ReceiptFeed()>& feed,
                                 const Renumber& renumber, const std::function<void()>& beforeCommit,
                                 const std::optional<PendingOutput>& pending)
{
    try {
        d->EndStagingTransaction();
    } catch (...) {
        d->Unstage();
        throw;
    }
    // A server's connection lost since the staging took the staged rows with it.
    d->Ready();
    if (!d->staged || d->staged->size() != numbers.size())
        Stage(numbers, feed);
    const QString staging = d->engine->staging;
    // The rows staged with numbers other than these get these.
    const auto restage = [&] {
        QSqlQuery update = d->Prepare(QStringLiteral("UPDATE ") + staging +
                                      QStringLiteral(" SET number = ?, number_key = ?, search_text = ? WHERE id = ?"));
        QSqlQuery read = d->Prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE id = ?")
                                        .arg(ColumnOf(&Receipt::ReceivedFrom), ColumnOf(&Receipt::Reference), staging));
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if ((*d->staged)[i] == numbers[i])
                continue;
            read.bindValue(0, qint64(i));
            d->Exec(read, QStringLiteral("os recibos não puderam ser lidos"));
            Receipt r;
            r.Number = numbers[i];
            if (read.next()) {
                r.ReceivedFrom = read.value(0).toString();
                r.Reference = read.value(1).toString();
            }
            read.finish();
            update.bindValue(0, r.Number);
            update.bindValue(1, KeyValue(r.Number));
            update.bindValue(2, SearchText(r));
            update.bindValue(3, qint64(i));
            d->Exec(update, QStringLiteral("os recibos não puderam ser gravados"));
            (*d->staged)[i] = numbers[i];
        }
    };
    qint64 mark = 0;
    const QString what = QStringLiteral("os recibos não puderam ser gravados");
    // Once the rows are in: the note of the output, and what runs before the commit.
    const auto finish = [&] {
        if (pending) {
            QSqlQuery note = d->Prepare(d->engine->notePending);
            note.addBindValue(pending->partial);
            note.addBindValue(pending->target);
            if (d->engine->pendingPerDesk)
                note.addBindValue(Private::Desk());
            d->Exec(note, what);
            mark = note.lastInsertId().toLongLong();
        }
        if (beforeCommit)
            beforeCommit();
    };
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY id")
                               .arg(d->engine->receipts, StagedColumns(), staging);
    try {
        d->Write(what, [&] {
            // Most batches take numbers nobody took: where the book's index
            // forbids a number twice, the insert itself finds a clash, which
            // undoes it, and only then are the clashes looked for. (A
            // server's failed statement would end the transaction.)
            if (!d->engine->failureEndsTransaction && d->HasActiveNumberIndex()) {
                QSqlQuery first(d->db);
                if (first.exec(insert)) {
                    finish();
                    return;
                }
                if (!d->engine->numberTaken(first.lastError()))
                    throw d->Error(what, first.lastError());
            }
            // The staged rows whose numbers receipts that are not voided
            // carry, read under the lock in one statement.
            QSqlQuery clash = d->Prepare(QStringLiteral("SELECT s.id, MAX(r.id) FROM %1 AS s JOIN %2 AS r ON "
                                                        "r.number_key = s.number_key AND r.voided_at IS NULL GROUP BY "
                                                        "s.id ORDER BY s.id")
                                             .arg(staging, d->engine->receipts));
            for (;;) {
                d->Exec(clash, QStringLiteral("os números não puderam ser lidos"));
                std::vector<std::pair<qint64, qint64>> found;
                while (clash.next())
                    found.emplace_back(clash.value(0).toLongLong(), clash.value(1).toLongLong());
                clash.finish();
                if (found.empty())
                    break;
                std::vector<TakenNumber> taken;
                for (const auto& [row, id] : found)
                    if (auto stored = Find(id))
                        taken.push_back({std::size_t(row), *stored});
                renumber(taken, LargestNumericNumber());
                restage();
            }
            // Numbers the batch repeats itself ("42" and "042") the index refuses here.
            d->Exec(insert, what);
            finish();
        });
    } catch (...) {
        d->Unstage();
        throw;
    }
    // The staged rows are left to go with the connection, or with the next
    // batch's staging: dropping a big table costs as much as writing it.
    d->staged.reset();
    d->fileStage.reset();
    d->stageInsert.reset();
    d->AfterManyRows(numbers.size());
    return mark;
}

void ReceiptStore::CountReprint(qint64 id)
{
    const QString what = QStringLiteral("a 2ª via não pôde ser registrada");
    d->Write(what, [&] {
        QSqlQuery update = d->Prepare(QStringLiteral("UPDATE receipts SET reprints = reprints + 1 WHERE id = ?"));
        update.addBindValue(id);
        d->Exec(update, what);
        if (update.numRowsAffected() != 1)
            throw d->Error(QStringLiteral("o recibo %1 não está no livro").arg(id));
    });
}

void ReceiptStore::Void(qint64 id, const QString& reason)
{
    const QString what = QStringLiteral("o recibo não pôde ser cancelado");
    d->Write(what, [&] {
        QSqlQuery update = d->Prepare(
            QStringLiteral("UPDATE receipts SET voided_at = ?, void_reason = ? WHERE id = ? AND voided_at IS NULL"));
        update.addBindValue(TimeText(QDateTime::currentDateTimeUtc()));
        update.addBindValue(reason);
        update.addBindValue(id);
        d->Exec(update, what);
        if (update.numRowsAffected() != 1)
            throw d->Error(QStringLiteral("o recibo %1 não está no livro ou já foi cancelado").arg(id));
        // Voiding the last of a pair frees the book to forbid them.
        d->AddActiveNumberIndexIfFree();
    });
}
