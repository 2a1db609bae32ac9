// The conversion run against a bare shell loop of the same FFmpeg command lines, measured in
// the same process, alternating, so that the ratio shows what the program itself adds.

#include "app/form1.h"
#include "conversion/encodercommand.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/encodersource.h"
#include "filelist/filelist.h"
#include "platform/listcontrol.h"
#include "platform/settings.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/windowworld.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 30;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;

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
        if (!testfiles::makeAvi(path, seconds)) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(path));
            return 1;
        }
        paths.append(path);
    }

    // The bare loop runs the very same encoder bytes from the same kind of place.
    const ResourceEncoderSource encoder;
    const QString loopEncoder = QDir(temp).filePath(QStringLiteral("loop-ffmpeg"));
    provisionEncoder(encoder.bytes(), loopEncoder);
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
    Form1 form(dialogs, world.settings, encoder, world.services());
    form.show();
    for (const QString &path : paths)
        AddFileRow(form.fileList(), path);
    form.controls().option2->click();

    QList<qint64> programMs, loopMs;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        form.PushButton2_Click();
        programMs.append(timer.elapsed());
        if (dialogs.messageTexts() != QStringList{QStringLiteral("Done.")}) {
            std::fprintf(stderr, "the run reported: %s\n", qPrintable(dialogs.messageTexts().join(QLatin1Char('|'))));
            return 1;
        }
        dialogs.shown.clear();

        timer.start();
        QProcess loop; // no time limit: a thousand rows take minutes
        loop.start(QStringLiteral("/bin/sh"), {scriptFile});
        if (!loop.waitForFinished(-1) || loop.exitStatus() != QProcess::NormalExit || loop.exitCode() != 0) {
            std::fprintf(stderr, "the bare loop failed\n");
            return 1;
        }
        loopMs.append(timer.elapsed());
    }

    const qint64 program = median(programMs), loop = median(loopMs);
    std::printf("files: %d of %.1f s, rounds: %d\nprogram: %lld ms (median)\nbare loop: %lld ms (median)\n"
                "ratio: %.3f\nprogram's own cost: %.2f ms a row\n",
                files, seconds, rounds, static_cast<long long>(program), static_cast<long long>(loop),
                double(program) / double(loop), double(program - loop) / files);
    return 0;
}
