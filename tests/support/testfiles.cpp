/*
 * Runs the system's FFmpeg tools as child processes to make small media files and read back their
 * codecs, with plain helpers to read and write whole files. run() underlies makeAvi() and probe():
 * it waits for the program, optionally returns its standard output, and treats only a normal exit
 * with code 0 as success. probe() reads ffprobe's one-line-a-stream output into a MediaInfo.
 */
#include "support/testfiles.h"

#include <QFile>
#include <QProcess>

namespace brevanta {

namespace testfiles {

// Standard input is the null device, so a tool that asks a question reads end of input instead of
// waiting. Standard error is not returned. A run still going after two minutes counts as failed.
bool run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A run that has not finished after two minutes returns false without reading its output.
    if (!process.waitForFinished(120000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    // A crash counts as failure even when its exit code happens to be 0.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool makeAvi(const QString &path, double seconds)
{
    // For example, 1.5 becomes "1.5" after -t, which also ends the two endless lavfi inputs.
    const QString length = QString::number(seconds);
    return run(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"),
                                          QStringLiteral("-loglevel"),
                                          QStringLiteral("error"),
                                          QStringLiteral("-f"),
                                          QStringLiteral("lavfi"),
                                          QStringLiteral("-i"),
                                          QStringLiteral("testsrc=size=160x120:rate=10"),
                                          QStringLiteral("-f"),
                                          QStringLiteral("lavfi"),
                                          QStringLiteral("-i"),
                                          QStringLiteral("sine=frequency=440:sample_rate=22050"),
                                          QStringLiteral("-t"),
                                          length,
                                          QStringLiteral("-c:v"),
                                          QStringLiteral("mpeg4"),
                                          QStringLiteral("-c:a"),
                                          QStringLiteral("pcm_s16le"),
                                          QStringLiteral("-ac"),
                                          QStringLiteral("1"),
                                          QStringLiteral("-f"),
                                          QStringLiteral("avi"),
                                          QStringLiteral("-y"),
                                          path});
}

MediaInfo probe(const QString &path)
{
    MediaInfo info;
    QByteArray output;
    // If ffprobe fails, the default MediaInfo is returned: an empty codec and 0 channels.
    if (!run(QStringLiteral("ffprobe"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
              QStringLiteral("stream=codec_type,codec_name,channels"), QStringLiteral("-of"),
              QStringLiteral("compact=p=0:nk=0"), path},
             &output))
        return info;
    // One line a stream: "codec_name=wmv2|codec_type=video" or "...|codec_type=audio|channels=2".
    for (const QByteArray &line : output.split('\n')) {
        QString codec, type;
        int channels = 0;
        // For example, "codec_name=pcm_s16le|codec_type=audio|channels=1" gives type "audio" and 1
        // channel; an empty line matches no key and changes nothing.
        for (const QByteArray &field : line.trimmed().split('|')) {
            const qsizetype eq = field.indexOf('=');
            const QByteArray key = field.left(eq), value = field.mid(eq + 1);
            if (key == "codec_name")
                codec = QString::fromUtf8(value);
            else if (key == "codec_type")
                type = QString::fromUtf8(value);
            else if (key == "channels")
                channels = value.toInt();
        }
        // With several streams of one kind, the last one listed wins.
        if (type == QLatin1String("video"))
            info.videoCodec = codec;
        else if (type == QLatin1String("audio"))
            info.audioChannels = channels;
    }
    return info;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Any old contents are truncated; the result is true only when every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace testfiles

} // namespace brevanta
