// Reading CSV files as spreadsheets write them.
#include "csv/Csv.h"

#include "folding/Folding.h"

#include <QStringDecoder>

#include <algorithm>
#include <type_traits>

namespace Csv {

namespace {

// A text's code unit, from UTF-16 or from UTF-8: the CSV's own characters
// (quotes, separators, line ends) are one unit in both.
char16_t Unit(QChar c)
{
    return c.unicode();
}

char16_t Unit(char c)
{
    return static_cast<unsigned char>(c);
}

template <typename Char> bool IsLineEnd(Char c)
{
    return Unit(c) == u'\n' || Unit(c) == u'\r';
}

// The length of the well-formed UTF-8 sequence at the position, 0 when none is there.
qsizetype Utf8Length(QByteArrayView bytes, qsizetype at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return 1;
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
    return wellFormed ? length : 0;
}

template <typename Char> QChar Separator(const Char* data, qsizetype size)
{
    qsizetype semicolons = 0;
    qsizetype commas = 0;
    bool quoted = false;
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t c = Unit(data[at]);
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && IsLineEnd(data[at]))
            break;
        else if (!quoted && c == u';')
            ++semicolons;
        else if (!quoted && c == u',')
            ++commas;
    }
    return commas > semicolons ? u',' : u';';
}

// A field's text as the reader gathers it, and as a record holds it.
QString Text(const QString& field)
{
    return field;
}

QString Text(const QByteArray& field)
{
    // A byte order mark that begins a field is text, as it is in the text
    // read whole: QString::fromUtf8 would drop it.
    if (field.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return utf8.decode(field);
    }
    return QString::fromUtf8(field);
}

template <typename Char> using Gathered = std::conditional_t<std::is_same_v<Char, char>, QByteArray, QString>;

} // namespace

QString FromWindows1252(QByteArrayView bytes)
{
    // The code page's own table (Qt has it only where it has ICU): Latin-1
    // but for 0x80 to 0x9F, where the five bytes the code page leaves
    // undefined are the control characters of their own value, as Windows
    // and ICU give them.
    static constexpr char16_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                          0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        *out++ = QChar(code >= 0x80 && code < 0xA0 ? High[code - 0x80] : char16_t(code));
    }
    return text;
}

std::optional<MixedEncoding> FindMixedEncoding(QByteArrayView bytes)
{
    int line = 1;
    int utf8Line = 0;
    int otherLine = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            line += bytes[at] == '\n';
            ++at;
            continue;
        }
        if (const qsizetype length = Utf8Length(bytes, at); length > 0) {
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

std::optional<QString> WideEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)) || bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return QStringLiteral("UTF-32");
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16");
    // Without a mark: the zero bytes at each place of four in the file's
    // start. A run of NULs in a field has them at every place alike.
    const qsizetype size = std::min<qsizetype>(bytes.size(), 4096) / 4 * 4;
    if (size == 0)
        return std::nullopt;
    qsizetype zeros[4] = {};
    for (qsizetype at = 0; at < size; ++at)
        zeros[at % 4] += bytes[at] == '\0';
    const qsizetype each = size / 4;
    const auto most = [&](qsizetype count) { return count * 10 >= each * 9; };
    const auto few = [&](qsizetype count) { return count * 10 <= each; };
    if ((most(zeros[1]) && most(zeros[2]) && most(zeros[3]) && few(zeros[0])) ||
        (most(zeros[0]) && most(zeros[1]) && most(zeros[2]) && few(zeros[3])))
        return QStringLiteral("UTF-32");
    const auto half = [&](qsizetype count) { return count * 10 >= each * 2 * 6; };
    if ((half(zeros[1] + zeros[3]) && few(zeros[0] + zeros[2])) ||
        (half(zeros[0] + zeros[2]) && few(zeros[1] + zeros[3])))
        return QStringLiteral("UTF-16");
    return std::nullopt;
}

QByteArray ToUtf8(const QByteArray& bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = Utf8Length(bytes, at);
        if (length == 0)
            return FromWindows1252(bytes).toUtf8();
        at += length;
    }
    // A mark saved twice over, as a program that adds one to a file that
    // has one does, is no more text than one.
    qsizetype marks = 0;
    while (QByteArrayView(bytes).sliced(marks).startsWith("\xEF\xBB\xBF"))
        marks += 3;
    return marks > 0 ? bytes.sliced(marks) : bytes;
}

QString Decode(const QByteArray& bytes)
{
    // The text that ToUtf8 gives.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return utf8.decode(ToUtf8(bytes));
}

QChar DetectSeparator(QStringView text)
{
    return Separator(text.data(), text.size());
}

