// brevanta-cli: the conversion without a window, several encodes at once.

#include "cli/clioptions.h"
#include "cli/clirun.h"
#include "conversion/encodersource.h"
#include "platform/childjob.h"
#include "platform/stopsignals.h"
#include "platform/terminal.h"
#include "util/systemname.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

using namespace brevanta;
using namespace brevanta::cli;

using namespace Qt::StringLiterals;

// The build gives the project's version; a compile outside it (the Windows syntax check) has none.
#ifndef BREVANTA_VERSION
#define BREVANTA_VERSION "0.0.0"
#endif

namespace {

void printError(const QString &text)
{
    writeStandardError(text.toUtf8());
}

// The FFmpeg named by --encoder: a path, or a bare name looked up in PATH. Empty when there is
// no program to run.
QString resolveEncoder(const QString &given)
{
    const QString path = QFileInfo(given).fileName() == given ? QStandardPaths::findExecutable(given) : given;
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable() ? path : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    keepStandardStreamsOpen(); // before anything opens a file that could take their numbers
    routeEngineLogToStandardError();
    const std::optional<QList<QByteArray>> native = argumentBytes(argc, argv);
    QList<SystemName> arguments;
    for (const QByteArray &bytes : native.value_or(QList<QByteArray>()))
        arguments.append(SystemName::fromBytes(bytes));
    QCoreApplication app(argc, argv);
    if (!native) {
        for (const QString &text : app.arguments().mid(1))
            arguments.append(SystemName::fromText(text));
    }
    ignoreBrokenPipe();
    // Caught from the start: a Ctrl-C at any moment ends the children and removes their files.
    StopSignals stopSignals;

    const auto parsed = parseCliOptions(arguments, QThread::idealThreadCount());
    if (const auto *error = std::get_if<CliUsageError>(&parsed)) {
        printError(usageErrorText(*error));
        return CliExit::usage;
    }
    CliOptions options = std::get<CliOptions>(parsed);
    if (options.help) {
        writeStandardOutput(cliUsageText().toUtf8());
        return CliExit::success;
    }
    if (options.version) {
        writeStandardOutput(u"%1 %2\n"_s.arg(cliProgramName, QStringLiteral(BREVANTA_VERSION)).toUtf8());
        return CliExit::success;
    }
    if (!options.encoder.isEmpty()) {
        const QString encoder = resolveEncoder(options.encoder);
        if (encoder.isEmpty()) {
            printError(usageErrorText({u"encoder '%1' is not a program that can be run"_s.arg(options.encoder)}));
            return CliExit::usage;
        }
        // A bare name may have been found with any extension the system runs, a batch file's too.
        if (const Refusal refusal = programRefusal(encoder)) {
            printError(usageErrorText({u"encoder '%1' cannot be used: %2"_s.arg(encoder, refusal.reason())}));
            return CliExit::usage;
        }
        options.encoder = encoder;
    }

    const ResourceEncoderSource encoder;
    CliConsole console{writeStandardError, writeStandardOutput, standardErrorIsTerminal(), standardErrorColumns};
    CliRun run(std::move(options), encoder, std::move(console));
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &run, &CliRun::stop);
    QObject::connect(&run, &CliRun::finished, &app, [](int status) { QCoreApplication::exit(status); });
    QTimer::singleShot(0, &run, &CliRun::start);
    return app.exec();
}
