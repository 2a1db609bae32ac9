#pragma once

#include "platform/system.h"

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <optional>

namespace brevanta {

// The console a program without a window writes to, answered in one place.

// Called first in main: a standard stream that was closed when the program started (a service
// manager, a script's "<&- >&-") is opened on /dev/null, so the first file or socket the
// program opens cannot take its number and receive the report; the program's own writes to it
// still fail, as they would to the closed stream, so a report that cannot be written is told.
void keepStandardStreamsOpen();

// True where "/?" asks a command-line program for its help, as every Windows command takes it.
inline constexpr bool kSlashQuestionAsksHelp = kWindows;

// True when standard error is a terminal that redraws lines in place. On Windows, a console
// whose escape sequences could be turned on (ENABLE_VIRTUAL_TERMINAL_PROCESSING, put back as it
// was when the program ends); a console without them is given one line per file, as a file is.
bool standardErrorIsTerminal();

// The columns of the terminal on standard error; 80 when that cannot be told.
int standardErrorColumns();

// Writes the UTF-8 bytes to standard error or standard output at once, unbuffered: 0, or the
// error number when they could not all be written (a full disk; a reader that went away,
// EPIPE, since the program must still clean up and finish). A Windows console is given the
// text through the wide-text call, so every name shows whatever its code page; a file or a
// pipe gets the UTF-8 bytes.
int writeStandardError(const QByteArray &bytes);
int writeStandardOutput(const QByteArray &bytes);

// Where the stream is a console that takes text (Windows), writes the UTF-8 bytes to it as text
// and answers as writeStandardError() does; nothing, and nothing written, where it is not (and
// on Linux, where every stream takes the bytes).
std::optional<int> writeToConsole(std::FILE *stream, const QByteArray &bytes);

// The engine's notices (enginelog.h) as lines of their own on standard error, in UTF-8 as
// every other line there.
void routeEngineLogToStandardError();

// A write to a closed pipe must not kill the program on the spot, with its children's
// unfinished outputs left behind.
void ignoreBrokenPipe();

// The program's arguments as their own bytes, where names are bytes (Linux): the application's
// decoded list cannot tell a name that is not valid UTF-8 from the file whose name holds U+FFFD.
// Read before QCoreApplication, which may take arguments out of argv. Nothing where the system
// gives arguments as text (Windows): the application's list is then the faithful one.
std::optional<QList<QByteArray>> argumentBytes(int argc, char **argv);

} // namespace brevanta
