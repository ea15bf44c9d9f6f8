#include "entry/Unit1.h"

#include "book/BookWindow.h"
#include "checks/IssueChecks.h"
#include "dialogs/Dialogs.h"
#include "report/Receipt.h"
#include "reporting/QRPreview.h"
#include "reporting/QuickRep.h"

#include <QLocale>

void TForm1::CreateReport()
{
    QuickRep1 = CreateReceiptReport(this);
    // The window's receipts come as many to a sheet as its preview last showed.
    SetCopiesPerSheet(*QuickRep1, TQRPreview::RememberedCopiesPerSheet());
    QuickRep1->BeforeIssue = [this] { return AllowIssue(); };
    connect(QuickRep1, &TQuickRep::Issued, this, &TForm1::RecordIssued);
}

void TForm1::SpeedButton1Click()
{
    FillReceipt(*QuickRep1, CurrentReceipt());
    QuickRep1->Preview();
}

bool TForm1::AllowIssue()
{
    const Receipt receipt = FilledReceipt(*QuickRep1);
    const QStringList findings = IssueChecks::Findings(receipt, CutFields(*QuickRep1));
    if (!findings.isEmpty() && !Dialogs::Ask(IssueChecks::Question(findings)))
        return false;

    if (receipt.Number.isEmpty())
        return true;
    std::optional<StoredReceipt> same;
    try {
        if (IsReprint(receipt))
            return true;
        same = Book().ActiveWithNumber(receipt.Number);
    } catch (const EBookError&) {
        // A book that cannot be read does not stop the print; recording it
        // will say what is wrong.
        return true;
    }
    if (!same)
        return true;
    // The book takes a number once among the receipts that are not voided.
    Dialogs::ShowError(QStringLiteral("O recibo Nº %1 já foi emitido em %2 para %3. Dê outro número ou cancele aquele "
                                      "recibo em \"Recibos emitidos\".")
                           .arg(receipt.Number,
                                same->receipt.IssuedAt.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")),
                                same->receipt.ReceivedFrom));
    return false;
}

bool TForm1::IsReprint(const Receipt& receipt)
{
    if (!fromBook_ || !fromBook_->receipt.SameTexts(receipt))
        return false;
    // Voided since it was opened or recorded, here or by another copy of the
    // program: printed again, it is a new receipt.
    const std::optional<StoredReceipt> stored = Book().Find(fromBook_->id);
    return stored && !stored->voidedAt.isValid();
}

void TForm1::RecordIssued()
{
    const Receipt receipt = FilledReceipt(*QuickRep1);
    try {
        ReceiptStore& book = Book();
        if (IsReprint(receipt)) {
            book.CountReprint(fromBook_->id);
        } else {
            const qint64 id = book.Record(receipt);
            fromBook_ = book.Find(id);
        }
    } catch (const EBookError& error) {
        Dialogs::ShowError(QStringLiteral("O recibo foi impresso, mas não foi registrado no livro de recibos.\n\n%1")
                               .arg(error.Message()));
        return;
    }
    RefreshFromBook();
    if (bookWindow_)
        bookWindow_->Reload();
}
