// The receipt book exported as CSV for a Brazilian spreadsheet, which the batch reads back.
#include "book/StorePrivate.h"

#include "record/Columns.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdlib>

namespace {

// A time as a spreadsheet in Portuguese reads a date and a time: local,
// to the second (2026-12-24 23:54:37).
QString LocalTimeText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString BookField(const StoredReceipt& row, BookColumn column)
{
    switch (column) {
    case BookColumn::IssuedAt: return LocalTimeText(row.receipt.IssuedAt);
    case BookColumn::Status: return row.voidedAt.isValid() ? QStringLiteral("cancelado") : QStringLiteral("emitido");
    case BookColumn::Reprints: return QString::number(row.reprints);
    case BookColumn::VoidedAt: return row.voidedAt.isValid() ? LocalTimeText(row.voidedAt) : QString();
    case BookColumn::VoidReason: return ForSpreadsheet(row.voidReason);
    case BookColumn::ValueCentavos:
        return row.receipt.ValueCentavos ? QString::number(*row.receipt.ValueCentavos) : QString();
    }
    return {};
}

QString CsvField(const QString& text)
{
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

qint64 ReceiptStore::ExportCsv(const QString& path, const ReceiptFilter& filter)
{
    return ExportCsv(path, filter, ReceiptOrder{ReceiptOrder::IssuedAt, false});
}

qint64 ReceiptStore::ExportCsv(const QString& path, const ReceiptFilter& filter, const ReceiptOrder& order)
{
    QSaveFile file(path);
    const QString where = QStringLiteral("%1: o arquivo não pôde ser gravado").arg(QDir::toNativeSeparators(path));
    // A pipe or a device would be replaced by a file of the same name.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir())
        throw EBookError(where + QStringLiteral(" (não é um arquivo comum)"));
    // Nor is the book itself replaced by its own export.
    if (!d->path.isEmpty() && target.exists() && target.canonicalFilePath() == QFileInfo(d->path).canonicalFilePath())
        throw EBookError(where + QStringLiteral(" (é o próprio livro de recibos)"));
    // Unbuffered, so that a write that finds the disk full says so: a
    // buffered one fails only at the commit, which says nothing of why.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EBookError(where + QStringLiteral(" (") + file.errorString() + u')');
    const auto writeAll = [&](const QByteArray& bytes) {
        // A short write is no error yet; the next one tells why it stopped.
        for (qint64 done = 0; done < bytes.size();) {
            const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
            if (written <= 0)
                throw EBookError(where + QStringLiteral(" (") + file.errorString() + u')');
            done += written;
        }
    };

    // The batch's own columns, then what the book adds: an export is a
    // spreadsheet the batch reads back.
    QStringList header;
    for (const ReceiptField& field : ReceiptFields)
        header << QString::fromLatin1(field.csvColumn);
    for (const auto& [column, name] : BookColumns)
        header << QString::fromLatin1(name);
    QByteArray out("\xEF\xBB\xBF");
    out += header.join(u';').toUtf8() + "\r\n";
    // The rows as they are read, in one reading of the book as of one
    // moment, written a block at a time: memory does not grow with the book.
    constexpr qsizetype Block = 1 << 20;
    QString line;
    qint64 count = 0;
    bool first = true;
    const auto add = [&](const QString& field) {
        if (!first)
            line += u';';
        first = false;
        line += CsvField(field);
    };
    d->Each(filter, order, [&](const StoredReceipt& row) {
        const Receipt& r = row.receipt;
        line.clear();
        first = true;
        for (const ReceiptField& field : ReceiptFields)
            add(ForSpreadsheet(r.*field.member));
        for (const auto& [column, name] : BookColumns)
            add(BookField(row, column));
        line += QStringLiteral("\r\n");
        out += line.toUtf8();
        ++count;
        if (out.size() >= Block) {
            writeAll(out);
            out.clear();
        }
    });
    writeAll(out);
    if (!file.commit())
        throw EBookError(where + QStringLiteral(" (") + file.errorString() + u')');
    return count;
}
