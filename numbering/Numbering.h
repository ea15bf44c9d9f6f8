// Receipt numbers compared as numbers, and the next number to give.
#pragma once

#include <QString>

#include <optional>

// Receipt numbers compared as numbers: "42", " 42 " and "042" are one
// number, whoever typed them and however.
namespace Numbering {

// The largest number the book reads as a number (up to 18 digits), and so
// the largest one given: one beyond it would not be seen as the largest,
// and would be given again.
constexpr qint64 LargestNumber = 999'999'999'999'999'999;

// The number as the book compares it: a number of digits only (spaces
// around it aside) without its leading zeros ("0" for zeros only); any other
// text trimmed, its inner text as typed. A null string for a blank number,
// which no other number can clash with.
QString Key(const QString& number);

// The value of a number of digits only (spaces around it aside) up to
// LargestNumber; none for any other.
std::optional<qint64> Value(const QString& number);

// The number after the largest numeric one, "1" when there is none; empty
// when the next would pass LargestNumber.
QString Next(std::optional<qint64> largest);

} // namespace Numbering
