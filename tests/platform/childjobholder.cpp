// A small program that holds one child job, for the tests that end a program from outside:
// it prints the child's process id, then waits until it is killed or asked to end.

#include "platform/childjob.h"
#include "platform/termination.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    platform::TerminationWatch watch;
    ChildJob job;
    QObject::connect(&job, &ChildJob::lineRead, &app, [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    QObject::connect(&watch, &platform::TerminationWatch::requested, &app, [&](int signalNumber) {
        job.cancel();
        app.exit(128 + signalNumber);
    });
    if (!job.start({QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 120")}}))
        return 2;
    return app.exec();
}
