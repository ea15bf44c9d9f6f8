// The receipt book exported as CSV for a Brazilian spreadsheet, which the batch reads back.
#include "book/StorePrivate.h"

#include "record/Columns.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdlib>

namespace {

// A time as a spreadsheet shows it: local, with its offset from UTC
// (2026-12-24T23:54:37-03:00).
QString LocalTimeText(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString BookField(const StoredReceipt& row, BookColumn column)
{
    switch (column) {
    case BookColumn::IssuedAt: return LocalTimeText(row.receipt.IssuedAt);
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

void ReceiptStore::ExportCsv(const QString& path, const ReceiptFilter& filter)
{
    ExportCsv(path, filter, ReceiptOrder{ReceiptOrder::IssuedAt, false});
}

void ReceiptStore::ExportCsv(const QString& path, const ReceiptFilter& filter, const ReceiptOrder& order)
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
    constexpr int Batch = 2000;
    for (qint64 offset = 0;; offset += Batch) {
        const std::vector<StoredReceipt> rows = List(filter, order, offset, Batch);
        for (const StoredReceipt& row : rows) {
            const Receipt& r = row.receipt;
            QStringList fields;
            for (const ReceiptField& field : ReceiptFields)
                fields << ForSpreadsheet(r.*field.member);
            for (const auto& [column, name] : BookColumns)
                fields << BookField(row, column);
            QStringList quoted;
            for (const QString& field : fields)
                quoted << CsvField(field);
            out += quoted.join(u';').toUtf8() + "\r\n";
        }
        writeAll(out);
        out.clear();
        if (rows.size() < std::size_t(Batch))
            break;
    }
    if (!file.commit())
        throw EBookError(where + QStringLiteral(" (") + file.errorString() + u')');
}
