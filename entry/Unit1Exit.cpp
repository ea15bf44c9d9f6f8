// The value and city fields' exit handlers: the amount in words and the date in words.
#include "entry/Unit1.h"

#include "conversions/Conversions.h"
#include "extens/Extens.h"

#include <algorithm>

// Leaving the value field: the amount in words, then the value re-shown in
// the regional number format. A text that is no number throws before
// anything changes. A 2ª via's recorded value, left as it was, keeps its
// words and its text.
void TForm1::LabeledEdit2Exit()
{
    if (AsOpened(LabeledEdit2, &Receipt::Value))
        return;
    const Conversions::FormatSettings settings = Conversions::FormatSettings::System();
    const double value = Conversions::StrToFloat(LabeledEdit2->Text(), settings);
    Memo1->SetText(QString::fromStdString(Extens::AmountInWords(value)));
    LabeledEdit2->SetText(Conversions::FormatNumber(value, settings));
}

// Leaving the city field: today's date in words, read once so that the day,
// month and year all belong to the same date. A 2ª via's recorded city,
// left as it was, keeps the recorded date.
void TForm1::LabeledEdit5Exit()
{
    if (AsOpened(LabeledEdit5, &Receipt::City))
        return;
    LabeledEdit6->SetText(Conversions::DateInWords(CurrentDate(), QLocale::system()));
}

void TForm1::WatchEdits()
{
    // Only what the user types counts as an edit: the handlers' own writes
    // and a receipt put into the fields do not.
    for (TLabeledEdit* edit : {LabeledEdit2, LabeledEdit5})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] {
            if (std::find(edited_.begin(), edited_.end(), edit) == edited_.end())
                edited_.push_back(edit);
        });
}

bool TForm1::AsOpened(const TLabeledEdit* edit, QString Receipt::*field) const
{
    return opened_ && std::find(edited_.begin(), edited_.end(), edit) == edited_.end() &&
           edit->Text() == (*opened_).*field;
}
