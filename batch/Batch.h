// The modes without a window, as the command line starts them: a batch of receipts, the book exported.
#pragma once

#include "batch/CommandLine.h"

#include <functional>

// The modes without a window. Each makes its own application object from
// argc and argv, on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise, never shows a window or a box, and returns an ExitStatus.
namespace Batch {

// Prints one receipt per row of the spreadsheet into a PDF file or on a
// printer, and records them in the book unless told not to.
int RunBatch(int argc, char** argv, const Options& options);

// Where the modes without a window find a server's password: by default
// nowhere, and libpq looks in PGPASSWORD and ~/.pgpass itself; the program
// may hand them the desktop's keyring instead. Set before a mode runs.
using PasswordSource = std::function<QString(const BookAddress& address)>;
void SetPasswordSource(PasswordSource source);

// Writes the whole book as CSV.
int RunExport(int argc, char** argv, const Options& options);

// Copies a book file's receipts onto the server's book and says how many.
int RunImportBook(int argc, char** argv, const Options& options);

} // namespace Batch
