// The value and city fields' exit handlers: the amount in words and the date in words.
#include "entry/Unit1.h"

#include "conversions/Conversions.h"
#include "extens/Extens.h"

// Leaving the value field: the amount in words, then the value re-shown in
// the regional number format. A text that is no number throws before
// anything changes.
void TForm1::LabeledEdit2Exit()
{
    const Conversions::FormatSettings settings = Conversions::FormatSettings::System();
    const double value = Conversions::StrToFloat(LabeledEdit2->Text(), settings);
    Memo1->SetText(QString::fromStdString(Extens::AmountInWords(value)));
    LabeledEdit2->SetText(Conversions::FormatNumber(value, settings));
}

// Leaving the city field: today's date in words, read once so that the day,
// month and year all belong to the same date.
void TForm1::LabeledEdit5Exit()
{
    LabeledEdit6->SetText(Conversions::DateInWords(CurrentDate(), QLocale::system()));
}
