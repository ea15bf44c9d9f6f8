// The window issuing its receipt: the questions before the print dialog or
// the file name, then the print or the PDF recorded in the book under the
// book's lock, so that what is recorded is what was issued.
#include "entry/Unit1.h"

#include "bookwindow/BookWindow.h"
#include "dialogs/Dialogs.h"
#include "issuing/Issuing.h"
#include "preview/QRPreview.h"
#include "record/Exception.h"
#include "report/PreparedReceipt.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"

#include <utility>

namespace {

// A 2ª via saved as PDF gets a name of its own, next to the original's.
constexpr const char* CopySuffix = " (2ª via)";

} // namespace

void TForm1::CreateReport()
{
    QuickRep1 = CreateReceiptReport(this);
    // The window's receipts come as many to a sheet as its preview last showed.
    SetCopiesPerSheet(*QuickRep1, TQRPreview::RememberedCopiesPerSheet());
    // The page shows the receipt the window keeps for it; a prepared receipt
    // saved or opened in the preview is that receipt.
    QuickRep1->SetPageSource(ReceiptPages(
        *QuickRep1, [this] { return page_; },
        [this](const QString& path) {
            const PreparedReceiptRead read = ReadPreparedReceipt(path);
            if (!read.Prepared)
                throw Exception(PreparedReceiptMessage(read.Error, path));
            // Named as the file's receipt, as a new one.
            SetPage(read.Prepared->Fields);
            QuickRep1->SetReportTitle(ReceiptTitle(page_));
            SetCopiesPerSheet(*QuickRep1, read.Prepared->CopiesPerSheet);
        }));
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

void TForm1::SetPage(const Receipt& receipt)
{
    page_ = receipt;
    CaptionReceipt(*QuickRep1, page_);
}

void TForm1::FillReport(const Receipt& receipt)
{
    SetPage(receipt);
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
    QuickRep1->RedrawPreview();
}

bool TForm1::AllowIssue()
{
    ReceiptStore* book = nullptr;
    unopened_.reset();
    try {
        book = &Book();
    } catch (const EBookError& error) {
        // A book that cannot be opened does not stop the print; issuing it
        // says what is wrong, without waiting for the server a second time.
        unopened_ = error;
    }
    const Issuing::Before before =
        Issuing::Prepare(page_, book, Origin(), [](const Receipt& receipt) { return CutFields(receipt); });
    // A prepared receipt opened in the preview may come without a number.
    if (!before.number.isEmpty())
        ShowNumber(before.number);
    return Answered(before.questions);
}

bool TForm1::Answered(const std::vector<Issuing::Question>& questions)
{
    for (const Issuing::Question& question : questions) {
        switch (question.kind) {
        case Issuing::Question::Kind::Error: Dialogs::ShowError(question.text); return false;
        case Issuing::Question::Kind::Message: Dialogs::ShowMessage(question.text); return false;
        case Issuing::Question::Kind::Ask:
            if (!Dialogs::Ask(question.text))
                return false;
            if (!question.number.isEmpty())
                ShowNumber(question.number);
            break;
        }
    }
    return true;
}

Issuing::Origin TForm1::Origin() const
{
    return {fromBook_, openedVoided_};
}

bool TForm1::IsReprint(const Receipt& receipt)
{
    // Only a receipt from the book can be one: the book is not opened (nor a
    // server waited for) to learn that a receipt typed in is not.
    if (!fromBook_)
        return false;
    return Issuing::IsReprint(Book(), Origin(), receipt);
}

bool TForm1::IssueReceipt(const std::function<void()>& print)
{
    const auto unrecorded = [](const EBookError& error) {
        Dialogs::ShowError(QStringLiteral("O recibo foi impresso, mas não foi registrado no livro de recibos.\n\n%1")
                               .arg(error.Message()));
    };
    ReceiptStore* book = nullptr;
    try {
        if (unopened_)
            throw *std::exchange(unopened_, std::nullopt);
        book = &Book();
    } catch (const EBookError& error) {
        print();
        unrecorded(error);
        return true;
    }

    bool printed = false;
    const auto printing = [&] {
        print();
        printed = true;
    };
    try {
        for (;;) {
            const Issuing::Recorded recorded = Issuing::Record(*book, page_, Origin(), printing);
            if (!recorded.taken) {
                if (!recorded.reprint) {
                    fromBook_ = book->Find(recorded.id);
                    openedVoided_.reset();
                }
                break;
            }
            // Taken since the questions, by another program or another
            // window: nothing was issued yet.
            if (!Answered({*recorded.taken}))
                return false;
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
