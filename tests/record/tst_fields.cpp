// The fields' table against what each place really holds: a prepared file
// written and read back, the book's table, an export's header, the window's
// controls and the page's labels all carry every field under its name.
#include "book/ReceiptStore.h"
#include "conversions/Conversions.h"
#include "entry/Unit1.h"
#include "record/Columns.h"
#include "record/Fields.h"
#include "report/PreparedReceipt.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "toolkit/Application.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every field a text of its own, so that one put where another belongs shows.
Receipt Distinct()
{
    Receipt receipt;
    // Gives "texto 1 ção", "texto 2 ção" and so on in the table's order. The accents show a wrong
    // encoding, and the texts hold no semicolon, quote or line break, which the export test relies
    // on when it splits a row.
    int n = 0;
    for (const ReceiptField& field : ReceiptFields)
        receipt.*field.member = QStringLiteral("texto %1 ção").arg(++n);
    return receipt;
}

// An unreadable file gives no bytes, and the callers' counts of keys or lines then fail.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class FieldsTest : public QObject
{
    Q_OBJECT

private slots:
    void namesAreDistinctInEachPlace();
    void preparedFileKeepsEachFieldUnderItsKey();
    void bookKeepsEachFieldInItsColumn();
    void exportHeadsEachFieldsColumn();
    void windowReadsAndFillsEachControl();
    void newReceiptKeepsTheFieldsTheTableKeeps();
    void pagePrintsEachFieldInItsLabel();
};

// Checks the table alone, with no file, book or window: a name used twice would make two fields
// share one place.
void FieldsTest::namesAreDistinctInEachPlace()
{
    // A set drops duplicates, so one smaller than the table means that a name or place is
    // repeated.
    QSet<QString> members, book, csv, keys, controls;
    QSet<int> places;
    for (const ReceiptField& field : ReceiptFields) {
        book << QString::fromLatin1(field.bookColumn);
        csv << QString::fromLatin1(field.csvColumn);
        keys << QString::fromLatin1(field.fileKey);
        controls << QString::fromLatin1(field.control);
        places << field.bookPlace;
        // The entry's distance from the start of the table is its index, which is why the loop
        // takes references and not copies. Two entries for the same member would also fail here,
        // as FieldIndex can give only one position for it.
        QCOMPARE(FieldIndex(field.member), int(&field - ReceiptFields.data()));
    }
    const int count = int(ReceiptFields.size());
    QCOMPARE(book.size(), count);
    QCOMPARE(csv.size(), count);
    QCOMPARE(keys.size(), count);
    QCOMPARE(controls.size(), count);
    QCOMPARE(places.size(), count);
    // With as many distinct places as fields, finding each number from 0 to count - 1 proves that
    // the places have no gap and none lies outside that range.
    for (int place = 0; place < count; ++place)
        QVERIFY2(places.contains(place), qPrintable(QString::number(place)));
    // The export's own columns never clash with a field's.
    for (const auto& [column, name] : BookColumns)
        QVERIFY2(!csv.contains(QString::fromLatin1(name)), name);
}

void FieldsTest::preparedFileKeepsEachFieldUnderItsKey()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.recibo"));
    const Receipt written = Distinct();
    // The answer is false as a condition when the file was written, hence the negation.
    QVERIFY(!WritePreparedReceipt(path, written, 1));

    // The JSON is read here without the program's own reader: a key wrong in both writer and
    // reader would survive a round trip but not this.
    const QJsonObject texts = QJsonDocument::fromJson(Bytes(path)).object().value(QLatin1String("receipt")).toObject();
    // An exact count also catches a key that belongs to no field.
    QCOMPARE(texts.size(), qsizetype(ReceiptFields.size()));
    for (const ReceiptField& field : ReceiptFields)
        QCOMPARE(texts.value(QLatin1String(field.fileKey)).toString(), written.*field.member);

    // The other half: the program's reader must bring back the same texts from the same file.
    const PreparedReceiptRead read = ReadPreparedReceipt(path);
    QVERIFY(read.Prepared);
    QVERIFY(read.Prepared->Fields.SameTexts(written));
}

void FieldsTest::bookKeepsEachFieldInItsColumn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("livro.sqlite"));
    const Receipt recorded = Distinct();
    qint64 id = 0;
    {
        // The store lives only in this block, so it is closed before the file is opened from
        // outside.
        ReceiptStore store(path);
        id = store.Record(recorded);
        const std::optional<StoredReceipt> found = store.Find(id);
        QVERIFY(found);
        QVERIFY(found->receipt.SameTexts(recorded));
    }
    {
        // A named connection of the test's own reads the book with plain SQL, so a mistake that
        // the store makes alike in writing and reading still shows.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const ReceiptField& field : ReceiptFields) {
            QSqlQuery query(db);
            // SQL cannot bind a column's name, so it goes into the statement's text; only the id
            // is bound.
            QVERIFY(query.prepare(
                QStringLiteral("SELECT %1 FROM receipts WHERE id = ?").arg(QString::fromLatin1(field.bookColumn))));
            query.addBindValue(id);
            QVERIFY2(query.exec() && query.next(), field.bookColumn);
            QCOMPARE(query.value(0).toString(), recorded.*field.member);
        }
        // The book's own order of its columns is the table's.
        QSqlQuery info(QStringLiteral("PRAGMA table_info(receipts)"), db);
        // Column 1 of each table_info row is the column's name, and the rows come in the table's
        // order.
        QStringList columns;
        while (info.next())
            columns << info.value(1).toString();
        // Only the first columns are compared, so the table may have more after those the store
        // names.
        QCOMPARE(columns.mid(0, ReceiptStore::ColumnNames().size()), ReceiptStore::ColumnNames());
        // indexOf gives -1 for a missing column and 0 for the first, so each field's column must
        // exist and come after the first one.
        for (const ReceiptField& field : ReceiptFields)
            QVERIFY2(ReceiptStore::ColumnNames().indexOf(QLatin1String(field.bookColumn)) > 0, field.bookColumn);
    }
    // Has to wait until the block above has destroyed the database handle and its queries; Qt
    // warns of a connection still in use otherwise.
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
}

