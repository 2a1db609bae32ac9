#include "support/fakeencoder.h"

#include "support/testfiles.h"
#include "util/failure.h"

#include <QCoreApplication>
#include <QTemporaryDir>

FakeEncoder::FakeEncoder(const QString &body)
    : m_script("#!/bin/sh\nsrc=$2\nfor out; do :; done\n" + body.toUtf8() + '\n')
{
}

const QString &FakeEncoder::sampleOutput()
{
    static const QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("sample.wmv"));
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

QString FakeEncoder::reports(const QString &duration, const QString &reached, int framesPerSecond)
{
    const QString fps = QString::number(framesPerSecond);
    return QStringLiteral("printf \"Input #0, avi, from '%s':\\n  Duration: ") + duration
           + QStringLiteral(", start: 0.000000, bitrate: 477 kb/s\\n"
                            "  Stream #0:0: Video: mpeg4 (Simple Profile), yuv420p, 160x120, ")
           + fps + QStringLiteral(" fps, ") + fps + QStringLiteral(" tbr, ") + fps
           + QStringLiteral(" tbn\\nOutput #0, asf, to '%s':\\n"
                            "frame=    1 fps=0.0 q=3.8 size=       7kB time=00:00:00.10 bitrate= 314.0kbits/s speed=35x    \\r"
                            "frame=   10 fps=0.0 q=2.0 Lsize=      20kB time=")
           + reached + QStringLiteral(" bitrate= 270.6kbits/s speed= 241x    \\n\" \"$src\" \"$out\" >&2");
}

QString FakeEncoder::writesOutput(const QString &duration, const QString &reached)
{
    return QStringLiteral("cat '") + sampleOutput() + QStringLiteral("' > \"$out\" && printf 'video of %s' \"$src\" >> \"$out\"; ")
           + reports(duration, reached);
}

QByteArray FakeEncoder::outputFor(const QString &source)
{
    return testfiles::contents(sampleOutput()) + "video of " + QFile::encodeName(source);
}

QString TestConversionHost::rowText(int row) const
{
    if (row < 1 || row > rows.size())
        throw Failure(Failure::IndexOutOfBounds);
    return rows.at(row - 1);
}

void TestConversionHost::letEventsRun()
{
    QCoreApplication::processEvents();
    if (onEvents)
        onEvents();
}
