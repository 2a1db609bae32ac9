#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads the encoder's progress from its standard error as it arrives, in chunks cut anywhere.
// "\r" ends a line as well as "\n": the encoder rewrites its status line with "\r". The length
// comes from the first "Duration:" line of the input report, the position from the "time=" of
// the status lines. Only whole lines are read, so a line cut between two chunks is never
// misread.
class EncoderProgress final
{
public:
    void feed(QByteArrayView chunk);
    // One whole line, as the child job hands them out.
    void feedLine(const QString &line);

    // Seconds of input; nothing when the input report said "N/A" (live input), gave zero, or
    // has not arrived yet.
    std::optional<double> duration() const { return m_duration; }
    // Seconds written, from the latest status line; nothing before the first one and after a
    // "time=N/A". A time before the start counts as 0.
    std::optional<double> position() const { return m_position; }
    // 0..100 from the furthest position seen, so it never goes back when a status line has no
    // time; nothing while the duration is unknown.
    std::optional<double> percent() const;
    // Seconds between two frames of the input's first video stream, from its "N fps"; nothing
    // for a source without video or whose report gives no rate.
    std::optional<double> frameInterval() const { return m_frameInterval; }

    // The longest line kept; the rest of a longer one is dropped, so output without line ends
    // cannot grow the buffer without bound.
    static constexpr qsizetype maxLineLength = 64 * 1024;

private:
    void readLine(QByteArrayView line);

    QByteArray m_partial;
    bool m_partialOverflowed = false;
    bool m_durationSeen = false;
    bool m_inputReportOver = false;
    std::optional<double> m_duration;
    std::optional<double> m_position;
    std::optional<double> m_frameInterval;
    bool m_videoSeen = false;
    double m_furthest = 0.0;
};

// "HH:MM:SS.ss" (hours of any length, a leading "-" allowed) as seconds; nothing for anything
// else, "N/A" included.
std::optional<double> parseEncoderClock(QByteArrayView text);
