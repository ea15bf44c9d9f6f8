// The receipt the page's checks print, on Linux and (for them) on Windows.
#pragma once

#include "record/Receipt.h"

// Every label filled; the amount in words takes two lines.
inline const Receipt SampleReceipt{
    QStringLiteral("123"),
    QStringLiteral("5.999,99"),
    QStringLiteral("João da Silva"),
    QStringLiteral("Rua das Flores, 45"),
    QStringLiteral("Cinco Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos."),
    QStringLiteral("Aluguel de dezembro"),
    QStringLiteral("São Paulo"),
    QStringLiteral("22 de dezembro de 2026"),
    QStringLiteral("Maria Souza"),
    QStringLiteral("123.456.789-00"),
    QStringLiteral("Av. Brasil, 1000"),
    {},
    {},
};
