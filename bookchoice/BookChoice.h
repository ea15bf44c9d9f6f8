// The question before a new file's book.
#pragma once

#include "bookaddress/BookAddress.h"

// A file that does not exist yet is asked about ("Criar um livro de recibos
// novo em ...?"): a mistyped name must not start a new, empty book. True
// when it exists, is a server's book, or the user said Sim.
bool ConfirmNewBook(const BookAddress& address);
