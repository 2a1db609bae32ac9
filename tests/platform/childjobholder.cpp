// A small program that holds one child job, for the tests that end a program from outside:
// childjobholder SCRIPT runs the shell script as its child and prints what it prints (the
// process ids the test watches), then waits until it is killed or asked to end.

#include "platform/childjob.h"
#include "platform/stopsignals.h"

#include <QCoreApplication>

#include <cstdio>

using namespace brevanta;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    StopSignals stopSignals;
    ChildJob job;
    QObject::connect(&job, &ChildJob::lineRead, &app, [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [&](int exitStatus) {
        job.cancel();
        app.exit(exitStatus);
    });
    if (argc < 2 || !job.start({QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLocal8Bit(argv[1])}}))
        return 2;
    return app.exec();
}
