/*
 * Splits a child's output into lines, keeps a bounded tail of them, and tells encoder chatter from
 * lines worth showing. append cuts each chunk at "\n" or "\r" and hands each cut line to push,
 * carrying the cut-off rest in m_partial into the next chunk. push trims, drops blanks, passes the
 * line to the sink, then evicts the oldest beyond m_maxLines. lines decodes with the local 8-bit
 * codec only when called and adds the unfinished line.
 */
#include "util/outputtail.h"

namespace brevanta {

bool isEncoderNoise(QByteArrayView line)
{
    // Asked of every line an encoder without level marks prints: plain prefix tests, no pattern.
    for (const char *start :
         {"frame=", "size=", "Press [", "ffmpeg version ", "built with ", "configuration: ", "Copyright "}) {
        if (line.startsWith(start))
            return true;
    }
    // Bounds-checked, so a line ending right after "video:" is not noise.
    const auto isDigit = [&](qsizetype at) { return at < line.size() && line.at(at) >= '0' && line.at(at) <= '9'; };
    // "video:123kB ..." closes the statistics.
    if (line.startsWith("video:") && isDigit(6))
        return true;
    // "libavcodec     59. 37.100 ...": a library's name, blanks, its version.
    if (!line.startsWith("lib"))
        return false;
    // For "libavcodec 59.": at stops at 10, so letters is 10; more than 3 means at least one
    // lowercase letter after "lib", and at > letters means at least one blank before the digit.
    qsizetype at = 3;
    while (at < line.size() && line.at(at) >= 'a' && line.at(at) <= 'z')
        ++at;
    const qsizetype letters = at;
    while (at < line.size() && (line.at(at) == ' ' || line.at(at) == '\t'))
        ++at;
    return letters > 3 && at > letters && isDigit(at);
}

bool isEncoderNoise(QStringView line)
{
    // Every prefix tested is ASCII, so testing the UTF-8 bytes gives the same answer as testing
    // the text.
    return isEncoderNoise(QByteArrayView(line.toUtf8()));
}

QStringList withoutEncoderNoise(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        if (!isEncoderNoise(line))
            kept.append(line);
    }
    return kept;
}

// "ab\rcd" pushes "ab" and keeps "cd" waiting; "\r\n" yields an empty line between, which push
// drops.
void OutputTail::append(const QByteArray &chunk)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const char c = chunk.at(i);
        if (c != '\n' && c != '\r')
            continue;
        m_partial.append(chunk.constData() + start, i - start);
        push(m_partial);
        m_partial.clear();
        start = i + 1;
    }
    m_partial.append(chunk.constData() + start, chunk.size() - start);
}

void OutputTail::finish()
{
    push(m_partial);
    m_partial.clear();
}

QStringList OutputTail::lines() const
{
    QStringList result;
    // One more than the kept lines, for the unfinished one.
    result.reserve(qsizetype(m_lines.size()) + 1);
    for (const QByteArray &line : m_lines) {
        if (QString text = QString::fromLocal8Bit(line).trimmed(); !text.isEmpty())
            result.append(text);
    }
    const QString last = QString::fromLocal8Bit(m_partial).trimmed();
    if (!last.isEmpty()) {
        result.append(last);
        // push keeps m_lines at most m_maxLines, so adding the unfinished line can overshoot by
        // one only.
        if (result.size() > m_maxLines)
            result.removeFirst();
    }
    return result;
}

void OutputTail::push(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    if (text.isEmpty())
        return;
    m_lines.push_back(text);
    // The sink sees every line before eviction, even with a cap of zero.
    if (m_sink)
        m_sink(text);
    if (static_cast<int>(m_lines.size()) > m_maxLines)
        m_lines.pop_front();
}

} // namespace brevanta
