// Stop requests on Windows: the console's Ctrl-C, Ctrl-Break and close events, which arrive on
// a thread of their own and are looked for by a timer.

#include "platform/stopsignals.h"

#include <QTimer>

#include <windows.h>

namespace brevanta {

namespace {

constexpr int kSignalBase = 128;
constexpr int kInterruptStatus = kSignalBase + 2;
constexpr int kTerminateStatus = kSignalBase + 15;
constexpr int kPollMilliseconds = 50;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    StopSignals::request(event == CTRL_C_EVENT ? kInterruptStatus : kTerminateStatus);
    // After a close, log-off or shut-down the system ends the process as soon as this returns:
    // wait here so the main thread can end the encoders and remove their unfinished files; its
    // exit ends this thread (the system allows about five seconds).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

void StopSignals::catchRequests()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] {
        if (pending())
            deliver();
    });
    poll->start(kPollMilliseconds);
    m_waker = poll;
}

void StopSignals::releaseRequests()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

} // namespace brevanta
