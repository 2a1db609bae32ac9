#pragma once

#include <QByteArray>
#include <QStringList>

#include <deque>

// Keeps the last lines a child printed. "\r" ends a line as well as "\n", because the encoder
// rewrites its status line with "\r"; blank lines are dropped.
class OutputTail final
{
public:
    explicit OutputTail(int maxLines = 12) : m_maxLines(maxLines) {}

    void append(const QByteArray &chunk);
    QStringList lines() const; // includes an unfinished last line

private:
    void push(const QByteArray &line);

    int m_maxLines;
    QByteArray m_partial;
    std::deque<QString> m_lines;
};
