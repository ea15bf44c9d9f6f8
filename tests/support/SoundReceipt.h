/*
 * Puts one fixed set of values into the form's fields and memos; only the receipt number comes
 * from the caller, so a test can vary it.
 */
#pragma once

#include "entry/Unit1.h"

#include <QString>

// A receipt that passes every check before issuing, under any settings.
inline void FillSound(TForm1& form, const QString& number)
{
    form.LabeledEdit1->SetText(number);
    form.LabeledEdit2->SetText(QStringLiteral("100"));
    form.LabeledEdit3->SetText(QStringLiteral("Fulano de Tal"));
    form.LabeledEdit4->SetText(QStringLiteral("Rua das Flores, 10"));
    // Spells out the 100 in LabeledEdit2, so the two change together.
    form.Memo1->SetText(QStringLiteral("Cem Reais."));
    form.Memo2->SetText(QStringLiteral("Aluguel de dezembro"));
    form.LabeledEdit5->SetText(QStringLiteral("São Paulo"));
    form.LabeledEdit6->SetText(QStringLiteral("20 de dezembro de 2026"));
    form.LabeledEdit7->SetText(QStringLiteral("Maria Souza"));
    // The check digits fit: weighted sums 295 and 347 give 2 and 5.
    form.LabeledEdit8->SetText(QStringLiteral("529.982.247-25"));
    form.LabeledEdit9->SetText(QStringLiteral("Av. Brasil, 2"));
}
