// Where the program meets its user outside the window: the console and the screen.
#pragma once

#include <cstdio>

namespace Platform {

// Standard output and error take UTF-8 and terminal controls as they come
// (a Windows console is told so; elsewhere they already do).
void PrepareConsole();

// Standard input gives its bytes as they are: Windows' C library reads it
// as text, which makes CR LF a LF and ends it at a Ctrl+Z (and there Qt
// failed to read a pipe given as standard input at all).
void ReadStandardInputAsBytes();

// The stream is a terminal that a user watches.
bool IsTerminal(std::FILE* stream);

// The window is all the user asked for: a console the system opened for
// the program alone (started from the Start menu or a file's icon) goes away.
void LeaveOwnConsole();

// Qt's platform that draws pages without showing a window, with the
// system's fonts.
const char* DrawingPlatform();

// The session has a screen a window can be shown on.
bool HasDisplay();

// Why not, and how to go on, in one line (no newline).
const char* NoDisplayMessage();

} // namespace Platform
