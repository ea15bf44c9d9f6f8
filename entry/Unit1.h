// The entry window TForm1: its controls, its menu and the handlers that fill in and issue a receipt.
#pragma once

#include "book/ReceiptStore.h"
#include "bookaddress/BookAddress.h"
#include "bookservice/BookService.h"
#include "bookwindow/BookWindow.h"
#include "issuing/Issuing.h"
#include "record/Receipt.h"
#include "toolkit/Controls.h"
#include "toolkit/Forms.h"

#include <QDate>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class FoldingCompleter;
class QAction;
class QMenu;
class QMenuBar;
class TQuickRep;

// The receipt entry window. Its controls are public so that tests and tools
// can reach them by the names they carry.
class TForm1 : public TForm
{
    Q_OBJECT

public:
    TForm1();
    ~TForm1() override;

    TScrollBox* ScrollBox1 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TLabeledEdit* LabeledEdit1 = nullptr;
    TLabeledEdit* LabeledEdit2 = nullptr;
    TLabeledEdit* LabeledEdit3 = nullptr;
    TLabeledEdit* LabeledEdit4 = nullptr;
    TMemo* Memo1 = nullptr;
    TMemo* Memo2 = nullptr;
    TLabeledEdit* LabeledEdit5 = nullptr;
    TLabeledEdit* LabeledEdit6 = nullptr;
    TLabeledEdit* LabeledEdit7 = nullptr;
    TLabeledEdit* LabeledEdit8 = nullptr;
    TLabeledEdit* LabeledEdit9 = nullptr;

    // The receipt's print layout, never shown in this window.
    TQuickRep* QuickRep1 = nullptr;

    // Today's date, as the date field writes it; tests set a fixed one.
    std::function<QDate()> CurrentDate = [] { return QDate::currentDate(); };

    // Above ScrollBox1: "Arquivo" and "Ajuda".
    QMenuBar* MenuBar1 = nullptr;
    QAction* NewReceiptAction = nullptr;
    QAction* OpenReceiptAction = nullptr;
    QAction* SaveReceiptAction = nullptr;
    QAction* PrintAction = nullptr;
    QAction* IssuedReceiptsAction = nullptr;
    QAction* ExportReceiptsAction = nullptr;
    QAction* BookAction = nullptr;
    QAction* QuitAction = nullptr;
    QAction* AboutAction = nullptr;

    void FormKeyPress(QChar& key);
    void LabeledEdit2Exit();
    void LabeledEdit5Exit();
    void LabeledEdit8Exit();
    void SpeedButton1Click();

    // The eleven texts as they stand, with the value in centavos when the
    // value text is a number.
    Receipt CurrentReceipt() const;
    // Puts a receipt's eleven texts into the fields.
    void ShowReceipt(const Receipt& receipt);
    // The receipt the page shows and a print issues: the fields as they
    // stood at Imprimir..., or the prepared receipt opened in the preview.
    const Receipt& PageReceipt() const { return page_; }

    // The receipt book: the one chosen last in "Livro de recibos..."
    // (RememberedBook), ReceiptStore::DefaultPath() unless one was ever
    // chosen, or the one set here (--register). Set before the window is
    // shown; a server's password, when not given, comes from the keyring
    // (or libpq finds it itself).
    void SetBook(const BookAddress& address, const QString& password = {});
    void SetBookPath(const QString& path);
    BookAddress CurrentBook() const;
    // The file's path, or the server's address (postgresql://...).
    QString BookPath() const;
    // A file named by SetBook that does not exist yet is asked about
    // ("Criar um livro de recibos novo em ...?"): a mistyped name must not
    // start a new, empty book. True when it exists, is the default one, a
    // server's, or the user said Sim.
    bool ConfirmNewBook();
    // "Livro de recibos...": shows where the book is and takes another,
    // tried before it is kept; the window, its list and its completions
    // then follow the new book.
    void ChooseBook();
    // The book's service: the one connection to the book, on a thread of
    // its own, made on first use (after the window's first paint at the
    // latest) for the book in use.
    BookService& Service();
    // Runs job(store) on the book's service while the window goes on; what
    // it waits for is shown when it takes long, with a way to give up
    // (EGaveUp). Throws what job threw, EBookError when the book cannot be
    // opened.
    template <class Job> auto OnBook(Job job, const QString& what) { return Service().Wait(std::move(job), what); }
    // Why the book could not be reached the last time it was tried, as the
    // number field's grey proposal says it ("sem livro: servidor fora do
    // ar"); empty while it answers.
    QString BookTrouble() const { return bookTrouble_; }
    // The number "Novo recibo" proposes: one more than the book's largest
    // numeric number, 1 for an empty book; empty when the book is unusable.
    QString NextNumber();

