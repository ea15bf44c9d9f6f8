// Reading CSV files as spreadsheets write them.
#include "csv/Csv.h"

#include "folding/Folding.h"

#include <QStringDecoder>

namespace Csv {

namespace {

bool IsLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

} // namespace

QString FromWindows1252(QByteArrayView bytes)
{
    // ICU's table, which gives the five bytes the code page leaves
    // undefined the control characters of their own value, as Windows does.
    QStringDecoder windows1252("windows-1252");
    Q_ASSERT(windows1252.isValid());
    return windows1252.decode(bytes);
}

std::optional<MixedEncoding> FindMixedEncoding(QByteArrayView bytes)
{
    int line = 1;
    int utf8Line = 0;
    int otherLine = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            line += lead == '\n';
            ++at;
            continue;
        }
        // The length of a well-formed UTF-8 sequence with this lead byte.
        const qsizetype length = lead >= 0xC2 && lead <= 0xDF   ? 2
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                : 0;
        bool wellFormed = length > 0 && at + length <= bytes.size();
        for (qsizetype next = 1; wellFormed && next < length; ++next)
            wellFormed = (static_cast<unsigned char>(bytes[at + next]) & 0xC0) == 0x80;
        if (wellFormed) {
            // No overlong forms, no surrogates, nothing beyond U+10FFFF.
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            wellFormed = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second > 0x9F) &&
                         !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second > 0x8F);
        }
        if (wellFormed) {
            if (utf8Line == 0)
                utf8Line = line;
            at += length;
        } else {
            if (otherLine == 0)
                otherLine = line;
            ++at;
        }
        if (utf8Line != 0 && otherLine != 0)
            return MixedEncoding{utf8Line, otherLine};
    }
    return std::nullopt;
}

QString Decode(const QByteArray& bytes)
{
    // The decoder drops a leading byte order mark by itself.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return FromWindows1252(bytes);
}

QChar DetectSeparator(QStringView text)
{
    qsizetype semicolons = 0;
    qsizetype commas = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && IsLineEnd(c))
            break;
        else if (!quoted && c == u';')
            ++semicolons;
        else if (!quoted && c == u',')
            ++commas;
    }
    return commas > semicolons ? u',' : u';';
}

QString FoldedName(const QString& name)
{
    QString folded = Folding::Fold(name.trimmed());
    folded.replace(u' ', u'_').replace(u'-', u'_');
    return folded;
}

Reader::Reader(QString text, QChar separator) : text_(std::move(text)), separator_(separator) {}

bool Reader::Next(Record& record)
{
    const QChar* const data = text_.constData();
    const qsizetype size = text_.size();
    // Consumes a line end at the position, if any: CRLF, LF or a lone CR.
    const auto lineEnd = [&](qsizetype& at) {
        if (at < size && data[at] == u'\r') {
            ++at;
            if (at < size && data[at] == u'\n')
                ++at;
        } else if (at < size && data[at] == u'\n') {
            ++at;
        } else {
            return false;
        }
        ++line_;
        return true;
    };

    while (position_ < size) {
        record.line = line_;
        record.fields.clear();
        bool anyText = false;
        QString field;
        qsizetype at = position_;
        for (;;) {
            if (at < size && data[at] == u'"') {
                const int openedOn = line_;
                ++at;
                for (;;) {
                    if (at >= size)
                        throw ECsvError(openedOn, int(record.fields.size()),
                                        QStringLiteral("aspas abertas e nunca fechadas"));
                    if (data[at] == u'"') {
                        if (at + 1 < size && data[at + 1] == u'"') {
                            field += u'"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (IsLineEnd(data[at])) {
                        lineEnd(at);
                        field += u'\n';
                        continue;
                    }
                    field += data[at++];
                }
                if (at < size && data[at] != separator_ && !IsLineEnd(data[at]))
                    throw ECsvError(line_, int(record.fields.size()),
                                    QStringLiteral("texto depois das aspas que fecham o campo"));
            } else {
                const qsizetype start = at;
                while (at < size && data[at] != separator_ && !IsLineEnd(data[at]))
                    ++at;
                field = text_.mid(start, at - start);
            }
            anyText = anyText || !field.isEmpty();
            record.fields.append(std::move(field));
            field = QString();
            if (at < size && data[at] == separator_) {
                ++at;
                continue;
            }
            lineEnd(at);
            break;
        }
        position_ = at;
        if (anyText)
            return true;
    }
    return false;
}

} // namespace Csv
