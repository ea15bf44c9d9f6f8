// What differs between the systems in holding a file for the tests' holder program.
#pragma once

#include <QString>

// Opens the file at path so that no other process may open, rename or remove
// it while this process lives; empty when done, else why not.
QString HoldAlone(const QString& path);
