// Running the machine's own readers of PDFs (poppler's pdftotext and pdfinfo, qpdf) from a test.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a program the test ran said and how it ended.
struct HostRun
{
    bool finished = false; // ran to its end within the time given
    int exitCode = -1;
    QByteArray output; // its standard output
    QString error;     // why it did not run to its end, or its standard error
};

// Runs `program` (a name found on PATH) with `arguments` and waits up to `ms`.
// Under Wine the programs are the Linux machine's own, which a Windows
// process starts but cannot wait for nor read: there the arguments that
// name existing files are given as the machine's paths, and what the
// program says comes back through files.
HostRun RunHostProgram(const QString& program, const QStringList& arguments, int ms = 60000);

// The program started as a process of the test's own, waited for and read.
HostRun RunOwnProcess(const QString& program, const QStringList& arguments, int ms);
