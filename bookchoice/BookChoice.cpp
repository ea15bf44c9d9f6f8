// The question before a new file's book.
#include "bookchoice/BookChoice.h"

#include "dialogs/Dialogs.h"

#include <QFileInfo>

bool ConfirmNewBook(const BookAddress& address)
{
    // A stat only: the file is opened by SQLite alone.
    if (address.IsServer() || QFileInfo::exists(address.path))
        return true;
    return Dialogs::Ask(QStringLiteral("Criar um livro de recibos novo em %1?").arg(address.Display()));
}
