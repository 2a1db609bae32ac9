// What the stop requests share on every system; each system's catching of them is in
// stopsignals_linux.cpp and stopsignals_win.cpp.

#include "platform/stopsignals.h"

#include <atomic>

namespace brevanta {

namespace {

// The first request's exit status; 0 while none came. Written from a signal handler.
std::atomic<int> g_requested{0};

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    g_requested = 0;
    catchRequests();
}

StopSignals::~StopSignals()
{
    releaseRequests();
}

bool StopSignals::pending()
{
    return g_requested.load() != 0;
}

void StopSignals::request(int exitStatus)
{
    int expected = 0;
    g_requested.compare_exchange_strong(expected, exitStatus);
}

void StopSignals::deliver()
{
    if (m_delivered || !pending())
        return;
    m_delivered = true;
    emit stopRequested(g_requested.load());
}

} // namespace brevanta
