/*
 * Turns SIGTERM, SIGINT and SIGHUP into the requested signal, emitted from the event loop. The
 * signal handler only writes the signal's number as one byte into a socket pair. A QSocketNotifier
 * on the other end wakes the loop, which reads the bytes and emits requested once for each. The
 * destructor puts the three signals back to their default action.
 */
#include "platform/termination.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef Q_OS_UNIX
namespace {

// One pair for the whole process: the handler writes to index 1 and the event loop reads from
// index 0.
int signalPipe[2] = {-1, -1};
const int kWatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only a write is safe in a signal handler: the event loop does the rest.
void onSignal(int signalNumber)
{
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
}

} // namespace
#endif

TerminationWatch::TerminationWatch(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    // The pair is made only once, and later watches reuse it; if it cannot be made, no notifier or
    // handler is set, so requested is never emitted.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        // The read end is nonblocking, so this loop drains every queued byte and ends when no byte
        // is left.
        while (::read(signalPipe[0], &number, 1) == 1)
            emit requested(number);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets a system call that the signal interrupted resume instead of failing.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kWatchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
#endif
}

TerminationWatch::~TerminationWatch()
{
#ifdef Q_OS_UNIX
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kWatchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
#endif
}

} // namespace platform
