// Opening the receipt book wherever it is.
#include "bookchoice/BookChoice.h"

#include "dialogs/Dialogs.h"

#include <QFileInfo>

std::unique_ptr<ReceiptStore> OpenStore(const BookAddress& address, const QString& password)
{
    return std::make_unique<ReceiptStore>(address, password);
}

bool ConfirmNewBook(const BookAddress& address)
{
    // A stat only: the file is opened by SQLite alone.
    if (address.IsServer() || QFileInfo::exists(address.path))
        return true;
    return Dialogs::Ask(QStringLiteral("Criar um livro de recibos novo em %1?").arg(address.Display()));
}
