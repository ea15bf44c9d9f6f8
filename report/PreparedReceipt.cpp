// Reading and writing a prepared receipt's JSON file.
#include "report/PreparedReceipt.h"

#include "record/ControlCharacters.h"

#include "conversions/Conversions.h"
#include "platform/PlainFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <memory>

namespace {

// Written under the "format" key and demanded there on reading, so with another value here the
// files already saved would be refused as OtherFormat.
constexpr const char* FormatName = "recibo";

// Every failure of the reader leaves through here with Prepared empty, which is how a caller tells
// it from a success.
PreparedReceiptRead Failed(PreparedReceiptError::Kind what, const QString& detail = {})
{
    return {std::nullopt, {what, detail}};
}

} // namespace

PreparedReceiptRead ReadPreparedReceipt(const QString& path)
{
    using Kind = PreparedReceiptError::Kind;
    // Taken only if it is a plain file: a named pipe would wait for a
    // writer for ever, and a device never ends.
    Platform::PlainFileOpened opened = Platform::OpenPlain(path);
    if (opened.notPlain)
        return Failed(Kind::CannotRead, QCoreApplication::translate("PreparedReceipt", "it is not a regular file"));
    if (!opened.file)
        return Failed(Kind::CannotRead, opened.error);
    QFile& file = *opened.file;
    // Read one byte more than allowed, so a larger file is told from one of
    // the largest size without trusting what the system says of its size.
    const QByteArray bytes = file.read(PreparedReceiptMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Failed(Kind::CannotRead, file.errorString());
    if (bytes.size() > PreparedReceiptMaxBytes)
        return Failed(Kind::TooLarge);

    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return Failed(
            Kind::NotJson,
            QCoreApplication::translate("PreparedReceipt", "%1 at byte %2").arg(parse.errorString()).arg(parse.offset));
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QLatin1String("format")).toString() != QLatin1String(FormatName))
        return Failed(Kind::OtherFormat);
    const QJsonValue version = root.value(QLatin1String("version"));
    if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() != std::floor(version.toDouble()))
        return Failed(Kind::OtherFormat);
    if (version.toDouble() > PreparedReceiptVersion)
        return Failed(Kind::NewerVersion, QString::number(version.toDouble(), 'g', 15));

    PreparedReceipt prepared;
    const QJsonValue copies = root.value(QLatin1String("copiesPerSheet"));
    if (!copies.isUndefined()) {
        if (!copies.isDouble() || (copies.toDouble() != 1 && copies.toDouble() != 2))
            return Failed(Kind::BadCopies);
        prepared.CopiesPerSheet = copies.toInt();
    }
    const QJsonValue texts = root.value(QLatin1String("receipt"));
    if (!texts.isObject())
        return Failed(texts.isUndefined() ? Kind::MissingText : Kind::NotText, QStringLiteral("receipt"));
    const QJsonObject receipt = texts.toObject();
    // The eleven texts under their keys, in the form's order.
    for (const ReceiptField& field : ReceiptFields) {
        const char* name = field.fileKey;
        const QJsonValue text = receipt.value(QLatin1String(name));
        if (text.isUndefined())
            return Failed(Kind::MissingText, QLatin1String(name));
        if (!text.isString())
            return Failed(Kind::NotText, QLatin1String(name));
        prepared.Fields.*field.member = text.toString();
        // What the window cannot type is no receipt's text: it prints as
        // nothing or as boxes.
        if (const std::optional<qsizetype> at = FirstControlCharacter(prepared.Fields.*field.member)) {
            PreparedReceiptRead read = Failed(Kind::Control, QLatin1String(name));
            read.Error.Position = *at + 1;
            read.Error.Character = CharacterCode((prepared.Fields.*field.member)[*at]);
            return read;
        }
    }
    // The file keeps the texts; the amount they print is read from them, as
    // the window reads its value field, so the book can total it.
    if (const std::optional<double> value = Conversions::TryStrToFloat(prepared.Fields.Value))
        prepared.Fields.ValueCentavos = Conversions::ToCentavos(*value);
    return {prepared, {}};
}

