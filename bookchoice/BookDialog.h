// "Livro de recibos": where the book is, and another file or server chosen, tried before it is kept.
#pragma once

#include "book/ReceiptStore.h"
#include "bookaddress/BookAddress.h"
#include "bookservice/BookService.h"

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
// is opened on it by a book service of its own (on the service's thread, so
// that a server that does not answer keeps no one waiting), and only once
// that works is the choice remembered, the password put in the keyring, and
// the dialog accepted with the service for the window. A failure is told and the dialog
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
    // file, or when libpq found it itself), whether it opened read-only and
    // why, and its service, which the caller takes.
    BookAddress Chosen() const { return chosen_; }
    QString Password() const { return password_; }
    bool ReadOnly() const { return readOnly_; }
    QString ReadOnlyReason() const { return readOnlyReason_; }
    std::shared_ptr<BookService> TakeService();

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
    // The choice opened: remembered, its password kept, the dialog accepted.
    void Keep(const BookAddress& address, const QString& password, bool typed);
    void RememberPassword(const BookAddress& address, const QString& password);

    BookAddress current_;
    BookAddress chosen_;
    QString password_;
    std::shared_ptr<BookService> service_;
    bool readOnly_ = false;
    QString readOnlyReason_;
    bool trying_ = false;
};
