// The program's command line read: which mode, with which options, and the exit statuses of the modes.
#pragma once

#include "bookaddress/BookAddress.h"

#include <QString>

#include <optional>

// The program's command line: the window (optionally on another book or
// with a prepared receipt), a batch of receipts from a spreadsheet, or the
// book exported as CSV.
namespace Batch {

// Exit statuses of the batch and export modes.
enum ExitStatus {
    ExitPrinted = 0,     // everything printed (or exported)
    ExitInputErrors = 1, // the input had errors; nothing printed
    ExitUsage = 2,       // the command line is wrong
    ExitFailed = 3,      // the output, the printer or the book failed
};

enum class Mode { Window, Batch, Export, ImportBook, Help, Version, Usage };

struct Options
{
    Mode mode = Mode::Window;
    QString input;                   // --batch: a file, or "-" for standard input
    QString output;                  // --output: a PDF file
    std::optional<QString> printer;  // --printer: a queue; empty for the default one
    int copies = 1;                  // --copies: receipts per sheet
    std::optional<BookAddress> book; // --register: another book than the remembered one, a file or a server
    bool noRegister = false;         // --no-register
    bool newBook = false;            // --new-book: the book named by --register may be made
    bool acceptWarnings = false;     // --accept-warnings
    QString exportPath;              // --export
    QString importPath;              // --import-book: a book file copied onto the server of --register
    QString receiptFile;             // a prepared receipt to open in the window
    QString message;                 // the help, the version or what is wrong, for Help, Version, Usage
};

// Reads the arguments (argv[0] first) in Portuguese; the program's name
// comes from argv[0]. Needs no application object and leaves none.
Options ParseCommandLine(int argc, char** argv);

// The program's name as its messages begin, from argv[0]: "recibo".
QString ProgramName(int argc, char** argv);

} // namespace Batch