QChar DetectSeparator(QByteArrayView utf8)
{
    return Separator(utf8.data(), utf8.size());
}

QString FoldedName(const QString& name)
{
    QString folded = Folding::Fold(name.trimmed());
    folded.replace(u' ', u'_').replace(u'-', u'_');
    return folded;
}

Reader::Reader(QString text, QChar separator) : text_(std::move(text)), separator_(separator) {}

Reader::Reader(QByteArray utf8, QChar separator) : utf8_(std::move(utf8)), isUtf8_(true), separator_(separator) {}

Reader::Reader(QIODevice* utf8, QChar separator)
    : isUtf8_(true), device_(utf8), base_(utf8->pos()), more_(true), separator_(separator)
{}

void Reader::Resume(qsizetype position, int line)
{
    line_ = line;
    if (!device_) {
        position_ = position;
        return;
    }
    utf8_.clear();
    position_ = 0;
    base_ = position;
    more_ = true;
    if (!device_->seek(position))
        throw ECsvError(line_, 0, QStringLiteral("o arquivo não pôde ser lido: ") + device_->errorString());
}

// Drops what has been read and appends the device's next piece.
void Reader::ReadMore()
{
    // A piece of many rows: a record is read again from its start when it
    // runs past the end of one.
    constexpr qint64 Piece = 64 * 1024;
    utf8_.remove(0, position_);
    base_ += position_;
    position_ = 0;
    const QByteArray piece = device_->read(Piece);
    if (piece.isEmpty() && !device_->atEnd())
        throw ECsvError(line_, 0, QStringLiteral("o arquivo não pôde ser lido: ") + device_->errorString());
    if (piece.isEmpty())
        more_ = false;
    utf8_ += piece;
}

bool Reader::Next(Record& record)
{
    if (!isUtf8_)
        return Read(text_.constData(), text_.size(), false, record) == Got;
    for (;;) {
        const Outcome outcome = Read(utf8_.constData(), utf8_.size(), more_, record);
        if (outcome != NeedMore)
            return outcome == Got;
        ReadMore();
    }
}

template <typename Char>
Reader::Outcome Reader::Read(const Char* const data, const qsizetype size, const bool more, Record& record)
{
    const char16_t separator = separator_.unicode();
    // Consumes a line end at the position, if any: CRLF, LF or a lone CR.
    const auto lineEnd = [&](qsizetype& at) {
        if (at < size && Unit(data[at]) == u'\r') {
            ++at;
            if (at < size && Unit(data[at]) == u'\n')
                ++at;
        } else if (at < size && Unit(data[at]) == u'\n') {
            ++at;
        } else {
            return false;
        }
        ++line_;
        return true;
    };

    while (position_ < size) {
        const int startLine = line_;
        record.line = line_;
        record.fields.clear();
        bool anyText = false;
        Gathered<Char> field;
        qsizetype at = position_;
        for (;;) {
            if (at < size && Unit(data[at]) == u'"') {
                const int openedOn = line_;
                ++at;
                for (;;) {
                    if (at >= size && more) {
                        line_ = startLine;
                        return NeedMore;
                    }
                    if (at >= size)
                        throw ECsvError(openedOn, int(record.fields.size()),
                                        QStringLiteral("aspas abertas e nunca fechadas"));
                    if (Unit(data[at]) == u'"') {
                        if (at + 1 < size && Unit(data[at + 1]) == u'"') {
                            field += data[at];
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (IsLineEnd(data[at])) {
                        lineEnd(at);
                        field += static_cast<Char>(u'\n');
                        continue;
                    }
                    field += data[at++];
                }
                if (at < size && Unit(data[at]) != separator && !IsLineEnd(data[at]))
                    throw ECsvError(line_, int(record.fields.size()),
                                    QStringLiteral("texto depois das aspas que fecham o campo"));
            } else {
                const qsizetype start = at;
                while (at < size && Unit(data[at]) != separator && !IsLineEnd(data[at]))
                    ++at;
                field = Gathered<Char>(data + start, at - start);
            }
            anyText = anyText || !field.isEmpty();
            record.fields.append(Text(field));
            field = Gathered<Char>();
            if (at < size && Unit(data[at]) == separator) {
                ++at;
                continue;
            }
            lineEnd(at);
            break;
        }
        // What follows the end may belong to the record: its next field, or
        // the line feed after a carriage return.
        if (at >= size && more) {
            line_ = startLine;
            return NeedMore;
        }
        position_ = at;
        if (anyText)
            return Got;
    }
    return more ? NeedMore : End;
}

} // namespace Csv
