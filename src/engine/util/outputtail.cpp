#include "util/outputtail.h"

#include <cstring>

namespace brevanta {

namespace {

// Asked of every line an encoder without level marks prints: plain prefix tests, no pattern.
template<typename View, typename Char>
bool isNoise(View line, Char (*charAt)(View, qsizetype))
{
    static constexpr const char *kStarts[] = {"frame=",      "size=",           "Press [",   "ffmpeg version ",
                                              "built with ", "configuration: ", "Copyright "};
    const auto startsWith = [&](const char *start) {
        const qsizetype length = qsizetype(std::strlen(start));
        if (line.size() < length)
            return false;
        for (qsizetype i = 0; i < length; ++i) {
            if (charAt(line, i) != start[i])
                return false;
        }
        return true;
    };
    for (const char *start : kStarts) {
        if (startsWith(start))
            return true;
    }
    const auto isDigit = [&](qsizetype at) {
        return at < line.size() && charAt(line, at) >= '0' && charAt(line, at) <= '9';
    };
    // "video:123kB ..." closes the statistics.
    if (startsWith("video:") && isDigit(6))
        return true;
    // "libavcodec     59. 37.100 ...": a library's name, blanks, its version.
    if (!startsWith("lib"))
        return false;
    qsizetype at = 3;
    while (at < line.size() && charAt(line, at) >= 'a' && charAt(line, at) <= 'z')
        ++at;
    if (at == 3)
        return false;
    const qsizetype letters = at;
    while (at < line.size() && (charAt(line, at) == ' ' || charAt(line, at) == '\t'))
        ++at;
    return at > letters && isDigit(at);
}

char16_t utf16At(QStringView line, qsizetype at)
{
    return line.at(at).unicode();
}

char byteAt(QByteArrayView line, qsizetype at)
{
    return line.at(at);
}

} // namespace

bool isEncoderNoise(QStringView line)
{
    return isNoise(line, utf16At);
}

bool isEncoderNoise(QByteArrayView line)
{
    return isNoise(line, byteAt);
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
    result.reserve(qsizetype(m_lines.size()) + 1);
    for (const QByteArray &line : m_lines) {
        if (QString text = QString::fromLocal8Bit(line).trimmed(); !text.isEmpty())
            result.append(text);
    }
    const QString last = QString::fromLocal8Bit(m_partial).trimmed();
    if (!last.isEmpty()) {
        result.append(last);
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
    if (m_sink)
        m_sink(text);
    if (static_cast<int>(m_lines.size()) > m_maxLines)
        m_lines.pop_front();
}

} // namespace brevanta
