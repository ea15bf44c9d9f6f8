// Issuing one receipt into the book without a window: the checks, a
// cancelled receipt issued again and a number already issued come back as
// questions for whoever asks the user; the record is then made by the book,
// which owns the numbering.
#pragma once

#include "book/ReceiptStore.h"
#include "record/Receipt.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace Issuing {

// Where the receipt being issued comes from, as the issuer last saw it.
struct Origin
{
    // The receipt last opened from or recorded in the book: issued again
    // with the same texts and not voided, it is a reprint.
    std::optional<StoredReceipt> fromBook;
    // The voided receipt last opened from the list: issued again with its
    // number, it is asked about.
    std::optional<StoredReceipt> openedVoided;
};

// One thing to tell or ask before the receipt is issued.
struct Question
{
    enum class Kind {
        Error,   // told in the error box; nothing is issued
        Message, // told; nothing is issued
        Ask,     // Sim issues (with `number`, when given), Não issues nothing
    };
    Kind kind = Kind::Ask;
    QString text;
    // The number the receipt takes when the answer is Sim.
    QString number;
};

// What comes before the issue, in the order it is to be asked; the user's
// answers end it at the first Error, Message or Não.
struct Before
{
    // The number an unnumbered receipt takes from the book before anything
    // is asked (empty: it keeps its own).
    QString number;
    std::vector<Question> questions;
};

// The questions for issuing `receipt` into `book` (null when the book cannot
// be opened: the issue then tells that). cutFields names the fields whose
// text the page would cut. A book that fails meanwhile asks nothing more:
// issuing says what is wrong.
Before Prepare(const Receipt& receipt, ReceiptStore* book, const Origin& origin,
               const std::function<QStringList(const Receipt&)>& cutFields);

// The receipt is a reprint of origin.fromBook. Throws EBookError.
bool IsReprint(ReceiptStore& book, const Origin& origin, const Receipt& receipt);

// The voided receipt this one is issued again from, if it is. Throws EBookError.
std::optional<StoredReceipt> VoidedOrigin(ReceiptStore& book, const Origin& origin, const Receipt& receipt);

// What the record did.
struct Recorded
{
    // Recorded anew (id > 0) or counted as a reprint of origin.fromBook.
    qint64 id = 0;
    bool reprint = false;
    // Neither: the number was taken since the questions, and nothing was
    // printed; the question to ask (Sim: record with its number).
    std::optional<Question> taken;
};

// Prints through `print` while the receipt is recorded in the book under its
// lock, or counted as a reprint. Throws EBookError, with `print` run or not.
Recorded Record(ReceiptStore& book, const Receipt& receipt, const Origin& origin, const std::function<void()>& print);

// "O recibo Nº 2 foi cancelado em 21/12/2026 (motivo)."
QString CancelledText(const StoredReceipt& voided);

} // namespace Issuing
