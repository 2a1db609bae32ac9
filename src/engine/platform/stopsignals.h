#pragma once

#include <QObject>

#include <memory>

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

    // What the system's handler calls at a request: the first request's exit status is kept, and
    // pending() is true from then on. Safe in a signal handler; the event loop tells it later.
    static void request(int exitStatus);

signals:
    // The exit status the request asks for: 128 plus the signal number (130 for SIGINT, 143
    // for SIGTERM). Emitted once.
    void stopRequested(int exitStatus);

private:
    // Each system's part, in stopsignals_linux.cpp and stopsignals_win.cpp: from the
    // constructor, the requests are caught; from the destructor, the default handling is back.
    void catchRequests();
    void releaseRequests();
    void deliver();

    bool m_delivered = false;
    // What wakes the event loop at a request: on Linux a notifier on the signal handler's
    // socket, on Windows a timer that looks for one.
    QObject *m_waker = nullptr;
};

} // namespace brevanta
