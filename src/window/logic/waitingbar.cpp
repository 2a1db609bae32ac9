/*
 * Keeps a progress bar moving from a timer while a long task waits. start arms the timer once for
 * the whole first stretch of passes. Each timeout then counts a pass, rewrites the bar's text and
 * sometimes nudges its value through creepValue. stop halts the timer and restores the text.
 */
#include "logic/waitingbar.h"

#include "logic/progressdisplay.h"
#include "util/numbers.h"

namespace brevanta::window {

namespace {

constexpr int kFirstWaitingPass = 50;
constexpr int kPassesPerCreep = 150;

} // namespace

// With 5 rows the share is 20 and the step 2; from startValue 0 the limit is 18. Pass 50 gives 0,
// pass 200 gives 2, and pass 1400 reaches 18, where it stays.
std::optional<double> creepValue(int passes, int startValue, int totalRows)
{
    if (passes < kFirstWaitingPass || (passes - kFirstWaitingPass) % kPassesPerCreep != 0 || totalRows < 1)
        return std::nullopt;
    const double share = 100.0 / totalRows;
    const double step = roundHalfEven(share / 10.0);
    const double limit = roundHalfEven(share + startValue - step);
    const double value = double(passes - kFirstWaitingPass) / kPassesPerCreep * step + startValue;
    return value >= limit ? limit : value;
}

WaitingBar::WaitingBar(ProgressDisplay &bar, std::chrono::milliseconds passInterval, QObject *parent)
    : QObject(parent), m_bar(bar), m_passInterval(passInterval)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WaitingBar::pass);
}

void WaitingBar::start(const QString &barText, int startValue, int totalRows)
{
    m_barText = barText;
    m_startValue = startValue;
    m_totalRows = totalRows;
    m_passes = 0;
    m_waiting = true;
    m_timer.start(m_passInterval * kFirstWaitingPass);
}

void WaitingBar::stop()
{
    if (!std::exchange(m_waiting, false))
        return;
    m_timer.stop();
    m_bar.setText(m_barText.isEmpty() ? kIdleProgressText : m_barText);
}

void WaitingBar::pass()
{
    // The first timeout stands for all 50 passes waited out at once; later ones come every pass
    // interval.
    if (m_passes == 0) {
        m_passes = kFirstWaitingPass;
        m_timer.setInterval(m_passInterval);
    } else {
        ++m_passes;
    }
    m_bar.setText(waitingText(m_barText, m_passes - kFirstWaitingPass));
    if (const std::optional<double> value = creepValue(m_passes, m_startValue, m_totalRows))
        m_bar.setProgress(*value);
}

} // namespace brevanta::window