    // "Novo recibo": empties the payer's side, writes today's date and
    // proposes the next number.
    void NewReceipt();
    // "Abrir recibo..." and "Salvar recibo...": the fields from and into a
    // prepared receipt file (".recibo").
    void OpenReceiptFile();
    void SaveReceiptFile();
    // "Recibos emitidos...": the list of the book, one window at a time.
    void ShowIssuedReceipts();
    // A receipt of the book put back into the fields for a 2ª via: its
    // recorded texts stay until the user edits one, and the focus lands on
    // the number, whose leaving rewrites nothing.
    void OpenFromBook(const StoredReceipt& stored);
    BookWindow* IssuedReceiptsWindow() const { return bookWindow_; }
    // "Exportar recibos...": the whole book as CSV.
    void ExportAllReceipts();
    void ShowAbout();

    // The completion list of a field (payer, addresses, city, issuer, CPF/RG).
    FoldingCompleter* CompleterOf(const TLabeledEdit* edit) const;

protected:
    bool event(QEvent* event) override;

private:
    void CreateControls();
    void CreateReport();
    void CreateMenu();
    void CreateCompleters();
    void WatchTaxId();
    void OpenBookAfterFirstPaint();
    // Opens the book on its service, off the window's thread: told at once
    // when it cannot be opened, is damaged or opens read-only.
    void OpenBook();
    // The book answered, or did not: the number field's proposal says so.
    void Reached();
    void Unreached(const EBookError& error);
    // The two ways of reaching the book that the list window is handed.
    StoreLater ListAccess();
    StoreAccess WaitingAccess(const QString& what);
    // The book's dialog; with the focus in the password field when a server
    // refused the one the window had.
    void RunBookDialog(bool askPassword);
    // Says why a book opened read-only.
    void TellReadOnly();
    // Forgets the book in use and what came from it.
    void LeaveBook();
    // The password a server's book is opened with.
    QString BookPassword();
    // Reads the completion lists and the next number from the book in the
    // background: a big book keeps the window waiting for none of it.
    void RefreshFromBook();
    void MarkTaxId();
    void WatchEdits();
    // A 2ª via's field that the user has not edited and that still holds
    // the recorded text: leaving it writes nothing over the recorded texts.
    bool AsOpened(const TLabeledEdit* edit, QString Receipt::*field) const;
    // Fills the report with a receipt, a 2ª via named as such.
    void FillReport(const Receipt& receipt);
    // The receipt the page shows, and the report's labels with it.
    void SetPage(const Receipt& receipt);
    // Gives the receipt in the report another number, in the field and on
    // the page shown.
    void ShowNumber(const QString& number);
    // Asked before the print dialog or the file name: the questions the
    // issue returns (the checks, a cancelled receipt issued again, a number
    // already issued).
    bool AllowIssue();
    // The one box of a receipt the book could not record: why, and that
    // nothing was printed.
    QString NotIssuedText(const EBookError& error) const;
    // Tells or asks them in order; true when every answer was Sim. A Sim
    // that comes with a number gives the page that number.
    bool Answered(const std::vector<Issuing::Question>& questions);
    Issuing::Origin Origin() const;
    // The receipt is the one last opened from or recorded in the book, with
    // the same texts and still not voided. Throws EBookError.
    bool IsReprint(const Receipt& receipt);
    // Issues the page for the preview: printed while it is recorded in the
    // book, or counted as a reprint; a number taken meanwhile is asked about.
    bool IssueReceipt(const std::function<void()>& print);

    // The receipt the page shows.
    Receipt page_;
    std::optional<BookAddress> bookAddress_;
    // In memory only, for the connections of this window's own.
    QString bookPassword_;
    bool passwordKnown_ = false;
    std::shared_ptr<BookService> service_;
    // As the book said when it was opened.
    bool readOnly_ = false;
    QString readOnlyReason_;
    QString bookTrouble_;
    bool bookScheduled_ = false;
    // The receipt last opened from or recorded in the book: printing it
    // again unchanged is a reprint.
    std::optional<StoredReceipt> fromBook_;
    // The voided receipt last opened from the list: issued again with its
    // number, it is asked about.
    std::optional<StoredReceipt> openedVoided_;
    // The receipt last opened from the list, as it was shown, and the fields
    // edited since.
    std::optional<Receipt> opened_;
    std::vector<const TLabeledEdit*> edited_;
    QPointer<BookWindow> bookWindow_;
    std::vector<std::pair<TLabeledEdit*, FoldingCompleter*>> completers_;
    QPalette taxIdPalette_;
    int refreshes_ = 0;
    // The book's repeated numbers were told.
    bool duplicatesTold_ = false;
};
