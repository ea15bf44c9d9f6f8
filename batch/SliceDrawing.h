// Drawing a batch's pages: on a printer, into a PDF, and a big PDF in slices by processes of the program.
#pragma once

#include "record/Receipt.h"
#include "report/QuickRep.h"

#include <QString>

#include <functional>

class QPrinter;

// Drawing a batch's pages: on a printer, into a PDF file, and a big PDF in
// slices side by side, each by a process of this program of its own.
namespace Batch {

// The receipts of a batch in order, one at a time; false after the last.
using NextReceipt = std::function<bool(Receipt& receipt)>;
// The same from the first-th receipt on (0-based).
using ReceiptsFrom = std::function<NextReceipt(int first)>;

// count receipts from next, one a page (with copies receipts on each
// sheet), onto the printer as one job; drawn(receipt) after each page.
// Throws EPrintError.
void DrawPages(QPrinter& printer, int copies, int count, const NextReceipt& next,
               const std::function<void(const Receipt&)>& drawn);

// The disk the PDF is drawn on has no room left, whichever of the
// processes drawing it, or the join, found it.
class EOutputFull : public EPrintError
{
public:
    using EPrintError::EPrintError;
};

// The PDF of pages receipts into the file at path. With slices > 1 each
// slice is drawn by a process of its own into a file beside it and the
// files are joined in order; when the join cannot take a slice the whole is
// drawn again here. each(receipt) once for every receipt, in order;
// done(pages) as pages are drawn; at(moment) once the slices' processes
// are drawing and once the first slice is joined. Throws EPrintError
// (EOutputFull when the disk has no room left).
enum class DrawMoment { SlicesStarted, FirstSliceJoined };
void DrawPdf(const QString& path, int pages, int copies, int slices, const ReceiptsFrom& receipts,
             const std::function<void(const Receipt&)>& each, const std::function<void(int pages)>& done,
             const std::function<void(DrawMoment)>& at = {});

// The first argument that starts the program as one such process: for the
// program itself, never told to users.
inline constexpr char DrawSliceOption[] = "--draw-slice";

// "program --draw-slice COPIES OUTPUT": draws the receipts that standard
// input holds into the PDF file OUTPUT. Tells each page drawn by a '.' on
// standard output and a failure by '!' and its message; exits with 0 once
// the file is whole.
int RunDrawSlice(int argc, char** argv);

} // namespace Batch