// The result reads the other way round from a bool: empty means the file was written, a value says
// why it was not.
std::optional<PreparedReceiptError> WritePreparedReceipt(const QString& path, const Receipt& fields, int copiesPerSheet)
{
    using Kind = PreparedReceiptError::Kind;
    QJsonObject receipt;
    for (const ReceiptField& field : ReceiptFields)
        receipt.insert(QLatin1String(field.fileKey), fields.*field.member);
    QJsonObject root;
    root.insert(QLatin1String("format"), QLatin1String(FormatName));
    root.insert(QLatin1String("version"), PreparedReceiptVersion);
    // Any count but 2 is stored as 1, so the reader never meets a count from here that it would
    // refuse.
    root.insert(QLatin1String("copiesPerSheet"), copiesPerSheet == 2 ? 2 : 1);
    root.insert(QLatin1String("receipt"), receipt);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // A file that could not be opened again is not written at all.
    if (bytes.size() > PreparedReceiptMaxBytes)
        return PreparedReceiptError{Kind::TooLarge, {}};

    // The bytes go to a temporary file until commit; each return before that drops it and leaves a
    // file already at the path as it was.
    QSaveFile file(path);
    // Unbuffered, so that a write that finds the disk full says so: a
    // buffered one fails only at the commit, which says nothing of why.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return PreparedReceiptError{Kind::CannotWrite, file.errorString()};
    // A short write is no error yet; the next one tells why it stopped.
    for (qint64 done = 0; done < bytes.size();) {
        // Continues where the last write stopped: if 1000 of 3000 bytes were taken, the next call
        // offers the 2000 from offset 1000.
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        // Zero counts as a failure too, since without progress the loop would not end.
        if (written <= 0)
            return PreparedReceiptError{Kind::CannotWrite, file.errorString()};
        done += written;
    }
    if (!file.commit())
        return PreparedReceiptError{Kind::CannotWrite, file.errorString()};
    return std::nullopt;
}

QString PreparedReceiptDescription()
{
    // Looked up at each call, so the words follow the translator installed at that moment.
    return QCoreApplication::translate("PreparedReceipt", "Prepared receipts");
}

QString PreparedReceiptMessage(const PreparedReceiptError& error, const QString& path)
{
    using Kind = PreparedReceiptError::Kind;
    const QString file = QDir::toNativeSeparators(path);
    // Windows' words for a system error end with their own full stop.
    QString detail = error.Detail;
    while (detail.endsWith(u'.'))
        detail.chop(1);
    switch (error.What) {
    case Kind::CannotRead:
        return QCoreApplication::translate("PreparedReceipt", "Could not read \"%1\": %2.").arg(file, detail);
    case Kind::CannotWrite:
        return QCoreApplication::translate("PreparedReceipt", "Could not write \"%1\": %2.").arg(file, detail);
    case Kind::TooLarge:
        return QCoreApplication::translate("PreparedReceipt",
                                           "\"%1\" is larger than a prepared receipt can be (%2 KiB).")
            .arg(file)
            .arg(PreparedReceiptMaxBytes / 1024);
    case Kind::NotJson:
        return QCoreApplication::translate("PreparedReceipt", "\"%1\" is not a prepared receipt: it is not JSON (%2).")
            .arg(file, error.Detail);
    case Kind::OtherFormat:
        return QCoreApplication::translate("PreparedReceipt", "\"%1\" is not a prepared receipt.").arg(file);
    case Kind::NewerVersion:
        return QCoreApplication::translate("PreparedReceipt",
                                           "\"%1\" was written by a newer version of the program (format version %2); "
                                           "this version reads version %3.")
            .arg(file, error.Detail)
            .arg(PreparedReceiptVersion);
    case Kind::MissingText:
        return QCoreApplication::translate("PreparedReceipt", "\"%1\" is damaged: the text \"%2\" is missing.")
            .arg(file, error.Detail);
    case Kind::NotText:
        return QCoreApplication::translate("PreparedReceipt", "\"%1\" is damaged: \"%2\" is not a text.")
            .arg(file, error.Detail);
    case Kind::Control:
        return QCoreApplication::translate("PreparedReceipt",
                                           "\"%1\" is damaged: the text \"%2\" holds a control character (%3) at "
                                           "position %4.")
            .arg(file, error.Detail, error.Character)
            .arg(error.Position);
    case Kind::BadCopies:
        return QCoreApplication::translate("PreparedReceipt", "\"%1\" is damaged: copies per sheet must be 1 or 2.")
            .arg(file);
    }
    return QCoreApplication::translate("PreparedReceipt", "\"%1\" is not a prepared receipt.").arg(file);
}
