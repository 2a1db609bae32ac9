// What the console's writes share on every system; each system's part is in terminal_linux.cpp
// and terminal_win.cpp.

#include "platform/terminal.h"

#include "util/enginelog.h"

#include <QString>

#include <cerrno>
#include <cstdio>

namespace brevanta {

namespace {

int writeAll(std::FILE *stream, const QByteArray &bytes)
{
    if (const std::optional<int> error = writeToConsole(stream, bytes))
        return *error;
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size())
        && std::fflush(stream) == 0)
        return 0;
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stream);
    return error;
}

} // namespace

int writeStandardError(const QByteArray &bytes)
{
    return writeAll(stderr, bytes);
}

int writeStandardOutput(const QByteArray &bytes)
{
    return writeAll(stdout, bytes);
}

void routeEngineLogToStandardError()
{
    routeEngineLog([](const QString &text) { writeStandardError((text + u'\n').toUtf8()); });
}

} // namespace brevanta
