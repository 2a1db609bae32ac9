// The console on Windows: text goes to a console through the wide-text call, escape sequences
// are turned on where the console has them, and arguments come as text.

#include "platform/terminal.h"

#include <QString>

#include <cerrno>
#include <cstdlib>

#include <windows.h>

#include <io.h>

namespace brevanta {

namespace {

constexpr int kDefaultColumns = 80;

DWORD g_consoleModeBefore = 0;

void restoreConsoleMode()
{
    SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), g_consoleModeBefore);
}

} // namespace

std::optional<int> writeToConsole(std::FILE *stream, const QByteArray &bytes)
{
    // A console shows bytes in its own code page, which cannot show most names: it is given
    // the text itself. A file or pipe gets the UTF-8 bytes.
    HANDLE console = HANDLE(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return std::nullopt;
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

bool standardErrorIsTerminal()
{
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
}

int standardErrorColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return kDefaultColumns;
}

// Windows raises no signal at a write to a closed pipe: the write fails, and says so.
void ignoreBrokenPipe() {}

// Nothing to do on Windows.
void keepStandardStreamsOpen() {}

std::optional<QList<QByteArray>> argumentBytes(int argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return std::nullopt;
}

} // namespace brevanta
