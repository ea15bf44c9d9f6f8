// The receipt book read: its columns, lists, summaries, numbers and the texts used before.
#include "book/StorePrivate.h"

#include "folding/Folding.h"
#include "numbering/Numbering.h"

#include <QRegularExpression>
#include <QSqlError>

using namespace Store;

namespace Store {

// The order made here is the one every SELECT in this file asks for and FromRecord reads by
// position. Each field's bookPlace decides its slot, so the places must run from 0 to size minus
// one without repeats: a gap would leave a null pointer for the string_view below. Columns must
// also stay defined above TextAt and the positions after it, which are computed from it at
// start-up in order of definition.
const QStringList Columns = [] {
    std::array<const char*, ReceiptFields.size()> texts{};
    for (const ReceiptField& field : ReceiptFields)
        texts[std::size_t(field.bookPlace)] = field.bookColumn;
    QStringList columns{QStringLiteral("id")};
    for (const char* text : texts) {
        columns << QString::fromLatin1(text);
        if (std::string_view(text) == ReceiptFields[FieldIndex(&Receipt::Value)].bookColumn)
            columns << QStringLiteral("value_centavos");
    }
    columns << QStringLiteral("issued_at") << QStringLiteral("reprints") << QStringLiteral("voided_at")
            << QStringLiteral("void_reason");
    return columns;
}();

// Indexed by a field's position in ReceiptFields, not by its bookPlace, so the two orders may
// differ. A column name missing from Columns would give -1 here.
const std::array<int, ReceiptFields.size()> TextAt = [] {
    std::array<int, ReceiptFields.size()> at{};
    for (std::size_t field = 0; field < ReceiptFields.size(); ++field)
        at[field] = int(Columns.indexOf(QLatin1String(ReceiptFields[field].bookColumn)));
    return at;
}();
const int CentavosAt = int(Columns.indexOf(QStringLiteral("value_centavos")));
const int IssuedAtAt = int(Columns.indexOf(QStringLiteral("issued_at")));
const int ReprintsAt = int(Columns.indexOf(QStringLiteral("reprints")));
const int VoidedAtAt = int(Columns.indexOf(QStringLiteral("voided_at")));
const int VoidReasonAt = int(Columns.indexOf(QStringLiteral("void_reason")));

QString ColumnOf(QString Receipt::*member)
{
    return QString::fromLatin1(ReceiptFields[std::size_t(FieldIndex(member))].bookColumn);
}

const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

// Converted to UTC first, so that times written under different offsets still compare as text:
// 09:07:01.5 on 5 March 2024 at UTC-3 becomes 2024-03-05T12:07:01.500Z.
QString TimeText(const QDateTime& time)
{
    return time.toUTC().toString(TimeFormat);
}

// The digits of text from..from + count as a number; -1 where one is no digit.
int DigitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

QDateTime TimeFrom(const QVariant& text)
{
    if (text.isNull())
        return {};
    // The book's own fixed width (2026-12-31T21:12:08.000Z) read directly:
    // an export reads a million of them.
    const QString written = text.toString();
    if (written.size() == 24 && written[4] == u'-' && written[7] == u'-' && written[10] == u'T' &&
        written[13] == u':' && written[16] == u':' && written[19] == u'.' && written[23] == u'Z') {
        const int year = DigitsAt(written, 0, 4), month = DigitsAt(written, 5, 2), day = DigitsAt(written, 8, 2);
        const int hour = DigitsAt(written, 11, 2), minute = DigitsAt(written, 14, 2);
        const int second = DigitsAt(written, 17, 2), ms = DigitsAt(written, 20, 3);
        const QDate date(year, month, day);
        const QTime time(hour, minute, second, ms);
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    QDateTime time = QDateTime::fromString(written, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text.toString(), Qt::ISODate);
    return time.toUTC();
}

QVariant KeyValue(const QString& number)
{
    const QString key = Numbering::Key(number);
    // The null variant carries the string type, so it is bound as SQL NULL rather than as an empty
    // text. Blank numbers then never equal each other under number_key.
    return key.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(key);
}

QString SearchText(const Receipt& r)
{
    // The separator keeps a search from matching across two texts: with number 12 and payer "3
    // Irmãos", looking for 123 finds nothing as long as folding leaves the separator in.
    return Folding::Fold(r.Number + u'\x1f' + r.ReceivedFrom + u'\x1f' + r.Reference);
}

QString StagedColumns()
{
    // Skips the id, first in Columns, and adds the two derived columns that Columns leaves out
    // because no reader selects them.
    QStringList columns = Columns.mid(1);
    columns << QStringLiteral("number_key") << QStringLiteral("search_text");
    return columns.join(QStringLiteral(", "));
}

} // namespace Store

namespace {

// Columns whose earlier texts the window offers as completions.
const QStringList CompletedColumns = [] {
    QStringList columns;
    // KnownTexts accepts exactly these columns, so clearing a field's completed flag makes it
    // throw for that column.
    for (const ReceiptField& field : ReceiptFields)
        if (field.completed)
            columns << QString::fromLatin1(field.bookColumn);
    return columns;
}();

// How many of the latest receipts the completion lists come from.
constexpr int KnownTextsFrom = 10000;

QString SelectedColumns()
{
    return Columns.join(QStringLiteral(", "));
}

QString OrderColumn(ReceiptOrder::Key key)
{
    switch (key) {
    case ReceiptOrder::Number: return ColumnOf(&Receipt::Number);
    case ReceiptOrder::Payer: return ColumnOf(&Receipt::ReceivedFrom);
    case ReceiptOrder::Reference: return ColumnOf(&Receipt::Reference);
    case ReceiptOrder::Value: return QStringLiteral("value_centavos");
    case ReceiptOrder::Reprints: return QStringLiteral("reprints");
    case ReceiptOrder::Status: return QStringLiteral("CASE WHEN voided_at IS NULL THEN 0 ELSE 1 END");
    case ReceiptOrder::IssuedAt: break;
    }
    return QStringLiteral("issued_at");
}

// What a list is sorted by, most significant first; each term takes the
// list's direction.
QStringList OrderTerms(const BookEngine& engine, ReceiptOrder::Key key)
{
    if (key != ReceiptOrder::Number)
        return {OrderColumn(key)};
    return QStringList(engine.numberOrder.begin(), engine.numberOrder.end());
}

// A search text found literally: LIKE's wildcards and its escape are escaped.
QString LikePattern(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        // The backslash has to match the ESCAPE clause in Filter. A search for 50%_a becomes
        // %50\%\_a%, where only the outer two signs are wildcards.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

// The condition no receipt meets.
const QString NoneFound = QStringLiteral("0 = 1");

// How many receipts a search finds before it is taken as one found in many.
constexpr int ManyFound = 5000;

// The folded text as one phrase of the search index, found as a part of a
// word: its own quotes doubled, nothing in it read as an operator.
QString SearchPhrase(const QString& folded)
{
    return u'"' + QString(folded).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A search text that reads as an amount written as the value field takes it
// ("2350", "2.350", "2.350,00", "R$ 2.350,5"): its centavos.
std::optional<qint64> TypedValue(const QString& text)
{
    static const QRegularExpression amount(
        QStringLiteral("^\\s*(?:R\\$\\s*)?(\\d{1,3}(?:\\.\\d{3})+|\\d{1,15})(?:,(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch match = amount.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 units = match.captured(1).remove(u'.').toLongLong();
    const QString cents = match.captured(2);
    return units * 100 + (cents.isEmpty() ? 0 : cents.size() == 1 ? cents.toInt() * 10 : cents.toInt());
}

} // namespace

QString ReceiptStore::Private::Filter(const ReceiptFilter& filter, QVariantList& values)
{
    QStringList conditions;
    if (!filter.text.isEmpty()) {
        const QString folded = Folding::Fold(filter.text);
        // Any of: the texts that hold it, the receipts of its value.
        QStringList either;
        if (const std::optional<QString> found = SearchByIndex(folded)) {
            if (*found != NoneFound)
                either << *found;
        } else {
            either << QStringLiteral("search_text LIKE ? ESCAPE '\\'");
            values << LikePattern(folded);
        }
        // A value as typed ("2.350", "2350", "2.350,00") finds the receipts of that value too.
        if (const std::optional<qint64> centavos = TypedValue(filter.text)) {
            either << QStringLiteral("value_centavos = ?");
            values << *centavos;
        }
        conditions << (either.isEmpty()     ? NoneFound
                       : either.size() == 1 ? either.front()
                                            : u'(' + either.join(QStringLiteral(" OR ")) + u')');
    }
    if (filter.from) {
        conditions << QStringLiteral("issued_at >= ?");
        values << TimeText(filter.from->startOfDay());
    }
    if (filter.to) {
        conditions << QStringLiteral("issued_at < ?");
        values << TimeText(filter.to->addDays(1).startOfDay());
    }
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

std::optional<QString> ReceiptStore::Private::SearchByIndex(const QString& folded)
{
    if (!searchIndexed || engine->searchCandidates.isEmpty() || folded.size() < engine->searchIndexFrom)
        return std::nullopt;
    // What another program wrote since: the book's version of its data.
    qint64 version = 0;
    if (!engine->dataVersion.isEmpty()) {
        QSqlQuery query(db);
        if (query.exec(engine->dataVersion) && query.next())
            version = query.value(0).toLongLong();
    }
    // A text found in many receipts is found soonest by reading them in the
    // list's order until a page is full; one found in few, through the
    // index, whose answer is kept for the pages and the count that follow
    // until the book changes.
    if (searchPlan && searchPlan->text == folded && searchPlan->version == version)
        return searchPlan->rows;
    QSqlQuery query = Prepare(engine->searchCandidates);
    query.addBindValue(SearchPhrase(folded));
    query.addBindValue(ManyFound);
    Exec(query, QStringLiteral("os recibos não puderam ser lidos"));
    QStringList ids;
    while (Next(query))
        ids << QString::number(query.value(0).toLongLong());
    if (query.lastError().isValid())
        throw Error(QStringLiteral("os recibos não puderam ser lidos"), query.lastError());
    std::optional<QString> rows;
    // Numbers the book itself gave: nothing from outside reaches the SQL text.
    if (ids.size() < ManyFound)
        rows = ids.isEmpty() ? NoneFound : QStringLiteral("id IN (") + ids.join(u',') + u')';
    searchPlan = SearchPlan{folded, version, rows};
    return rows;
}

// The query must stand on a row selected with SelectedColumns, since values are taken by their
// place in Columns.
StoredReceipt ReceiptStore::Private::FromRecord(const QSqlQuery& query)
{
    StoredReceipt stored;
    stored.id = query.value(0).toLongLong();
    Receipt& r = stored.receipt;
    for (std::size_t field = 0; field < ReceiptFields.size(); ++field)
        r.*ReceiptFields[field].member = query.value(TextAt[field]).toString();
    // Without this test a NULL would be read as 0 centavos, and a receipt with no known value
    // would look like one worth nothing.
    if (!query.value(CentavosAt).isNull())
        r.ValueCentavos = query.value(CentavosAt).toLongLong();
    r.IssuedAt = TimeFrom(query.value(IssuedAtAt));
    stored.reprints = query.value(ReprintsAt).toInt();
    stored.voidedAt = TimeFrom(query.value(VoidedAtAt));
    stored.voidReason = query.value(VoidReasonAt).toString();
    return stored;
}

std::vector<StoredReceipt> ReceiptStore::Private::Select(const QString& tail, const QVariantList& values)
{
    QSqlQuery query = Prepare(QStringLiteral("SELECT ") + SelectedColumns() + QStringLiteral(" FROM receipts") + tail);
    for (const QVariant& value : values)
        query.addBindValue(value);
    Exec(query, QStringLiteral("os recibos não puderam ser lidos"));
    std::vector<StoredReceipt> found;
    while (Next(query))
        found.push_back(FromRecord(query));
    if (query.lastError().isValid())
        throw Error(QStringLiteral("os recibos não puderam ser lidos"), query.lastError());
    return found;
}

// A book whose numbers are still repeated may have several active receipts under one key; the
// latest issued wins, then the highest id.
std::optional<StoredReceipt> ReceiptStore::Private::ActiveWithKey(const QString& key)
{
    if (key.isNull())
        return std::nullopt;
    // Comes before the kept query is used, because a statement prepared on a lost connection
    // cannot serve a new one.
    Ready();
    // Asked once for every row of a batch: prepared once.
    if (!activeByKey)
        activeByKey = Prepare(QStringLiteral("SELECT ") + SelectedColumns() +
                              QStringLiteral(" FROM receipts WHERE number_key = ? AND voided_at IS NULL ORDER BY "
                                             "issued_at DESC, id DESC LIMIT 1"));
    QSqlQuery& query = *activeByKey;
    query.bindValue(0, key);
    Exec(query, QStringLiteral("os recibos não puderam ser lidos"));
    std::optional<StoredReceipt> found;
    if (query.next())
        found = FromRecord(query);
    // Ends the read but keeps the statement prepared for the next key. The row has to be copied
    // out before this, as it is gone afterwards.
    query.finish();
    return found;
}

QStringList ReceiptStore::ColumnNames()
{
    return Columns;
}

std::optional<StoredReceipt> ReceiptStore::ActiveWithNumber(const QString& number)
{
    return d->ActiveWithKey(Numbering::Key(number));
}

void ReceiptStore::ReadTogether(const std::function<void()>& body)
{
    // Noted before Begin. Inside a transaction already open, body simply joins it, and commit or
    // rollback is left to whoever opened it.
    const bool outer = !d->inTransaction;
    if (outer)
        d->Begin({d->engine->beginRead}, QStringLiteral("o livro não pôde ser lido"));
    try {
        body();
    } catch (...) {
        if (outer)
            d->Rollback();
        throw;
    }
    if (outer)
        d->Commit(QStringLiteral("o livro não pôde ser lido"));
}

QSet<QString> ReceiptStore::ActiveNumberKeys()
{
    QSqlQuery query = d->Prepare(
        QStringLiteral("SELECT number_key FROM receipts WHERE voided_at IS NULL AND number_key IS NOT NULL"));
    d->Exec(query, QStringLiteral("os números não puderam ser lidos"));
    QSet<QString> keys;
    while (d->Next(query))
        keys.insert(query.value(0).toString());
    return keys;
}

QString ReceiptStore::ProposeNextNumber()
{
    return Numbering::Next(LargestNumericNumber());
}

std::vector<DuplicateNumber> ReceiptStore::Duplicates()
{
    // The index that forbids them is there: none, and the book is not read.
    if (d->HasActiveNumberIndex())
        return {};
    return d->Duplicates();
}

std::optional<StoredReceipt> ReceiptStore::Find(qint64 id)
{
    std::vector<StoredReceipt> found = d->Select(QStringLiteral(" WHERE id = ?"), {id});
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::optional<qint64> ReceiptStore::LargestNumericNumber()
{
    // Numbers typed as digits only: the first in the number order's index
    // (digits first, longest first, leading zeros aside) is the largest, read
    // at once however big the book. Beyond 18 digits a number is no number.
    const std::array<QString, 4>& order = d->engine->numberOrder;
    QSqlQuery typed = d->Prepare(QStringLiteral("SELECT number FROM receipts WHERE %1 = 0 AND %2 <= %4 ORDER BY %2 "
                                                "DESC, %3 DESC LIMIT 1")
                                     .arg(order[0], order[1], order[2])
                                     .arg(QString::number(Numbering::LargestNumber).size()));
    d->Exec(typed, QStringLiteral("os números não puderam ser lidos"));
    std::optional<qint64> largest;
    if (typed.next())
        largest = Numbering::Value(typed.value(0).toString());

    // A number typed with spaces around it is a number too, though not to
    // the index: such receipts are looked at one by one (few books have any).
    QSqlQuery spaced = d->Prepare(
        QStringLiteral("SELECT number_key FROM receipts WHERE %1 = 1 AND number_key >= '0' AND number_key < ':'")
            .arg(order[0]));
    d->Exec(spaced, QStringLiteral("os números não puderam ser lidos"));
    while (d->Next(spaced))
        if (const std::optional<qint64> value = Numbering::Value(spaced.value(0).toString());
            value && (!largest || *value > *largest))
            largest = value;
    return largest;
}

QStringList ReceiptStore::KnownTexts(const QString& column, int limit)
{
    // Column names never come from outside: only these reach the SQL text.
    if (!CompletedColumns.contains(column))
        throw d->Error(QStringLiteral("a coluna \"%1\" não tem textos conhecidos").arg(column));
    // From the latest receipts only, which the issued_at index reaches at
    // once: a big book is not read whole for a completion list.
    QSqlQuery query = d->Prepare(QStringLiteral("SELECT %1, MAX(issued_at) AS latest FROM (SELECT %1, issued_at FROM "
                                                "receipts ORDER BY issued_at DESC LIMIT ?) AS recent WHERE %1 <> '' "
                                                "GROUP BY %1 ORDER BY latest DESC LIMIT ?")
                                     .arg(column));
    query.addBindValue(KnownTextsFrom);
    query.addBindValue(limit);
    d->Exec(query, QStringLiteral("os textos conhecidos não puderam ser lidos"));
    QStringList texts;
    while (d->Next(query))
        texts << query.value(0).toString();
    return texts;
}

// The payer must match exactly, and voided receipts count too. The latest receipt decides even if
// its address is blank; a payer not found gives a null string.
QString ReceiptStore::LastAddressOf(const QString& payer)
{
    QSqlQuery query = d->Prepare(
        QStringLiteral("SELECT payer_address FROM receipts WHERE payer = ? ORDER BY issued_at DESC, id DESC LIMIT 1"));
    query.addBindValue(payer);
    d->Exec(query, QStringLiteral("o endereço não pôde ser lido"));
    return query.next() ? query.value(0).toString() : QString();
}

std::vector<StoredReceipt> ReceiptStore::List(const ReceiptFilter& filter, const ReceiptOrder& order, qint64 offset,
                                              int limit)
{
    QVariantList values;
    QString tail = d->Filter(filter, values) + d->OrderBy(order) + QStringLiteral(" LIMIT ? OFFSET ?");
    values << limit << offset;
    return d->Select(tail, values);
}

QString ReceiptStore::Private::OrderBy(const ReceiptOrder& order) const
{
    const QString direction = order.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    QString tail = QStringLiteral(" ORDER BY ");
    // Only the value may be empty: the other terms keep to their indexes.
    const QString empty = order.key != ReceiptOrder::Value ? QString()
                          : order.descending               ? engine->emptyLast
                                                           : engine->emptyFirst;
    for (const QString& term : OrderTerms(*engine, order.key))
        tail += term + direction + empty + QStringLiteral(", ");
    return tail + QStringLiteral("id") + direction;
}

void ReceiptStore::Private::Each(const ReceiptFilter& filter, const ReceiptOrder& order,
                                 const std::function<void(const StoredReceipt&)>& row)
{
    const QString what = QStringLiteral("os recibos não puderam ser lidos");
    const bool outer = !inTransaction;
    if (outer)
        Begin({engine->beginRead}, what);
    try {
        QVariantList values;
        const QString tail = Filter(filter, values) + OrderBy(order);
        // Forward only: a file's rows come as SQLite steps through them, a
        // server's one at a time as they arrive.
        QSqlQuery query =
            Prepare(QStringLiteral("SELECT ") + SelectedColumns() + QStringLiteral(" FROM receipts") + tail);
        for (const QVariant& value : values)
            query.addBindValue(value);
        Exec(query, what);
        while (Next(query))
            row(FromRecord(query));
        if (query.lastError().isValid())
            throw Error(what, query.lastError());
    } catch (...) {
        if (outer)
            Rollback();
        throw;
    }
    if (outer)
        Commit(what);
}

ReceiptSummary ReceiptStore::Summarize(const ReceiptFilter& filter)
{
    if (SummarizesAtOnce(filter)) {
        QSqlQuery kept = d->Prepare(d->engine->readTotals);
        d->Exec(kept, QStringLiteral("os recibos não puderam ser contados"));
        if (kept.next())
            return {kept.value(0).toLongLong(), kept.value(1).toLongLong(), kept.value(2).toLongLong()};
    }
    QVariantList values;
    const QString where = d->Filter(filter, values);
    QSqlQuery query = d->Prepare(
        QStringLiteral(
            "SELECT COUNT(*), SUM(CASE WHEN voided_at IS NULL THEN value_centavos ELSE 0 END), COUNT(voided_at) "
            "FROM receipts") +
        where);
    for (const QVariant& value : values)
        query.addBindValue(value);
    d->Exec(query, QStringLiteral("os recibos não puderam ser contados"));
    ReceiptSummary summary;
    if (query.next()) {
        summary.count = query.value(0).toLongLong();
        summary.totalCentavos = query.value(1).toLongLong();
        summary.voided = query.value(2).toLongLong();
    }
    return summary;
}

bool ReceiptStore::SummarizesAtOnce(const ReceiptFilter& filter) const
{
    return d->totalsKept && filter.text.isEmpty() && !filter.from && !filter.to;
}
