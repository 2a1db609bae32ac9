#include "conversion/encoderprogress.h"

#include "util/outputtail.h"

#include <algorithm>
#include <cmath>

namespace brevanta {

namespace {

// Digits from `pos`, at least `minDigits`; advances `pos`. Nothing when there are too few.
std::optional<double> readDigits(QByteArrayView text, qsizetype &pos, qsizetype minDigits)
{
    const qsizetype start = pos;
    double value = 0.0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10.0 + (text[pos] - '0');
        ++pos;
    }
    if (pos - start < minDigits)
        return std::nullopt;
    return value;
}

bool isStatusLine(QByteArrayView line)
{
    // Video outputs print "frame=..." first, audio-only ones "size=...".
    return line.startsWith("frame=") || line.startsWith("size=");
}

// The rate of a stream line ("Stream #0:0: Video: mpeg4 ..., 10 fps, 10 tbr, 10 tbn"), or
// nothing when it gives none or gives it in thousands ("1k fps").
std::optional<double> framesPerSecond(QByteArrayView line)
{
    const qsizetype end = line.indexOf(" fps");
    if (end < 0)
        return std::nullopt;
    const qsizetype start = line.lastIndexOf(", ", end);
    if (start < 0)
        return std::nullopt;
    bool ok = false;
    const double rate = line.sliced(start + 2, end - start - 2).toByteArray().toDouble(&ok);
    return ok && rate > 0.0 ? std::optional<double>(rate) : std::nullopt;
}

// Error lines kept for a failure's words.
constexpr qsizetype kErrorLinesKept = 4;

// FFmpeg's levels as "-loglevel level+..." marks them, and which of them are errors.
struct Level
{
    QByteArrayView mark;
    bool error;
};
constexpr Level kLevels[] = {{"[panic] ", true}, {"[fatal] ", true},    {"[error] ", true},  {"[warning] ", false},
                             {"[info] ", false}, {"[verbose] ", false}, {"[debug] ", false}, {"[trace] ", false}};

// A line without its marks: the reporting part's "[name @ 0x...] ", then the level. `level`
// is the level's entry, or null for a line without one.
QByteArrayView withoutMarks(QByteArrayView line, const Level *&level)
{
    level = nullptr;
    QByteArrayView rest = line;
    if (rest.startsWith('[')) {
        const qsizetype close = rest.indexOf("] ");
        const qsizetype at = rest.indexOf(" @ 0x");
        if (close > 0 && at > 0 && at < close)
            rest = rest.sliced(close + 2);
    }
    for (const Level &candidate : kLevels) {
        if (rest.startsWith(candidate.mark)) {
            level = &candidate;
            return rest.sliced(candidate.mark.size());
        }
    }
    return line; // an unmarked line is read whole, as before
}

QByteArrayView trimmedStart(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.sliced(i);
}

} // namespace

std::optional<double> parseEncoderClock(QByteArrayView text)
{
    qsizetype pos = 0;
    const bool negative = text.startsWith('-');
    if (negative)
        ++pos;
    const std::optional<double> hours = readDigits(text, pos, 1);
    if (!hours || pos >= text.size() || text[pos++] != ':')
        return std::nullopt;
    const qsizetype minutesStart = pos;
    const std::optional<double> minutes = readDigits(text, pos, 2);
    if (!minutes || pos - minutesStart != 2 || pos >= text.size() || text[pos++] != ':')
        return std::nullopt;
    const qsizetype secondsStart = pos;
    const std::optional<double> seconds = readDigits(text, pos, 2);
    if (!seconds || pos - secondsStart != 2)
        return std::nullopt;
    double fraction = 0.0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const qsizetype fractionStart = pos;
        const std::optional<double> digits = readDigits(text, pos, 1);
        if (!digits)
            return std::nullopt;
        fraction = *digits / std::pow(10.0, double(pos - fractionStart));
    }
    if (pos != text.size())
        return std::nullopt;
    const double total = *hours * 3600.0 + *minutes * 60.0 + *seconds + fraction;
    return negative ? -total : total;
}

template<typename Read>
void EncoderProgress::Lines::feed(QByteArrayView chunk, bool carriageReturnEnds, Read read)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const char c = chunk[i];
        if (c != '\n' && !(carriageReturnEnds && c == '\r'))
            continue;
        if (!m_overflowed) {
            m_partial.append(chunk.sliced(start, i - start));
            if (m_partial.size() <= maxLineLength)
                read(QByteArrayView(m_partial));
        }
        m_partial.clear();
        m_overflowed = false;
        start = i + 1;
    }
    if (m_overflowed)
        return;
    m_partial.append(chunk.sliced(start));
    if (m_partial.size() > maxLineLength) {
        m_partial.clear();
        m_overflowed = true;
    }
}

void EncoderProgress::setFileNames(const QString &source, const QString &output)
{
    m_sourceName = source.toUtf8();
    m_outputName = output.toUtf8();
}

void EncoderProgress::setLengthRule(std::function<bool(double)> believable, std::optional<double> fallback)
{
    m_believable = std::move(believable);
    m_fallbackDuration = fallback;
}

