/*
 * Runs every queued event once and returns without waiting for new ones.
 */
#include "platform/events.h"

#include <QCoreApplication>

void processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

