#include "util/outputtail.h"

#include <QRegularExpression>

namespace brevanta {

bool isEncoderNoise(const QString &line)
{
    static const QRegularExpression noise(QStringLiteral(
        "^(frame=|size=|Press \\[|lib[a-z]+\\s+\\d|ffmpeg version |built with |configuration: |Copyright |video:\\d)"));
    return noise.match(line).hasMatch();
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
    QStringList result(m_lines.begin(), m_lines.end());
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
    const QString text = QString::fromLocal8Bit(line).trimmed();
    if (text.isEmpty())
        return;
    m_lines.push_back(text);
    if (m_sink)
        m_sink(text);
    if (static_cast<int>(m_lines.size()) > m_maxLines)
        m_lines.pop_front();
}

} // namespace brevanta
