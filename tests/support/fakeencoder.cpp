/*
 * Builds the fake encoder's shell script, the script fragments that imitate an encode, and
 * test-side helpers for a conversion run. The constructor's preamble takes the source as the
 * argument after "-i" and the output as the last argument, resolving "/proc/self/fd" names with
 * readlink so that $src and $out are real paths. writesOutput() copies a sample ASF file that
 * sampleOutput() makes once, appends the source path, then runs the commands from reports(), which
 * end with those from reportOf(). outputFor() rebuilds the same bytes so a test can compare them.
 */
#include "support/fakeencoder.h"

#include "conversion/encoderprogress.h"
#include "logic/conversionrun.h"
#include "support/testfiles.h"
#include "util/failure.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace brevanta {

// Called as FFmpeg is: "... -i SOURCE ... OUTPUT". On Linux both files are handed to it as
// descriptors ("/proc/self/fd/N"): $src and $out are the files' own paths, $srcfd and $outfd the
// names it was given.
FakeEncoder::FakeEncoder(const QString &body)
    : m_script("#!/bin/sh\nprev=\nfor outfd; do [ \"$prev\" = -i ] && srcfd=$outfd; prev=$outfd; done\n"
               "src=$srcfd\nout=$outfd\n"
               "case $srcfd in /proc/self/fd/*) src=$(readlink \"$srcfd\"); out=$(readlink \"$outfd\");; esac\n"
               + body.toUtf8() + '\n')
{}

const QString &FakeEncoder::sampleOutput()
{
    // Function statics are made on the first call and kept until the program ends, so ffmpeg runs
    // once and the folder with the sample is removed at exit.
    static const QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("sample.wmv"));
        // qFatal stops the whole test program, since no test that writes output can go on without
        // the sample.
        if (!testfiles::run(QStringLiteral("ffmpeg"),
                            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc=size=32x24:rate=10:duration=1"), QStringLiteral("-vcodec"),
                             QStringLiteral("wmv2"), QStringLiteral("-f"), QStringLiteral("asf"), QStringLiteral("-y"),
                             file}))
            qFatal("cannot make the sample ASF file with ffmpeg");
        return file;
    }();
    return path;
}

// The frame rate is written three times (fps, tbr, tbn). Both "%s" take $srcfd and $outfd, the
// names the script was handed. The "\r" between the two status lines mimics FFmpeg overwriting its
// status line.
QString FakeEncoder::reports(const QString &duration, const QString &reached, int framesPerSecond)
{
    const QString fps = QString::number(framesPerSecond);
    return QStringLiteral("printf \"Input #0, avi, from '%s':\\n  Duration: ") + duration
           + QStringLiteral(", start: 0.000000, bitrate: 477 kb/s\\n"
                            "  Stream #0:0: Video: mpeg4 (Simple Profile), yuv420p, 160x120, ")
           + fps + QStringLiteral(" fps, ") + fps + QStringLiteral(" tbr, ") + fps
           + QStringLiteral(
               " tbn\\nOutput #0, asf, to '%s':\\n"
               "frame=    1 fps=0.0 q=3.8 size=       7kB time=00:00:00.10 bitrate= 314.0kbits/s speed=35x    \\r"
               "frame=   10 fps=0.0 q=2.0 Lsize=      20kB time=")
           + reached + QStringLiteral(" bitrate= 270.6kbits/s speed= 241x    \\n\" \"$srcfd\" \"$outfd\" >&2; ")
           + reportOf(reached, true);
}

// For example, "00:00:00.90" read as 0.9 s becomes "out_time_us=900000"; a position the clock
// parser rejects is written as "N/A".
QString FakeEncoder::reportOf(const QString &reached, bool ended)
{
    const std::optional<double> seconds = parseEncoderClock(reached.toLatin1());
    const QString time = seconds ? QString::number(qint64(std::llround(*seconds * 1e6))) : QStringLiteral("N/A");
    return QStringLiteral("printf 'out_time_us=%1\\nprogress=%2\\n'")
        .arg(time, ended ? QStringLiteral("end") : QStringLiteral("continue"));
}

// The "&&" appends the marker only if the copy succeeded, but the reports after ";" run either
// way, and the script's exit status is that of their last printf.
QString FakeEncoder::writesOutput(const QString &duration, const QString &reached)
{
    return QStringLiteral("cat '") + sampleOutput()
           + QStringLiteral("' > \"$out\" && printf 'video of %s' \"$src\" >> \"$out\"; ") + reports(duration, reached);
}

// QFile::encodeName gives the bytes the shell sees for the path, so this matches when `source` is
// the same path that readlink gives the script.
QByteArray FakeEncoder::outputFor(const QString &source)
{
    return testfiles::contents(sampleOutput()) + "video of " + QFile::encodeName(source);
}

} // namespace brevanta

namespace brevanta::window {

// Rows are numbered from 1; row 0 or any row past the end throws IndexOutOfBounds.
QString TestConversionHost::rowText(int row) const
{
    if (row < 1 || row > rows.size())
        throw Failure(Failure::IndexOutOfBounds);
    return rows.at(row - 1);
}

// The spy exists before run(), so a finish emitted inside run() is still counted and the wait is
// skipped.
bool runToEnd(ConversionRun &run)
{
    QSignalSpy ended(&run, &ConversionRun::finished);
    run.run();
    return !ended.isEmpty() || ended.wait(120000);
}

} // namespace brevanta::window