void EncoderProgress::feed(QByteArrayView chunk)
{
    m_log.feed(chunk, true, [this](QByteArrayView line) { readLine(line); });
}

void EncoderProgress::feedReport(QByteArrayView chunk)
{
    m_report.feed(chunk, false, [this](QByteArrayView line) { readReportLine(line); });
}

std::optional<double> EncoderProgress::percent() const
{
    const std::optional<double> length = duration();
    if (!length)
        return std::nullopt;
    return std::clamp(m_furthest / *length * 100.0, 0.0, 100.0);
}

void EncoderProgress::readReportLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("out_time_us=")) {
        bool ok = false;
        const qlonglong microseconds = line.sliced(qsizetype(sizeof("out_time_us=") - 1)).toLongLong(&ok);
        m_position = ok ? std::optional<double>(std::max(double(microseconds) / 1e6, 0.0)) : std::nullopt;
        if (m_position)
            m_furthest = std::max(m_furthest, *m_position);
    } else if (line == "progress=end") {
        m_reachedEnd = true;
    }
}

void EncoderProgress::setShownNames(const QString &source, const QString &output)
{
    m_shownSource = source;
    m_shownOutput = output;
}

QString EncoderProgress::withShownNames(QString line) const
{
    // The descriptor names hold nothing of the user's, so no other text is replaced.
    if (!m_sourceName.isEmpty() && !m_shownSource.isEmpty())
        line.replace(QString::fromUtf8(m_sourceName), m_shownSource);
    if (!m_outputName.isEmpty() && !m_shownOutput.isEmpty())
        line.replace(QString::fromUtf8(m_outputName), m_shownOutput);
    return line;
}

void EncoderProgress::keepErrorLine(QByteArrayView line, bool marked)
{
    QStringList &kept = marked ? m_errorLines : m_unmarkedLines;
    const QString text = withShownNames(QString::fromUtf8(line).trimmed());
    if (text.isEmpty() || (!kept.isEmpty() && kept.constLast() == text))
        return;
    kept.append(text);
    if (kept.size() > kErrorLinesKept)
        kept.removeFirst();
}

QStringList EncoderProgress::errorLines() const
{
    return m_levelsSeen ? m_errorLines : m_unmarkedLines;
}

void EncoderProgress::readLine(QByteArrayView markedLine)
{
    const Level *level = nullptr;
    const QByteArrayView line = withoutMarks(markedLine, level);
    if (level) {
        m_levelsSeen = true;
        if (level->error)
            keepErrorLine(line, true);
    } else if (!m_levelsSeen && !isEncoderNoise(trimmedStart(line))) {
        keepErrorLine(line, false);
    }
    // "<name>: <words>": a source that failed to read, which FFmpeg takes for its end. Its
    // warnings of damaged data that it reads past have the same start.
    if (!m_sourceName.isEmpty() && line.startsWith(m_sourceName) && line.sliced(m_sourceName.size()).startsWith(": ")) {
        const QByteArrayView words = line.sliced(m_sourceName.size() + 2);
        if (!m_readError && !words.startsWith("corrupt "))
            m_readError = QString::fromUtf8(words);
        return;
    }
    if (!m_outputName.isEmpty() && !m_writeError) {
        for (const QByteArrayView start :
             {QByteArrayView("Error writing trailer of "), QByteArrayView("Error closing file ")}) {
            if (line.startsWith(start) && line.sliced(start.size()).startsWith(m_outputName)
                && line.sliced(start.size() + m_outputName.size()).startsWith(": ")) {
                m_writeError = QString::fromUtf8(line.sliced(start.size() + m_outputName.size() + 2));
                return;
            }
        }
    }
    if (isStatusLine(line)) {
        m_inputReportOver = true;
        return;
    }
    const QByteArrayView text = trimmedStart(line);
    if (text.startsWith("Output #") || text.startsWith("Stream mapping:")) {
        m_inputReportOver = true;
        return;
    }
    if (m_inputReportOver)
        return;
    // The first video stream of the input report gives the frame rate; a metadata value never
    // starts a line of its own, the encoder indents its further lines.
    if (!m_videoSeen && text.startsWith("Stream #") && text.contains(": Video: ")) {
        m_videoSeen = true;
        if (const std::optional<double> rate = framesPerSecond(text))
            m_frameInterval = 1.0 / *rate;
        return;
    }
    // Only the first input's length counts; a second input or a later report never replaces it.
    constexpr QByteArrayView kDuration = "  Duration: ";
    if (m_durationSeen || !line.startsWith(kDuration))
        return;
    m_durationSeen = true;
    QByteArrayView value = line.sliced(kDuration.size());
    const qsizetype comma = value.indexOf(',');
    if (comma >= 0)
        value = value.first(comma);
    const std::optional<double> seconds = parseEncoderClock(value);
    if (seconds && *seconds > 0.0 && (!m_believable || m_believable(*seconds)))
        m_duration = seconds;
}

} // namespace brevanta
