#include "platform/terminal.h"

#include "util/enginelog.h"

#include <QString>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace brevanta {

namespace {

constexpr int kDefaultColumns = 80;

void writeAll(std::FILE *stream, const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // A console shows bytes in its own code page, which cannot show most names: it is given
    // the text itself. A file or pipe gets the UTF-8 bytes.
    HANDLE console = HANDLE(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        std::fflush(stream);
        const QString text = QString::fromUtf8(bytes);
        DWORD written = 0;
        WriteConsoleW(console, text.utf16(), DWORD(text.size()), &written, nullptr);
        return;
    }
#endif
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

bool standardErrorIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

int standardErrorColumns()
{
#ifdef Q_OS_WIN
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return kDefaultColumns;
}

void writeStandardError(const QByteArray &bytes)
{
    writeAll(stderr, bytes);
}

void writeStandardOutput(const QByteArray &bytes)
{
    writeAll(stdout, bytes);
}

void ignoreBrokenPipe()
{
#ifndef Q_OS_WIN
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void keepStandardStreamsOpen()
{
#ifndef Q_OS_WIN
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // Read-only: what the program writes to it fails as it did to the closed stream. The
        // lowest free number is taken, and every lower one is open by now: it is this one.
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != stream) {
            ::dup2(opened, stream);
            ::close(opened);
        }
    }
#endif
}

std::optional<QList<QByteArray>> argumentBytes(int argc, char **argv)
{
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return std::nullopt;
#else
    QList<QByteArray> bytes;
    for (int i = 1; i < argc; ++i)
        bytes.append(QByteArray(argv[i]));
    return bytes;
#endif
}

void routeEngineLogToStandardError()
{
    routeEngineLog([](const QString &text) { writeStandardError((text + u'\n').toUtf8()); });
}

} // namespace brevanta
