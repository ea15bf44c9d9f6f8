// The value field's text under Brazilian and US separators: conversion, "%n"
// formatting and the amount in words, checked against a grammar written here
// independently of the converter.
#include "conversions/Conversions.h"
#include "extens/Extens.h"
#include "record/Exception.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Grammar
{
    Conversions::FormatSettings settings;
    QRegularExpression plain;
    QRegularExpression grouped;
    QRegularExpression formatted;
};

Grammar GrammarFor(const QLocale& locale)
{
    const Conversions::FormatSettings settings = Conversions::FormatSettings::Of(locale);
    const QString decimal = QRegularExpression::escape(settings.decimalSeparator);
    const QString thousand = QRegularExpression::escape(settings.thousandSeparator);
    // Spaces, sign, digits with at most one decimal separator and at least
    // one digit, exponent, spaces.
    const QString plain = QStringLiteral(" *[+-]?([0-9]+(") + decimal + QStringLiteral(")?[0-9]*|") + decimal +
                          QStringLiteral("[0-9]+)([eE][+-]?[0-9]+)? *");
    // Spaces, sign, a first group of one to three digits without a leading
    // zero, groups of three, the decimal separator and two digits, spaces.
    const QString grouped = QStringLiteral(" *[+-]?[1-9][0-9]{0,2}(") + thousand + QStringLiteral("[0-9]{3})*") +
                            decimal + QStringLiteral("[0-9]{2} *");
    // What "%n" writes: a minus only, and 0 before the separator below one.
    const QString formatted = QStringLiteral("-?(0|[1-9][0-9]{0,2}(") + thousand + QStringLiteral("[0-9]{3})*)") +
                              decimal + QStringLiteral("[0-9]{2}");
    const auto anchored = [](const QString& pattern) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    };
    return {settings, anchored(plain), anchored(grouped), anchored(formatted)};
}

[[noreturn]] void Fail(const char* property, const QString& text)
{
    std::fprintf(stderr, "property failed: %s\ntext: [%s]\n", property, text.toUtf8().constData());
    std::abort();
}

// The value a text of the grammar stands for, read by the C library after
// the regional separators are made plain; nullopt when it overflows a double.
std::optional<double> ValueOf(const QString& text, const Conversions::FormatSettings& settings)
{
    QString plain = text.trimmed();
    if (!settings.thousandSeparator.isEmpty() && settings.thousandSeparator != settings.decimalSeparator)
        plain.remove(settings.thousandSeparator);
    plain.replace(settings.decimalSeparator, QStringLiteral("."));
    const std::string ascii = plain.toStdString();
    const double value = std::strtod(ascii.c_str(), nullptr);
    if (std::isinf(value))
        return std::nullopt;
    return value;
}

void Check(const QString& text, const Grammar& grammar)
{
    const bool plain = grammar.plain.match(text).hasMatch();
    const bool grouped = grammar.grouped.match(text).hasMatch();
    const std::optional<double> expected = plain || grouped ? ValueOf(text, grammar.settings) : std::nullopt;

    std::optional<double> value;
    try {
        value = Conversions::StrToFloat(text, grammar.settings);
    } catch (const EConvertError&) {
    }
    if (value.has_value() != expected.has_value())
        Fail(value ? "accepted a text outside the grammar (or one that overflows)"
                   : "refused a text of the grammar that fits a double",
             text);
    if (!value)
        return;
    if (!std::isfinite(*value))
        Fail("accepted text gave a value that is not finite", text);

    const QString shown = Conversions::FormatNumber(*value, grammar.settings);
    if (!grammar.formatted.match(shown).hasMatch())
        Fail("the formatted value is not of the \"%n\" form", text);
    double again = 0;
    try {
        again = Conversions::StrToFloat(shown, grammar.settings);
    } catch (const EConvertError&) {
        Fail("the formatted value does not convert back", text);
    }
    if (again != ValueOf(shown, grammar.settings))
        Fail("the formatted value converts to another value than its digits", text);

    // Only in range: out of range the speller opens a message box.
    if (*value > 0 && *value <= 999999.99) {
        const std::string words = Extens::AmountInWords(*value);
        const bool someCentavos = again > 0;
        if (words.empty() != !someCentavos)
            Fail("words present exactly when the amount has a centavo", text);
        if (!words.empty() && words.back() != '.')
            Fail("the words do not end in a full stop", text);
        if (words.find("  ") != std::string::npos)
            Fail("the words hold two spaces in a row", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Grammar brazil = GrammarFor(QLocale(QLocale::Portuguese, QLocale::Brazil));
    static const Grammar unitedStates = GrammarFor(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Check(text, brazil);
    Check(text, unitedStates);
    return 0;
}
