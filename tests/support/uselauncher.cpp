// Compiled into every test program: children started in-process go through the launcher the
// build made, as the installed programs' do. A build without it is a failed test, not a slower
// fallback that hides itself.

#include "platform/childjob.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace brevanta;

using namespace brevanta;

namespace {

void useBuiltLauncher()
{
#ifdef Q_OS_LINUX
    const QString launcher = QStringLiteral(BREVANTA_LAUNCHER);
    if (!QFileInfo(launcher).isExecutable())
        qFatal("The child launcher is missing: %s", qPrintable(launcher));
    ChildJob::setLauncher(launcher);
#endif
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(useBuiltLauncher)
