#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace brevanta::window {

class ProgressDisplay;

// The bar value for a wait of the given number of passes, or nothing when this pass does not
// move the bar. The bar first moves at pass 50 and then every 150 passes, by a step of a tenth
// of one row's share, never past the row's share less one step (the limit).
std::optional<double> creepValue(int passes, int startValue, int totalRows);

// Keeps the bar alive while an encode runs, from a timer: after 50 passes its text gains a
// counter and its value creeps. The passes before the first that shows are waited out as one,
// so a short encode never wakes the window for them.
class WaitingBar final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaitingBar)

public:
    explicit WaitingBar(ProgressDisplay &bar, std::chrono::milliseconds passInterval = std::chrono::milliseconds(100),
                        QObject *parent = nullptr);

    // The wait begins with the bar showing barText at startValue, for one of totalRows rows.
    void start(const QString &barText, int startValue, int totalRows);
    // The wait is over: the bar's text is what it was (the idle text when it was empty).
    void stop();

private:
    void pass();

    ProgressDisplay &m_bar;
    const std::chrono::milliseconds m_passInterval;
    QTimer m_timer;
    QString m_barText;
    int m_startValue = 0;
    int m_totalRows = 0;
    int m_passes = 0;
    bool m_waiting = false;
};

} // namespace brevanta::window
