/*
 * Runs every queued Qt event once, then returns.
 */
#include "platform/events.h"

#include <QCoreApplication>

namespace brevanta {

void processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace brevanta
