#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;
class QTimer;

namespace brevanta {

// The requests from outside to stop a program without a window: SIGINT (Ctrl-C), SIGTERM and
// SIGHUP on POSIX, the console's Ctrl-C, Ctrl-Break and close events on Windows. They are
// caught while the object lives and told through the event loop, so the program can end its
// children and remove their unfinished files before it exits. One object at a time.
class StopSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StopSignals)

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override; // the default handling comes back

    // True from the moment a request arrived, even before the event loop has told it: a child
    // that ended because the same Ctrl-C reached it is then no failure of its own.
    static bool pending();

signals:
    // The exit status the request asks for: 128 plus the signal number (130 for SIGINT, 143
    // for SIGTERM). Emitted once.
    void stopRequested(int exitStatus);

private:
    void deliver();

    bool m_delivered = false;
#ifdef Q_OS_WIN
    QTimer *m_poll = nullptr;
#else
    QSocketNotifier *m_notifier = nullptr;
#endif
};

} // namespace brevanta
