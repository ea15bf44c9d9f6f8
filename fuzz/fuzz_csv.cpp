// The CSV reader on any bytes: it never fails but for a quote, its records
// come in the order of their lines and within the text, and a table written
// with RFC 4180 quoting reads back as it was written.
#include "csv/Csv.h"

#include <QBuffer>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

int LineCount(const QString& text)
{
    int lines = 1;
    for (qsizetype at = 0; at < text.size(); ++at)
        if (text[at] == u'\n' || (text[at] == u'\r' && (at + 1 == text.size() || text[at + 1] != u'\n')))
            ++lines;
    return lines;
}

QString Quoted(QString field)
{
    field.replace(u'"', QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = Csv::Decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const int lines = LineCount(text);

    // Any text; read from its UTF-8, held or from a device as a file is,
    // the same records or the same fault.
    const QByteArray bytes = Csv::ToUtf8(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    Check(utf8.decode(bytes) == text && Csv::DetectSeparator(bytes) == Csv::DetectSeparator(text));
    QByteArray piecesOf = bytes;
    QBuffer device(&piecesOf);
    device.open(QIODevice::ReadOnly);
    Csv::Reader readers[] = {Csv::Reader(text, Csv::DetectSeparator(text)),
                             Csv::Reader(bytes, Csv::DetectSeparator(bytes)),
                             Csv::Reader(&device, Csv::DetectSeparator(bytes))};
    QStringList told[3];
    for (int kind = 0; kind < 3; ++kind) {
        Csv::Record record;
        int last = 0;
        try {
            while (readers[kind].Next(record)) {
                Check(record.line > last && record.line <= lines && !record.fields.isEmpty());
                last = record.line;
                told[kind] << QString::number(record.line) + u':' + record.fields.join(QChar(0x1F));
            }
        } catch (const Csv::ECsvError& error) {
            Check(error.Line() >= 1 && error.Line() <= lines && error.Field() >= 0);
            told[kind] << QString::number(error.Line()) + u'!' + QString::number(error.Field());
        }
    }
    Check(told[1] == told[0] && told[2] == told[0]);

    // The text as a table: records split at U+001E, fields at U+001F.
    QList<QStringList> table;
    for (const QString& row : text.split(QChar(0x1E))) {
        QStringList fields = row.split(QChar(0x1F));
        for (QString& field : fields)
            field.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        bool blank = true;
        for (const QString& field : fields)
            blank = blank && field.isEmpty();
        if (!blank)
            table.append(fields);
    }
    for (const QChar separator : {QChar(u';'), QChar(u',')}) {
        QString csv;
        for (const QStringList& fields : table) {
            QStringList quoted;
            for (const QString& field : fields)
                quoted.append(Quoted(field));
            csv += quoted.join(separator) + QStringLiteral("\r\n");
        }
        Csv::Reader again(csv, separator);
        QList<QStringList> read;
        for (Csv::Record row; again.Next(row);)
            read.append(row.fields);
        Check(read == table);
    }
    return 0;
}
