#pragma once

#include <QByteArray>
#include <QString>

namespace brevanta {

// Where a run takes the encoder program's bytes from.
class EncoderSource
{
public:
    virtual ~EncoderSource() = default;
    virtual QByteArray bytes() const = 0; // throws Failure when they cannot be had
};

// The bytes built into the program (the FFmpeg executable found when it was configured).
class ResourceEncoderSource final : public EncoderSource
{
public:
    explicit ResourceEncoderSource(QString resourcePath = QStringLiteral(":/encoder/ffmpeg.exe"))
        : m_resourcePath(std::move(resourcePath))
    {}
    QByteArray bytes() const override;

private:
    QString m_resourcePath;
};

} // namespace brevanta
