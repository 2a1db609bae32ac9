#include "platform/events.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace platform {

void processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void endProgramAtOnce()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace platform
