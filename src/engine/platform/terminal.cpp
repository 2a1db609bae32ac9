#include "platform/terminal.h"

#include "util/enginelog.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

int writeAll(std::FILE *stream, const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // A console shows bytes in its own code page, which cannot show most names: it is given
    // the text itself. A file or pipe gets the UTF-8 bytes.
    HANDLE console = HANDLE(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        std::fflush(stream);
        const QString text = QString::fromUtf8(bytes);
        const wchar_t *next = reinterpret_cast<const wchar_t *>(text.utf16());
        qsizetype left = text.size();
        while (left > 0) {
            DWORD written = 0;
            if (!WriteConsoleW(console, next, DWORD(qMin<qsizetype>(left, 8192)), &written, nullptr) || written == 0)
                return EIO;
            next += written;
            left -= written;
        }
        return 0;
    }
#endif
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size())
        && std::fflush(stream) == 0)
        return 0;
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stream);
    return error;
}

#ifdef Q_OS_WIN
DWORD g_consoleModeBefore = 0;

void restoreConsoleMode()
{
    SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), g_consoleModeBefore);
}
#endif

} // namespace

bool standardErrorIsTerminal()
{
#ifdef Q_OS_WIN
    // Not _isatty, which says yes to NUL and every other character device.
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
        return true;
    // A console older than escape sequences refuses the mode, and would show them as text.
    if (!SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return false;
    static bool restoring = false;
    if (!restoring) {
        g_consoleModeBefore = mode;
        restoring = true;
        std::atexit(restoreConsoleMode);
    }
    return true;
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

int writeStandardError(const QByteArray &bytes)
{
    return writeAll(stderr, bytes);
}

int writeStandardOutput(const QByteArray &bytes)
{
    return writeAll(stdout, bytes);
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
