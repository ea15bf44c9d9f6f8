// The window issuing its receipt: the questions before the print dialog or
// the file name, then the print or the PDF recorded in the book under the
// book's lock, so that what is recorded is what was issued.
#include "entry/Unit1.h"

#include "book/BookWindow.h"
#include "checks/IssueChecks.h"
#include "conversions/Exception.h"
#include "dialogs/Dialogs.h"
#include "report/PreparedReceipt.h"
#include "report/Receipt.h"
#include "reporting/QRPreview.h"
#include "reporting/QuickRep.h"

#include <QPrintPreviewWidget>

namespace {

QString DayOf(const QDateTime& utc)
{
    return utc.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

// The receipt that holds a number, and the number offered instead.
QString TakenQuestion(const StoredReceipt& taken, const QString& next)
{
    return QStringLiteral("O recibo Nº %1 já foi emitido em %2 para %3. Emitir este recibo com o próximo número "
                          "livre, Nº %4?")
        .arg(taken.receipt.Number, DayOf(taken.receipt.IssuedAt), taken.receipt.ReceivedFrom, next);
}

QString TakenWithoutNext(const StoredReceipt& taken)
{
    return QStringLiteral("O recibo Nº %1 já foi emitido em %2 para %3, e o livro não tem um próximo número livre: "
                          "escolha outro número.")
        .arg(taken.receipt.Number, DayOf(taken.receipt.IssuedAt), taken.receipt.ReceivedFrom);
}

// A 2ª via saved as PDF gets a name of its own, next to the original's.
constexpr const char* CopySuffix = " (2ª via)";

} // namespace

QString TForm1::CancelledText(const StoredReceipt& voided)
{
    return QStringLiteral("O recibo Nº %1 foi cancelado em %2 (%3).")
        .arg(voided.receipt.Number, DayOf(voided.voidedAt), voided.voidReason);
}

void TForm1::CreateReport()
{
    QuickRep1 = CreateReceiptReport(this);
    // The window's receipts come as many to a sheet as its preview last showed.
    SetCopiesPerSheet(*QuickRep1, TQRPreview::RememberedCopiesPerSheet());
    // The page shows the receipt the window keeps for it; a prepared receipt
    // saved or opened in the preview is that receipt.
    ShowReceiptOn(*QuickRep1, [this] { return page_; });
    QuickRep1->PreparedFormat.Save = [this](const QString& path) {
        if (const auto error = WritePreparedReceipt(path, page_, CopiesPerSheet(*QuickRep1)))
            throw Exception(PreparedReceiptMessage(*error, path));
    };
    QuickRep1->PreparedFormat.Load = [this](const QString& path) {
        const PreparedReceiptRead read = ReadPreparedReceipt(path);
        if (!read.Prepared)
            throw Exception(PreparedReceiptMessage(read.Error, path));
        // Named as the file's receipt, as a new one.
        page_ = read.Prepared->Fields;
        QuickRep1->SetReportTitle(ReceiptTitle(page_));
        SetCopiesPerSheet(*QuickRep1, read.Prepared->CopiesPerSheet);
    };
    // The preview's print and save issue the receipt: the questions first,
    // before the print dialog or the file name, then the page recorded as
    // it is printed.
    const auto issue = [this](const std::function<void()>& print) { return IssueReceipt(print); };
    connect(QuickRep1, &TQuickRep::PrintRequested, this, [this, issue] {
        if (AllowIssue())
            QuickRep1->PrintFromPreview(issue);
    });
    connect(QuickRep1, &TQuickRep::SaveRequested, this, [this, issue] {
        if (AllowIssue())
            QuickRep1->SaveFromPreview(issue);
    });
}

void TForm1::SpeedButton1Click()
{
    // An empty number takes the book's proposal: the page, the file's name
    // and the book then carry the number the field shows.
    if (LabeledEdit1->Text().trimmed().isEmpty())
        if (const QString next = NextNumber(); !next.isEmpty())
            LabeledEdit1->SetText(next);
    FillReport(CurrentReceipt());
    QuickRep1->Preview();
}

void TForm1::FillReport(const Receipt& receipt)
{
    page_ = receipt;
    QuickRep1->SetReportTitle(ReceiptTitle(receipt));
    bool copy = false;
    try {
        copy = IsReprint(receipt);
    } catch (const EBookError&) {
        // Named as an original; the book's fault is told when it is issued.
    }
    if (copy)
        QuickRep1->SetReportTitle(QuickRep1->ReportTitle() + QString::fromUtf8(CopySuffix));
}

void TForm1::ShowNumber(const QString& number)
{
    Receipt receipt = page_;
    receipt.Number = number;
    LabeledEdit1->SetText(number);
    FillReport(receipt);
    // The page drawn again, and only that: the printer the user has just set
    // up in the print dialog stays as chosen.
    if (TQRPreview* preview = QuickRep1->PreviewWindow())
        preview->PreviewWidget()->updatePreview();
}

bool TForm1::AllowIssue()
{
    ReceiptStore* book = nullptr;
    try {
        book = &Book();
    } catch (const EBookError&) {
        // A book that cannot be opened does not stop the print; issuing it
        // says what is wrong.
    }
    // Numbers read from a damaged book cannot be trusted, and what is added
    // to it may be lost with it: checked before the first write (the book
    // reads itself through once).
    if (book && !book->ReadOnly()) {
        try {
            book->CheckIntact();
        } catch (const EBookError& error) {
            Dialogs::ShowError(error.Message() + QStringLiteral(".\n\nO recibo não foi emitido."));
            return false;
        }
    }

    // A prepared receipt opened in the preview may come without a number.
    if (page_.Number.trimmed().isEmpty())
        if (const QString next = NextNumber(); !next.isEmpty())
            ShowNumber(next);
    const Receipt receipt = page_;
    const QStringList findings = IssueChecks::Findings(receipt, CutFields(receipt));
    if (!findings.isEmpty() && !Dialogs::Ask(IssueChecks::Question(findings)))
        return false;

    if (!book || receipt.Number.trimmed().isEmpty())
        return true;
    std::optional<StoredReceipt> same;
    try {
        if (IsReprint(receipt))
            return true;
        if (const std::optional<StoredReceipt> voided = VoidedOrigin(receipt))
            if (!Dialogs::Ask(CancelledText(*voided) + QStringLiteral(" Emitir um novo recibo com o mesmo número?")))
                return false;
        same = book->ActiveWithNumber(receipt.Number);
    } catch (const EBookError&) {
        return true;
    }
    if (!same)
        return true;
    // What the book holds now; issuing checks it again under the book's lock.
    const QString next = NextNumber();
    if (next.isEmpty()) {
        Dialogs::ShowMessage(TakenWithoutNext(*same));
        return false;
    }
    if (!Dialogs::Ask(TakenQuestion(*same, next)))
        return false;
    ShowNumber(next);
    return true;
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

std::optional<StoredReceipt> TForm1::VoidedOrigin(const Receipt& receipt)
{
    if (openedVoided_ && SameNumber(openedVoided_->receipt.Number, receipt.Number))
        return openedVoided_;
    if (fromBook_ && fromBook_->receipt.SameTexts(receipt)) {
        const std::optional<StoredReceipt> stored = Book().Find(fromBook_->id);
        if (stored && stored->voidedAt.isValid())
            return stored;
    }
    return std::nullopt;
}

bool TForm1::IssueReceipt(const std::function<void()>& print)
{
    const auto unrecorded = [](const EBookError& error) {
        Dialogs::ShowError(QStringLiteral("O recibo foi impresso, mas não foi registrado no livro de recibos.\n\n%1")
                               .arg(error.Message()));
    };
    ReceiptStore* book = nullptr;
    try {
        book = &Book();
    } catch (const EBookError& error) {
        print();
        unrecorded(error);
        return true;
    }

    Receipt receipt = page_;
    bool printed = false;
    const auto printing = [&] {
        print();
        printed = true;
    };
    try {
        if (IsReprint(receipt)) {
            printing();
            book->CountReprint(fromBook_->id);
        } else {
            for (;;) {
                const IssueResult issued = book->IssueOne(receipt, printing);
                if (!issued.takenBy) {
                    fromBook_ = book->Find(issued.id);
                    openedVoided_.reset();
                    break;
                }
                // Taken since the questions, by another program or another
                // window: nothing was issued yet.
                if (issued.nextFree.isEmpty()) {
                    Dialogs::ShowMessage(TakenWithoutNext(*issued.takenBy));
                    return false;
                }
                if (!Dialogs::Ask(TakenQuestion(*issued.takenBy, issued.nextFree)))
                    return false;
                ShowNumber(issued.nextFree);
                receipt = page_;
            }
        }
    } catch (const EBookError& error) {
        if (!printed)
            print();
        unrecorded(error);
        return true;
    }
    RefreshFromBook();
    if (bookWindow_)
        bookWindow_->Reload();
    return true;
}
