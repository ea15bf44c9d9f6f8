// "Livro de recibos": where the book is, and another file or server chosen, tried before it is kept.
#pragma once

#include "book/ReceiptStore.h"
#include "bookaddress/BookAddress.h"

#include <QDialog>

#include <memory>
#include <optional>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Shows the book in use and takes another: a file (existing, or new once
// asked) or a database on a PostgreSQL server. OK tries it first: a store
// is opened on it (a server's first on a thread of its own, so that one
// that does not answer keeps no one waiting), and only once that works is
// the choice remembered, the password put in the keyring, and the dialog
// accepted with the store for the window. A failure is told and the dialog
// stays, nothing kept.
class BookDialog : public QDialog
{
    Q_OBJECT

public:
    BookDialog(const BookAddress& current, QWidget* parent);
    ~BookDialog() override;

    QLabel* CurrentLabel = nullptr;
    QRadioButton* FileChoice = nullptr;
    QLineEdit* FileEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QRadioButton* ServerChoice = nullptr;
    QLineEdit* HostEdit = nullptr;
    QSpinBox* PortEdit = nullptr;
    QLineEdit* DatabaseEdit = nullptr;
    QLineEdit* UserEdit = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QCheckBox* SecureCheck = nullptr;
    // A password typed is kept for the next time: in the keyring, else,
    // once asked, in libpq's own ~/.pgpass.
    QCheckBox* RememberCheck = nullptr;
    // Shown while a server is tried.
    QLabel* StatusLabel = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    // A server is being tried: OK waits, Cancel still closes the dialog.
    bool Trying() const { return trying_; }

    // After OK: the book chosen, the password it opened with (empty for a
    // file, or when libpq found it itself) and its store, which the caller
    // takes.
    BookAddress Chosen() const { return chosen_; }
    QString Password() const { return password_; }
    std::unique_ptr<ReceiptStore> TakeStore();

    void accept() override;

private:
    void ShowChoice(const BookAddress& address);
    void UpdateEnabled();
    void Browse();
    // The address the fields name; a message and nothing when they name none.
    std::optional<BookAddress> Address();
    void SetTrying(bool trying);
    // Tells why the choice did not open; the dialog stays.
    void Refused(const QString& message);
    // Opens the store on the choice and, once it works, keeps it.
    void Open(const BookAddress& address, const QString& password, bool typed);
    void RememberPassword(const BookAddress& address, const QString& password);

    BookAddress current_;
    BookAddress chosen_;
    QString password_;
    std::unique_ptr<ReceiptStore> store_;
    bool trying_ = false;
};
