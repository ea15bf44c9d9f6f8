// A prepared receipt: a receipt's texts in a small JSON file, to print it again later.
#pragma once

#include "record/Receipt.h"

#include <QString>

#include <optional>

// A prepared receipt: a small JSON file (".recibo") holding a receipt's
// eleven texts and how many copies a sheet carries, to print it again later
// exactly as it was. No windows here: reading and writing give a value or
// say what is wrong.

inline constexpr const char* PreparedReceiptSuffix = "recibo";
// A receipt's texts are short; anything larger is no prepared receipt.
inline constexpr qint64 PreparedReceiptMaxBytes = qint64(1024) * 1024;
inline constexpr int PreparedReceiptVersion = 1;

struct PreparedReceipt
{
    Receipt Fields; // the eleven texts; no value in centavos, never issued
    int CopiesPerSheet = 1;
};

struct PreparedReceiptError
{
    enum class Kind {
        CannotRead,   // Detail: the system's words
        CannotWrite,  // Detail: the system's words
        TooLarge,     // over PreparedReceiptMaxBytes
        NotJson,      // Detail: the parser's words and where
        OtherFormat,  // not a prepared receipt at all
        NewerVersion, // Detail: the file's version
        MissingText,  // Detail: the member's name
        NotText,      // Detail: the member's name
        BadCopies,    // copies per sheet other than 1 or 2
        Control,      // Detail: the member's name; a control character in it, at Position
    };
    Kind What;
    QString Detail;
    qsizetype Position = 0; // from 1
    QString Character = {}; // "U+0000"
};

struct PreparedReceiptRead
{
    std::optional<PreparedReceipt> Prepared; // empty when Error says why
    PreparedReceiptError Error{PreparedReceiptError::Kind::CannotRead, {}};
};

PreparedReceiptRead ReadPreparedReceipt(const QString& path);

// Writes the file whole or not at all: a file already there is replaced
// only once the new one is complete.
std::optional<PreparedReceiptError> WritePreparedReceipt(const QString& path, const Receipt& fields,
                                                         int copiesPerSheet);

// "Prepared receipts": the kind of file, as the file dialogs' filters name it.
QString PreparedReceiptDescription();

// What to tell the user, in the user's language, naming the file.
QString PreparedReceiptMessage(const PreparedReceiptError& error, const QString& path);
