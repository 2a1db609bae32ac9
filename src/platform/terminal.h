#pragma once

#include <QByteArray>

// The console a program without a window writes to, answered in one place.
// True when standard error is a terminal, so lines can be redrawn in place.
bool standardErrorIsTerminal();

// The columns of the terminal on standard error; 80 when that cannot be told.
int standardErrorColumns();

// Writes the bytes to standard error or standard output at once, unbuffered. A reader that
// went away (a closed pipe) is ignored: the program must still clean up and finish.
void writeStandardError(const QByteArray &bytes);
void writeStandardOutput(const QByteArray &bytes);

// A write to a closed pipe must not kill the program on the spot, with its children's
// unfinished outputs left behind.
void ignoreBrokenPipe();

