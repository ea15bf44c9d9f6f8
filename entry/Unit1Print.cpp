// The window issuing its receipt: the questions before the print dialog or
// the file name, then the number taken by the book, and only then the print
// or the PDF, so that nothing is issued that the book has not recorded.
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
    } catch (const Exception&) {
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
    // Measured here, on the window's thread, where the page is laid out.
    const QStringList cut = CutFields(page_);
    Issuing::Before before;
    for (;;) {
        try {
            before = OnBook(
                [page = page_, origin = Origin(), cut](ReceiptStore& book) {
                    return Issuing::Prepare(page, &book, origin, [cut](const Receipt&) { return cut; });
                },
                QStringLiteral("Consultando o livro de recibos..."));
            Reached();
            break;
        } catch (const EGaveUp&) {
            return false;
        } catch (const EBookError& error) {
            // Nothing is issued that the book cannot record.
            Unreached(error);
            if (!Dialogs::AskRetry(NotIssuedText(error)))
                return false;
        }
    }
    // A prepared receipt opened in the preview may come without a number.
    if (!before.number.isEmpty())
        ShowNumber(before.number);
    return Answered(before.questions);
}

QString TForm1::NotIssuedText(const EBookError& error) const
{
    return QStringLiteral("O recibo não foi emitido: o livro de recibos não pôde registrá-lo, e nada foi impresso "
                          "nem gravado.\n\n%1.\n\nTente de novo, ou volte ao recibo como está.")
        .arg(error.Message());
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
    // Only a receipt from the book, with its texts unchanged, can be one: the
    // book is not asked (nor a server waited for) to learn that one typed in
    // or changed is not.
    if (!fromBook_ || !fromBook_->receipt.SameTexts(receipt))
        return false;
    return OnBook(
        [origin = Origin(), receipt](ReceiptStore& book) { return Issuing::IsReprint(book, origin, receipt); },
        QStringLiteral("Consultando o livro de recibos..."));
}

bool TForm1::IssueReceipt(const std::function<void()>& print)
{
    struct Taken
    {
        Issuing::Recorded recorded;
        std::optional<StoredReceipt> stored;
    };
    Taken taken;
    // The number the book took, for what follows a wait given up: known on
    // the service's thread, which takes the jobs in order.
    const auto reserved = std::make_shared<qint64>(0);
    for (;;) {
        try {
            taken = OnBook(
                [page = page_, origin = Origin(), reserved](ReceiptStore& book) {
                    Taken result;
                    result.recorded = Issuing::Reserve(book, page, origin);
                    *reserved = result.recorded.id;
                    if (result.recorded.id > 0)
                        result.stored = book.Find(result.recorded.id);
                    return result;
                },
                QStringLiteral("Registrando o recibo Nº %1 no livro de recibos...").arg(page_.Number));
        } catch (const EGaveUp&) {
            // Taken after all, once the book answers: nothing was printed.
            Service().Then(
                [reserved](ReceiptStore& book) {
                    if (*reserved > 0)
                        book.Void(*reserved, Issuing::NotIssuedReason(
                                                 QStringLiteral("a espera pelo livro de recibos foi interrompida")));
                },
                this, [](Outcome<void>&) {});
            return false;
        } catch (const EBookError& error) {
            Unreached(error);
            if (!Dialogs::AskRetry(NotIssuedText(error)))
                return false;
            continue;
        }
        Reached();
        if (!taken.recorded.taken)
            break;
        // Taken since the questions, by another program or another window:
        // nothing was issued yet.
        if (!Answered({*taken.recorded.taken}))
            return false;
    }

    // The book holds the number: now the page is printed or written.
    try {
        print();
    } catch (const Exception& failure) {
        if (taken.recorded.id <= 0)
            throw;
        QString fate;
        try {
            OnBook([id = taken.recorded.id, reason = Issuing::NotIssuedReason(failure.Message())](
                       ReceiptStore& book) { book.Void(id, reason); },
                   QStringLiteral("Cancelando o recibo Nº %1 no livro de recibos...").arg(page_.Number));
            fate = QStringLiteral("O recibo Nº %1 não foi emitido e foi cancelado no livro de recibos.");
        } catch (const Exception&) {
            fate = QStringLiteral("O recibo Nº %1 não foi emitido, mas continua no livro de recibos: cancele-o em "
                                  "\"Recibos emitidos\".");
        }
        RefreshFromBook();
        if (bookWindow_)
            bookWindow_->Reload();
        throw Exception(failure.Message() + QStringLiteral("\n\n") + fate.arg(page_.Number));
    }
    if (taken.recorded.reprint) {
        // A 2ª via counted once it is out; a count lost on the way harms no number.
        try {
            OnBook([id = fromBook_->id](ReceiptStore& book) { book.CountReprint(id); },
                   QStringLiteral("Contando a 2ª via no livro de recibos..."));
        } catch (const Exception&) {
        }
    } else {
        fromBook_ = taken.stored;
        openedVoided_.reset();
    }
    RefreshFromBook();
    if (bookWindow_)
        bookWindow_->Reload();
    return true;
}
