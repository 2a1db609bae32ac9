#pragma once

#include <QByteArray>
#include <QStringList>

#include <deque>
#include <functional>

namespace brevanta {

// Keeps the last lines a child printed. "\r" ends a line as well as "\n", because the encoder
// rewrites its status line with "\r"; blank lines are dropped. Each finished line is also handed
// to the line sink, when there is one, as it comes. Lines are kept as bytes and become text only
// when asked for: most outputs are never read.
class OutputTail final
{
public:
    explicit OutputTail(int maxLines = 12) : m_maxLines(maxLines) {}

    void setLineSink(std::function<void(QByteArrayView)> sink) { m_sink = std::move(sink); }

    void append(const QByteArray &chunk);
    void finish();             // the output has ended: an unfinished last line counts as finished
    QStringList lines() const; // includes an unfinished last line

private:
    void push(const QByteArray &line);

    int m_maxLines;
    QByteArray m_partial;
    std::deque<QByteArray> m_lines; // trimmed, none blank
    std::function<void(QByteArrayView)> m_sink;
};

// True for an encoder line that says nothing about a failure: its banner and build settings,
// its status lines and its closing statistics.
bool isEncoderNoise(QStringView line);
bool isEncoderNoise(QByteArrayView line); // the same, of its bytes
// The lines without those.
QStringList withoutEncoderNoise(const QStringList &lines);

} // namespace brevanta
