#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Tells the program, from its event loop, that it is asked to end: SIGTERM, SIGINT or SIGHUP
// on POSIX. The program then ends as a close does, so its children and unfinished files go
// with it. (On Windows a window program is asked by a close message instead.)
class TerminationWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationWatch)

public:
    explicit TerminationWatch(QObject *parent = nullptr);
    ~TerminationWatch() override;

signals:
    void requested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform
