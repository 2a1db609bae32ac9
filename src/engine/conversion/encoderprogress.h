#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brevanta {

// What the encoder reports of an encode, from its two outputs as they arrive, in chunks cut
// anywhere. The position and the end come from its machine-readable report ("-progress", on
// standard output: "key=value" lines that hold no text of the user's). The source's length, its
// frame rate and the read and write errors come from lines of its log (standard error) of the
// shapes FFmpeg writes: the input report's "  Duration: " line, and lines that begin with the
// very names the encoder was given for the source and output, which are descriptors on Linux
// and cannot hold a line break on Windows. No name, title or metadata value can start such a
// line: FFmpeg indents the further lines of a metadata value. Only whole lines are read ("\r"
// ends a log line as well as "\n"), so a line cut between two chunks is never misread.
class EncoderProgress final
{
public:
    // The names the encoder was given for the source and the output.
    void setFileNames(const QString &source, const QString &output);

    // Which source lengths the encoder reports are believed (its reading of a header that was
    // never finished, or that gives more than the file can hold, is not), and the length that
    // stands in for one that is not. Set before the encoder speaks; by default every length is
    // believed.
    void setLengthRule(std::function<bool(double)> believable, std::optional<double> fallback = std::nullopt);

    // The log.
    void feed(QByteArrayView chunk);
    // The report.
    void feedReport(QByteArrayView chunk);

    // Seconds of input as its header gives them, where believed, else the rule's fallback;
    // nothing when the input report said "N/A" (live input), gave zero, or has not arrived yet.
    std::optional<double> duration() const { return m_duration ? m_duration : m_fallbackDuration; }
    // Seconds written, from the latest report; nothing before the first one and after an
    // "N/A". A time before the start counts as 0.
    std::optional<double> position() const { return m_position; }
    // 0..100 from the furthest position seen, so it never goes back when a report has no time;
    // nothing while the duration is unknown.
    std::optional<double> percent() const;
    // Seconds between two frames of the input's first video stream, from its "N fps"; nothing
    // for a source without video or whose report gives no rate.
    std::optional<double> frameInterval() const { return m_frameInterval; }
    // The report's last block said the encode ended ("progress=end"): the encoder went through
    // the whole of its input and wrote its output's end, or tried to.
    bool reachedEnd() const { return m_reachedEnd; }
    // The encoder's words for the first error reading the source, or writing the output (its
    // closing index included), which it reports and then ends as if all went well.
    std::optional<QString> readError() const { return m_readError; }
    std::optional<QString> writeError() const { return m_writeError; }

    // The names to show in the encoder's words for the names it was given (descriptors on
    // Linux): the files as the user gave them.
    void setShownNames(const QString &source, const QString &output);
    // The encoder's own error lines, the last few, with the user's names, a line repeated
    // right after itself said once. FFmpeg marks each line with its level ("[error] "), which
    // no text of the user's can put at the start of a line; an encoder that marks none (not
    // FFmpeg, or one that was not asked to) has its last lines kept instead, without FFmpeg's
    // banner and status lines.
    QStringList errorLines() const;

    // The longest line kept; the rest of a longer one is dropped, so output without line ends
    // cannot grow the buffer without bound.
    static constexpr qsizetype maxLineLength = 64 * 1024;

private:
    // Whole lines of one output, cut from chunks.
    class Lines
    {
    public:
        template<typename Read>
        void feed(QByteArrayView chunk, bool carriageReturnEnds, Read read);

    private:
        QByteArray m_partial;
        bool m_overflowed = false;
    };

    void readLine(QByteArrayView line);
    void readReportLine(QByteArrayView line);
    void keepErrorLine(QByteArrayView line, bool marked);
    QString withShownNames(QString line) const;

    Lines m_log;
    Lines m_report;
    QByteArray m_sourceName;
    QByteArray m_outputName;
    bool m_durationSeen = false;
    bool m_inputReportOver = false;
    bool m_reachedEnd = false;
    std::optional<double> m_duration;
    std::optional<double> m_fallbackDuration;
    std::function<bool(double)> m_believable;
    std::optional<double> m_position;
    std::optional<double> m_frameInterval;
    std::optional<QString> m_readError;
    std::optional<QString> m_writeError;
    bool m_videoSeen = false;
    double m_furthest = 0.0;
    QString m_shownSource;
    QString m_shownOutput;
    bool m_levelsSeen = false;
    QStringList m_errorLines;    // marked as errors
    QStringList m_unmarkedLines; // the last lines of an encoder that marks no levels
};

// "HH:MM:SS.ss" (hours of any length, a leading "-" allowed) as seconds; nothing for anything
// else, "N/A" included.
std::optional<double> parseEncoderClock(QByteArrayView text);

} // namespace brevanta