void FieldsTest::exportHeadsEachFieldsColumn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Receipt recorded = Distinct();
    {
        ReceiptStore store(dir.filePath(QStringLiteral("livro.sqlite")));
        store.Record(recorded);
        store.ExportCsv(dir.filePath(QStringLiteral("recibos.csv")));
    }
    // The file ends its lines with "\r\n"; the header and the one recorded receipt make at least
    // two.
    const QStringList lines =
        QString::fromUtf8(Bytes(dir.filePath(QStringLiteral("recibos.csv")))).split(QStringLiteral("\r\n"));
    QVERIFY(lines.size() >= 2);
    // A byte order mark left in place would stick to the first column's name, and the search for
    // that name would give -1.
    QString first = lines[0];
    if (first.startsWith(QChar(0xFEFF)))
        first.remove(0, 1);
    const QStringList header = first.split(u';');
    const QStringList row = lines[1].split(u';');
    // The header holds the fields' columns and the book's own, and nothing more.
    QCOMPARE(header.size(), qsizetype(ReceiptFields.size() + BookColumns.size()));
    for (const ReceiptField& field : ReceiptFields) {
        const qsizetype at = header.indexOf(QLatin1String(field.csvColumn));
        // Also checks the order: the field at index 3 must head column 3. A name not found gives
        // -1 and fails here, before the row is read.
        QCOMPARE(at, qsizetype(&field - ReceiptFields.data()));
        QCOMPARE(row.value(at), recorded.*field.member);
    }
}

// Goes both ways: ShowReceipt must put each text in its control, and CurrentReceipt must read them
// all back.
void FieldsTest::windowReadsAndFillsEachControl()
{
    TForm1 form;
    const Receipt shown = Distinct();
    form.ShowReceipt(shown);
    for (const ReceiptField& field : ReceiptFields) {
        const QString name = QString::fromLatin1(field.control);
        QString text;
        // The table gives only a name, so both kinds of control are tried; a name that fits
        // neither fails the test and is shown in the message.
        if (const auto* edit = form.findChild<TLabeledEdit*>(name))
            text = edit->Text();
        else if (const auto* memo = form.findChild<TMemo*>(name))
            text = memo->Text();
        else
            QFAIL(qPrintable(QStringLiteral("no control %1").arg(name)));
        QCOMPARE(text, shown.*field.member);
    }
    // Comparing the controls one by one first tells a field filled wrongly from one read back
    // wrongly.
    QVERIFY(form.CurrentReceipt().SameTexts(shown));
}

void FieldsTest::newReceiptKeepsTheFieldsTheTableKeeps()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TForm1 form;
    // A new, empty book makes the next number 1, which the loop below expects.
    form.SetBookPath(dir.filePath(QStringLiteral("recibos.sqlite")));
    // Every field starts with a text, so one found empty afterwards was emptied by NewReceipt.
    const Receipt before = Distinct();
    form.ShowReceipt(before);
    form.NewReceipt();
    const Receipt after = form.CurrentReceipt();
    // The number and the date are written anew; every other field not kept is empty.
    for (const ReceiptField& field : ReceiptFields) {
        // The table's flag is asked first; number and date count as special only when the flag
        // does not keep them. The date is worked out from the form's own, not from the clock.
        const QString text = after.*field.member;
        if (field.keptByNewReceipt)
            QCOMPARE(text, before.*field.member);
        else if (field.member == &Receipt::Number)
            QCOMPARE(text, QStringLiteral("1"));
        else if (field.member == &Receipt::Date)
            QCOMPARE(text, Conversions::DateInWords(form.CurrentDate(), QLocale::system()));
        else
            QVERIFY2(text.isEmpty(), field.control);
    }
}

void FieldsTest::pagePrintsEachFieldInItsLabel()
{
    QObject owner;
    TQuickRep* report = CreateReceiptReport(&owner);
    const Receipt filled = Distinct();
    for (const ReceiptField& field : ReceiptFields) {
        // The label is in the layout, and the page paints the field in it.
        QVERIFY2(report->findChild<TQRLabel*>(QString::fromLatin1(field.label)), field.label);
        // Asks for the label's text directly, so nothing has to be printed or drawn.
        const QString caption = ReceiptCaption(filled, QString::fromLatin1(field.label));
        // The field's lead must stand right before its text, but the caption may hold more around
        // them.
        QVERIFY2(caption.contains(QString::fromUtf8(field.lead) + filled.*field.member), qPrintable(caption));
    }
}

int main(int argc, char** argv)
{
    // Built before the tests because the form and its controls need a running application, here
    // the program's own class, which is why the usual Qt Test main is not used.
    TApplication app(argc, argv);
    FieldsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fields.moc"
