// The conversion run against a bare shell loop of the same encoder command lines, measured in
// the same process, alternating, so that the ratio shows what the program itself adds. Beside the
// wall times: the program's own processor time per row (children excluded) and, with the cheap
// encoder, the gap between one encode's end and the next one's start.

#include "app/mainwindow.h"
#include "conversion/encodercommand.h"
#include "conversion/encodersource.h"
#include "conversion/outputrule.h"
#include "logic/filelist.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "support/fakeencoder.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/windowworld.h"
#include "widgets/listcontrol.h"
#include "widgets/progressbar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

using namespace brevanta;
using namespace brevanta::window;

namespace {

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

template<class T>
T median(QList<T> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The processor time this process has used itself, in milliseconds: user, or system.
double ownProcessorMs(bool system)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const timeval &time = system ? usage.ru_stime : usage.ru_utime;
    return time.tv_sec * 1e3 + time.tv_usec / 1e3;
}

// Page faults and context switches of this process itself.
double ownCount(long rusage::*field)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.*field);
}

double ownProcessorMs()
{
    return ownProcessorMs(false) + ownProcessorMs(true);
}

// An encoder that costs next to nothing: it writes a small real output, reports a whole encode
// as FFmpeg does, and notes when it began and ended (bash's own clock, no extra process).
class CheapEncoder final : public EncoderSource
{
public:
    QByteArray bytes() const override
    {
        // Like FFmpeg it says what it is before it works.
        return "#!/bin/bash\nprev=\nfor outfd; do [ \"$prev\" = -i ] && srcfd=$outfd; prev=$outfd; done\n"
               "src=$srcfd\nout=$outfd\n"
               "echo \"S $EPOCHREALTIME\" >> \"$BENCH_ENCODER_LOG\"\n"
               "echo 'cheap encoder for the bench' >&2\n"
               + FakeEncoder::writesOutput().toUtf8() + "\necho \"E $EPOCHREALTIME\" >> \"$BENCH_ENCODER_LOG\"\n";
    }
};

// The mean time from one encode's end to the next one's start, in milliseconds, from the log
// the cheap encoder keeps; -1 without one.
double meanGapMs(const QString &logFile)
{
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    QList<double> starts, ends;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.size() < 3)
            continue;
        const double seconds = line.mid(2).replace(',', '.').toDouble();
        (line.startsWith('S') ? starts : ends).append(seconds);
    }
    if (starts.size() < 2 || ends.size() != starts.size())
        return -1;
    double total = 0;
    for (qsizetype i = 1; i < starts.size(); ++i)
        total += starts.at(i) - ends.at(i - 1);
    return total / double(starts.size() - 1) * 1e3;
}

