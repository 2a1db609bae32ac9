#include "platform/stopsignals.h"

#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace brevanta {

namespace {

constexpr int kSignalBase = 128;
// The first request's exit status; 0 while none came. Written from a signal handler.
std::atomic<int> g_requested{0};

#ifdef Q_OS_WIN
constexpr int kInterruptStatus = kSignalBase + 2;
constexpr int kTerminateStatus = kSignalBase + 15;
constexpr int kPollMilliseconds = 50;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    int expected = 0;
    g_requested.compare_exchange_strong(expected, event == CTRL_C_EVENT ? kInterruptStatus : kTerminateStatus);
    // After a close, log-off or shut-down the system ends the process as soon as this returns:
    // wait here so the main thread can end the encoders and remove their unfinished files; its
    // exit ends this thread (the system allows about five seconds).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}
#else
const int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    int expected = 0;
    g_requested.compare_exchange_strong(expected, kSignalBase + signalNumber);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}
#endif

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    g_requested = 0;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (pending())
            deliver();
    });
    m_poll->start(kPollMilliseconds);
#else
    // A socket pair rather than a flag polled by a timer: the event loop wakes at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) == 0) {
        ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
        m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            [[maybe_unused]] const ssize_t read = ::read(g_pipe[0], bytes, sizeof bytes);
            deliver();
        });
    }
    struct sigaction action
    {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kCaught)
        ::sigaction(signalNumber, &action, nullptr);
#endif
}

StopSignals::~StopSignals()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#else
    for (const int signalNumber : kCaught)
        std::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    for (int &end : g_pipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
#endif
}

bool StopSignals::pending()
{
    return g_requested.load() != 0;
}

void StopSignals::deliver()
{
    if (m_delivered || !pending())
        return;
    m_delivered = true;
    emit stopRequested(g_requested.load());
}

} // namespace brevanta
