#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brevanta {

// Real media files for the tests, made and checked with the system's FFmpeg tools.
namespace testfiles {

// Runs a program to its end; false unless it exits with 0.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);

// A small AVI: 160x120 test picture and a mono tone, MPEG-4 video and PCM audio.
bool makeAvi(const QString &path, double seconds = 1.0);

struct MediaInfo
{
    QString videoCodec;
    int audioChannels = 0;
};
MediaInfo probe(const QString &path);

QByteArray contents(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace testfiles

} // namespace brevanta
