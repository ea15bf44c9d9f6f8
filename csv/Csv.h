// CSV files as spreadsheets write them: quoting, separators, encodings and line ends.
#pragma once

#include "record/Exception.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// CSV files as spreadsheets write them: RFC 4180 quoting, ';' or ',',
// UTF-8 or Windows-1252, CRLF or LF.
namespace Csv {

// A file that cannot be read as CSV: the physical line (1-based) where the
// fault starts and the field (0-based) it is in.
class ECsvError : public Exception
{
public:
    ECsvError(int line, int field, QString message) : Exception(std::move(message)), line_(line), field_(field) {}

    int Line() const noexcept { return line_; }
    int Field() const noexcept { return field_; }

private:
    int line_;
    int field_;
};

// The text of a file: UTF-8 (a byte order mark dropped) when the bytes are
// valid UTF-8 to their end, else Windows-1252.
QString Decode(const QByteArray& bytes);

// A file that is neither UTF-8 nor Windows-1252 throughout: lines written in
// UTF-8 beside lines in another encoding, as when rows are pasted together
// from two programs. Read as Windows-1252, its UTF-8 letters would print as
// "JoÃ£o".
struct MixedEncoding
{
    int utf8Line = 0;  // physical line (1-based) of the first UTF-8 letter
    int otherLine = 0; // and of the first byte that is no UTF-8
};
std::optional<MixedEncoding> FindMixedEncoding(QByteArrayView bytes);

// A file in UTF-16 or UTF-32, as spreadsheets save "Unicode text": its
// encoding's name, told by its byte order mark or, without one, by the
// zero bytes that every other (or every fourth) byte of Latin text is.
std::optional<QString> WideEncoding(QByteArrayView bytes);

// The same text as UTF-8: the bytes themselves (byte order marks dropped)
// when they are valid UTF-8, else Windows-1252 converted. A big file is held
// so in half the room its text takes.
QByteArray ToUtf8(const QByteArray& bytes);

// Windows-1252 to Unicode; the five bytes the code page leaves undefined
// stand for the control characters of the same value, as Windows does.
QString FromWindows1252(QByteArrayView bytes);

// ';' or ',', whichever the first line has more of outside quotes; ';' when
// it has neither (a single column).
QChar DetectSeparator(QStringView text);
QChar DetectSeparator(QByteArrayView utf8);

// A column name folded for matching: accents dropped, lower case, spaces
// and hyphens as underscores, no spaces around it. "Endereço Emitente"
// gives "endereco_emitente".
QString FoldedName(const QString& name);

// One record and the physical line it starts on.
struct Record
{
    int line = 0;
    QStringList fields;
};

// Reads the records of a text one at a time. Blank lines, and records whose
// fields are all empty, are skipped. A line break inside a quoted field is
// kept as "\n", whichever line ends the file uses.
class Reader
{
public:
    Reader(QString text, QChar separator);
    // The same over UTF-8 text, each field decoded as it is read.
    Reader(QByteArray utf8, QChar separator);
    // The same over UTF-8 read from the device a piece at a time, as the
    // records are read: a big file is never held whole. The device stays
    // the caller's.
    Reader(QIODevice* utf8, QChar separator);

    // The next record; false at the end of the text. Throws ECsvError for a
    // quote that is never closed, text after a closing quote, or a device
    // that could not be read.
    bool Next(Record& record);

    // Where the next record is looked for, to read on from there later
    // with another reader of the same text: Resume(Position(), Line()). On
    // a device, its offset.
    qsizetype Position() const { return base_ + position_; }
    int Line() const { return line_; }
    void Resume(qsizetype position, int line);

private:
    enum Outcome { Got, End, NeedMore };
    // One record from the text's position; NeedMore when more may follow
    // and it reaches the end of what there is.
    template <typename Char> Outcome Read(const Char* data, qsizetype size, bool more, Record& record);
    void ReadMore();

    QString text_;
    QByteArray utf8_;
    bool isUtf8_ = false;
    QIODevice* device_ = nullptr;
    qsizetype base_ = 0; // the device's offset of utf8_'s first byte
    bool more_ = false;  // whether the device may hold more
    QChar separator_;
    qsizetype position_ = 0;
    int line_ = 1;
};

} // namespace Csv
