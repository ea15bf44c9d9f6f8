#pragma once

#include "record/Receipt.h"

#include <QString>
#include <QStringList>

#include <vector>

class QObject;
class TQuickRep;

// The A4 receipt layout, QuickRep1, owned by `owner`.
TQuickRep* CreateReceiptReport(QObject* owner);

// Puts the receipt's texts, each behind its printed caption, into the receipt's
// labels, copied as they stand, and keeps the receipt; the report's title
// becomes "Recibo", the number and the payer ("Recibo 42 - Fulano de Tal").
void FillReceipt(TQuickRep& report, const Receipt& fields);

// The receipt the report was last filled with: what a print issues.
Receipt FilledReceipt(const TQuickRep& report);

// The receipt's fields whose printed text does not fit its box on the page
// and would be cut, by their names in the window ("Referente", ...).
QStringList CutFields(const TQuickRep& report);

// The same with the receipt's field each label prints first (the city for
// "Cidade e data", the issuer for "Emitente e CPF/RG").
std::vector<NamedField> CutTexts(const TQuickRep& report);

// How many copies of the receipt one sheet carries: 1 (the whole page as
// designed) or 2 (the receipt twice, with a cut line between).
void SetCopiesPerSheet(TQuickRep& report, int copies);
int CopiesPerSheet(const TQuickRep& report);

// Fills the report from a prepared receipt file (".recibo", see
// PreparedReceipt.h) with its texts and copies per sheet, as the preview's
// "Open..." does; Preview() then shows it. Throws Exception with the message
// for the user, and changes nothing, when the file cannot be used.
void LoadPreparedReceipt(TQuickRep& report, const QString& path);

// "recibo FILE.recibo": the prepared receipt in the preview; a file that
// cannot be used is told in the error box, as the preview's "Open..." tells
// it, and no preview opens.
void PreviewPreparedReceipt(TQuickRep& report, const QString& path);
