/*
 * Runs pending events at most once per interval; the first call always runs them.
 */
#include "logic/events.h"

#include <QCoreApplication>

namespace brevanta::window {

void PacedEvents::operator()()
{
    if (m_sinceLast.isValid() && m_sinceLast.elapsed() < m_interval.count())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_sinceLast.start();
}

} // namespace brevanta::window
