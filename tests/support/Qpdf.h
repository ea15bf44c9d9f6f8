// qpdf's reading of a PDF, behind a header of Qt types only: qpdf 11's own headers are read by GCC in C++20 but
// by Clang 14 only in C++17, so they are compiled in one file of their own (Qpdf.cpp) in C++17.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// What `qpdf --check` says is wrong with the file; empty when it takes it.
QString QpdfCheck(const QString& pdf);

// The pages qpdf finds in the file, and whether it warned while reading it.
struct QpdfReading
{
    std::size_t pages = 0;
    bool warnings = false;
};
QpdfReading QpdfRead(const QString& pdf);

// The file rewritten by qpdf, with or without its objects packed in streams.
QByteArray QpdfRewritten(const QByteArray& file, bool objectStreams);
