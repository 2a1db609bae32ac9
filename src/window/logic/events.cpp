#include "logic/events.h"

#include <QCoreApplication>

namespace brevanta::window {

void processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PacedEvents::operator()()
{
    if (m_sinceLast.isValid() && m_sinceLast.elapsed() < m_interval.count())
        return;
    processPendingEvents();
    m_sinceLast.start();
}

} // namespace brevanta::window