// Counts the paints of one widget: what a run costs in repaints does not depend on the machine.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 30;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
    const bool cheap = argc > 4 && std::strcmp(argv[4], "cheap") == 0;

    QTemporaryDir work;
    const QString temp = work.filePath(QStringLiteral("temp"));
    const QString sources = work.filePath(QStringLiteral("sources"));
    const QString loopOut = work.filePath(QStringLiteral("loop"));
    QDir().mkpath(temp);
    QDir().mkpath(sources);
    QDir().mkpath(loopOut);
    qputenv("TEMP", QFile::encodeName(temp));

    QStringList paths;
    for (int i = 1; i <= files; ++i) {
        const QString path = QDir(sources).filePath(QStringLiteral("clip %1.avi").arg(i));
        // One file made, the others its copies: making a thousand takes longer than converting them.
        if (i > 1) {
            if (!QFile::copy(paths.first(), path))
                return 1;
        } else if (!testfiles::makeAvi(path, seconds)) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(path));
            return 1;
        }
        paths.append(path);
    }

    // The bare loop runs the very same encoder bytes from the same kind of place.
    const ResourceEncoderSource realEncoder;
    const CheapEncoder cheapEncoder;
    const EncoderSource &encoder = cheap ? static_cast<const EncoderSource &>(cheapEncoder) : realEncoder;
    const QString programLog = work.filePath(QStringLiteral("program.log"));
    const QString loopLog = work.filePath(QStringLiteral("loop.log"));
    const QString loopEncoder = QDir(temp).filePath(QStringLiteral("loop-ffmpeg"));
    if (!testfiles::writeFile(loopEncoder, encoder.bytes()) || !makeExecutable(loopEncoder))
        return 1;
    QString script;
    for (const QString &path : paths) {
        const QString output = QDir(loopOut).filePath(*outputNameFor(QFileInfo(path).fileName()));
        const ChildCommand command = encoderCommand(loopEncoder, path, output);
        script += shellQuoted(command.program);
        for (const QString &argument : command.arguments)
            script += QLatin1Char(' ') + shellQuoted(argument);
        script += QStringLiteral(" </dev/null >/dev/null 2>&1\n");
    }

    // A file, not "-c": a thousand command lines pass the limit of one argument.
    const QString scriptFile = work.filePath(QStringLiteral("loop.sh"));
    if (!testfiles::writeFile(scriptFile, script.toUtf8()))
        return 1;

    ScriptedDialogs dialogs;
    WindowWorld world;
    // The window as users see it: it starts up with the companion files of the build, the skin
    // among them, which decides what a repaint of the bar costs.
    world.programFolder = QCoreApplication::applicationDirPath();
    MainWindow form(dialogs, world.settings, encoder, world.services());
    form.show();
    if (form.styleSheet().isEmpty() || !dialogs.messageTexts().isEmpty()) {
        std::fprintf(stderr, "the window did not start up with the build's skin: %s\n",
                     qPrintable(dialogs.messageTexts().join(QLatin1Char('|'))));
        return 1;
    }
    for (const QString &path : paths)
        addFileRow(form.fileList(), path);
    form.controls().saveBesideSourceOption->click();

    PaintCounter barPaints;
    form.controls().progressBar->installEventFilter(&barPaints);
    QList<qint64> programMs, loopMs;
    QList<double> processorMs, systemMs, programGaps, loopGaps, faults, switches, forcedSwitches, paints;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(programLog);
        qputenv("BENCH_ENCODER_LOG", QFile::encodeName(programLog));
        const double processorBefore = ownProcessorMs();
        const double systemBefore = ownProcessorMs(true);
        const double faultsBefore = ownCount(&rusage::ru_minflt);
        const double switchesBefore = ownCount(&rusage::ru_nvcsw) + ownCount(&rusage::ru_nivcsw);
        const double forcedBefore = ownCount(&rusage::ru_nivcsw);
        barPaints.paints = 0;
        timer.start();
        {
            // The run is driven by the event loop; this one runs until it has ended.
            QEventLoop untilDone;
            QObject::connect(&form, &MainWindow::conversionFinished, &untilDone, &QEventLoop::quit);
            form.onStartClicked();
            if (form.isConverting())
                untilDone.exec();
        }
        programMs.append(timer.elapsed());
        processorMs.append(ownProcessorMs() - processorBefore);
        systemMs.append(ownProcessorMs(true) - systemBefore);
        faults.append(ownCount(&rusage::ru_minflt) - faultsBefore);
        switches.append(ownCount(&rusage::ru_nvcsw) + ownCount(&rusage::ru_nivcsw) - switchesBefore);
        forcedSwitches.append(ownCount(&rusage::ru_nivcsw) - forcedBefore);
        paints.append(barPaints.paints);
        programGaps.append(meanGapMs(programLog));
        if (dialogs.messageTexts() != QStringList{QStringLiteral("Done.")}) {
            std::fprintf(stderr, "the run reported: %s\n", qPrintable(dialogs.messageTexts().join(QLatin1Char('|'))));
            return 1;
        }
        dialogs.shown.clear();

        QFile::remove(loopLog);
        qputenv("BENCH_ENCODER_LOG", QFile::encodeName(loopLog));
        timer.start();
        QProcess loop; // no time limit: a thousand rows take minutes
        loop.start(QStringLiteral("/bin/sh"), {scriptFile});
        if (!loop.waitForFinished(-1) || loop.exitStatus() != QProcess::NormalExit || loop.exitCode() != 0) {
            std::fprintf(stderr, "the bare loop failed\n");
            return 1;
        }
        loopMs.append(timer.elapsed());
        loopGaps.append(meanGapMs(loopLog));
    }

    const qint64 program = median(programMs), loop = median(loopMs);
    std::printf("files: %d of %.1f s, rounds: %d, encoder: %s\nprogram: %lld ms (median)\nbare loop: %lld ms (median)\n"
                "ratio: %.3f\nprogram's own cost: %.2f ms a row (wall)\n"
                "program's own processor time: %.3f ms a row (median, children excluded; %.3f of it in the system)\n",
                files, seconds, rounds, cheap ? "cheap" : "FFmpeg", static_cast<long long>(program),
                static_cast<long long>(loop), double(program) / double(loop), double(program - loop) / files,
                median(processorMs) / files, median(systemMs) / files);
    // A busy machine adds switches forced by the scheduler; the program's own wake-ups are the rest.
    std::printf("program's own page faults: %.1f a row, context switches: %.1f a row, %.1f of them forced (medians)\n",
                median(faults) / files, median(switches) / files, median(forcedSwitches) / files);
    std::printf("progress bar paints: %.2f a row (median)\n", median(paints) / files);
    if (cheap)
        std::printf("gap from one encode's end to the next one's start: %.3f ms a row (median), bare loop %.3f ms; "
                    "the program's own part: %.3f ms\n",
                    median(programGaps), median(loopGaps), median(programGaps) - median(loopGaps));
    return 0;
}
