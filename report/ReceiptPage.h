// The receipt page: its 24-item layout and the one routine that paints a receipt from its values.
#pragma once

#include "record/Receipt.h"
#include "report/QuickRep.h"

#include <QString>
#include <QStringList>

#include <vector>

#include <functional>

class QObject;
class QPageLayout;
class QPainter;

// The A4 receipt layout, QuickRep1, owned by `owner`.
TQuickRep* CreateReceiptReport(QObject* owner);

// Paints a receipt's page from its values: `copies` (1 or 2, as far as the
// sheet holds two) of the receipt on a sheet of `page`'s size, the painter's
// device showing the whole sheet from its top-left corner. The preview, the
// printer, PDF files and the batch all draw through here.
void PaintReceipt(const Receipt& fields, int copies, QPainter& painter, const QPageLayout& page);

// Writes what the page prints into the report's labels, as their captions
// ("Nº 42" in "lnrecibo"), where they stay until the next receipt: whoever
// reads the report's labels reads the receipt its page shows. The page
// itself is painted from the receipt's values (ReceiptPages), from the
// same texts.
void CaptionReceipt(TQuickRep& report, const Receipt& fields);

// "Recibo 42 - Fulano de Tal": the print job's name and the name a saved
// file is offered under; a part left empty is left out.
QString ReceiptTitle(const Receipt& fields);

// What the page prints in the label of that name ("Nº 42" in "lnrecibo").
QString ReceiptCaption(const Receipt& fields, const QString& label);

// The pages of a report showing the receipt `shown` returns when it is
// drawn, with the report's page set-up and copies per sheet, and kept as a
// prepared receipt (".recibo"): Save writes that receipt, Open runs `open`,
// or, when empty, makes the file's receipt the report's own (as
// LoadPreparedReceipt does).
TQuickRep::TPageSource ReceiptPages(TQuickRep& report, const std::function<Receipt()>& shown,
                                    std::function<void(const QString& path)> open);

// The receipt's fields whose printed text does not fit its box on the page
// and would be cut, by their names in the window ("Referente", ...), and the
// same with the receipt's field each box prints first (the city for "Cidade
// e data", the issuer for "Emitente e CPF/RG").
QStringList CutFields(const Receipt& fields);
std::vector<NamedField> CutTexts(const Receipt& fields);

// A report of its own showing one receipt, as "recibo FILE.recibo" and the
// preview's "Open..." use it: its page paints a copy of the receipt, its
// prepared file saves that copy, and it takes the receipt's title.
void FillReceipt(TQuickRep& report, const Receipt& fields);

// How many copies of the receipt one sheet carries: 1 (the whole page as
// designed) or 2 (the receipt twice, with a cut line between).
void SetCopiesPerSheet(TQuickRep& report, int copies);
int CopiesPerSheet(const TQuickRep& report);

// Fills the report from a prepared receipt file (".recibo", see
// PreparedReceipt.h) with its texts and copies per sheet, as the preview's
// "Open..." does; Preview() then shows it. Returns the receipt read. Throws
// Exception with the message for the user, and changes nothing, when the
// file cannot be used.
Receipt LoadPreparedReceipt(TQuickRep& report, const QString& path);

// "recibo FILE.recibo": the prepared receipt in the preview; a file that
// cannot be used is told in the error box, as the preview's "Open..." tells
// it (TQuickRep::ReportError), and no preview opens.
void PreviewPreparedReceipt(TQuickRep& report, const QString& path);
