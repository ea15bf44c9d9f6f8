// What is in a folder's place but no plain file: a named pipe, a device.
#pragma once

#include <QString>

// Whether folders hold named pipes (POSIX's FIFOs): Windows' hold none.
bool FoldersHoldFifos();

// Makes a named pipe at path; empty when made, else why not (Windows'
// folders hold none).
QString MakePipe(const QString& path);

// A device that any path may name, or empty where folders hold none (Windows).
QString DevicePath();
