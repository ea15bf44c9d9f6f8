// The CSV reader on any bytes: it never fails but for a quote, its records
// come in the order of their lines and within the text, and a table written
// with RFC 4180 quoting reads back as it was written.
#include "csv/Csv.h"

#include <QString>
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

    // Any text.
    Csv::Reader reader(text, Csv::DetectSeparator(text));
    Csv::Record record;
    int last = 0;
    try {
        while (reader.Next(record)) {
            Check(record.line > last && record.line <= lines && !record.fields.isEmpty());
            last = record.line;
        }
    } catch (const Csv::ECsvError& error) {
        Check(error.Line() >= 1 && error.Line() <= lines && error.Field() >= 0);
    }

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
