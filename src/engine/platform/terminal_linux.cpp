// The console on Linux: a terminal is a descriptor like any other, and arguments are the
// names' own bytes.

#include "platform/terminal.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace brevanta {

namespace {

constexpr int kDefaultColumns = 80;

} // namespace

std::optional<int> writeToConsole(std::FILE *stream, const QByteArray &bytes)
{
    Q_UNUSED(stream);
    Q_UNUSED(bytes);
    return std::nullopt;
}

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

int standardErrorColumns()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kDefaultColumns;
}

void ignoreBrokenPipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void keepStandardStreamsOpen()
{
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
}

std::optional<QList<QByteArray>> argumentBytes(int argc, char **argv)
{
    QList<QByteArray> bytes;
    for (int i = 1; i < argc; ++i)
        bytes.append(QByteArray(argv[i]));
    return bytes;
}

} // namespace brevanta
