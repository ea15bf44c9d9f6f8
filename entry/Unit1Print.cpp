#include "entry/Unit1.h"

#include "report/Receipt.h"
#include "reporting/QRPreview.h"
#include "reporting/QuickRep.h"

void TForm1::CreateReport()
{
    QuickRep1 = CreateReceiptReport(this);
    // The window's receipts come as many to a sheet as its preview last showed.
    SetCopiesPerSheet(*QuickRep1, TQRPreview::RememberedCopiesPerSheet());
}

void TForm1::SpeedButton1Click()
{
    FillReceipt(*QuickRep1, {LabeledEdit1->Text(), LabeledEdit2->Text(), LabeledEdit3->Text(), LabeledEdit4->Text(),
                             Memo1->Text(), Memo2->Text(), LabeledEdit5->Text(), LabeledEdit6->Text(),
                             LabeledEdit7->Text(), LabeledEdit8->Text(), LabeledEdit9->Text(), {}, {}});
    QuickRep1->Preview();
}
