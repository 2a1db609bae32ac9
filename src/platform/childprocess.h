#pragma once

#include "util/outputtail.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

// A program and its arguments. A child is always started from these, never through a shell.
struct ChildCommand
{
    QString program;
    QStringList arguments;
};

// One child process with its window style, its output tail and its end.
class ChildProcess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChildProcess)

public:
    explicit ChildProcess(QObject *parent = nullptr);
    ~ChildProcess() override;

    // Starts the child with the window style (0 hidden ... 6 minimised without focus; only
    // Windows shows windows). On failure returns false and startError() tells why.
    bool start(const ChildCommand &command, int windowStyle);

    // The classic run-time error number of a failed start (53 when the program is missing).
    int startError() const { return m_startError; }

    bool isRunning() const;
    // The exit status once ended; a child that crashed or was killed never gives 0.
    int exitStatus() const;
    // Ends a child that is still running and waits for it.
    void kill();

    QStringList outputTail() const { return m_tail.lines(); }

signals:
    void finished();

private:
    QProcess m_process;
    OutputTail m_tail;
    int m_startError = 0;
};
