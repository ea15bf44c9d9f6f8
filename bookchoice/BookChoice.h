// Opening the receipt book wherever it is, and the question before a new file's book.
#pragma once

#include "book/ReceiptStore.h"
#include "bookaddress/BookAddress.h"

#include <memory>

// A store on the book at the address, the password given to a server (empty:
// libpq's PGPASSWORD or ~/.pgpass). Throws EBookError, never naming the
// password.
std::unique_ptr<ReceiptStore> OpenStore(const BookAddress& address, const QString& password);

// A file that does not exist yet is asked about ("Criar um livro de recibos
// novo em ...?"): a mistyped name must not start a new, empty book. True
// when it exists, is a server's book, or the user said Sim.
bool ConfirmNewBook(const BookAddress& address);
