// Stop requests on Linux: SIGINT, SIGTERM and SIGHUP, told to the event loop through a socket
// pair the handler writes to.

#include "platform/stopsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brevanta {

namespace {

constexpr int kSignalBase = 128;
const int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    StopSignals::request(kSignalBase + signalNumber);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void StopSignals::catchRequests()
{
    // A socket pair rather than a flag polled by a timer: the event loop wakes at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) == 0) {
        ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
        auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            [[maybe_unused]] const ssize_t read = ::read(g_pipe[0], bytes, sizeof bytes);
            deliver();
        });
        m_waker = notifier;
    }
    struct sigaction action
    {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kCaught)
        ::sigaction(signalNumber, &action, nullptr);
}

void StopSignals::releaseRequests()
{
    for (const int signalNumber : kCaught)
        std::signal(signalNumber, SIG_DFL);
    delete m_waker;
    m_waker = nullptr;
    for (int &end : g_pipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace brevanta
