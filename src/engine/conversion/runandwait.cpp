#include "conversion/runandwait.h"

#include "conversion/encodejob.h"
#include "platform/progressdisplay.h"
#include "util/numbers.h"

#include <QEventLoop>
#include <QTimer>

namespace brevanta {

namespace {

constexpr int kFirstWaitingPass = 50;
constexpr int kPassesPerCreep = 150;

} // namespace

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

namespace {

// Waits in an event loop: window events run as they come, and the loop ends the moment the
// job does, with no polling tail. With a bar, after 50 passes the bar's text gains a counter
// and its value creeps.
template<class Job>
void waitForEnd(Job &job, ProgressDisplay *bar, const QString &barText, int startValue, int totalRows,
                std::chrono::milliseconds passInterval)
{
    QEventLoop loop;
    QObject::connect(&job, &Job::finished, &loop, &QEventLoop::quit);
    // The passes before the first one that shows do nothing: they are waited out as one, so
    // a short encode never wakes the window for them.
    QTimer pass;
    pass.setTimerType(Qt::PreciseTimer);
    pass.setInterval(passInterval * kFirstWaitingPass);
    int passes = 0;
    if (bar) {
        QObject::connect(&pass, &QTimer::timeout, &loop, [&] {
            if (passes == 0) {
                passes = kFirstWaitingPass;
                pass.setInterval(passInterval);
            } else {
                ++passes;
            }
            bar->setText(waitingText(barText, passes - kFirstWaitingPass));
            if (const auto value = creepValue(passes, startValue, totalRows))
                bar->setProgress(*value);
        });
        pass.start();
    }
    if (job.isRunning())
        loop.exec();
    pass.stop();
    // The loop also ends when the application quits; the child must not outlive the window.
    job.cancel();
}

void restoreBarText(ProgressDisplay *bar, const QString &barText)
{
    if (bar)
        bar->setText(barText.isEmpty() ? kIdleProgressText : barText);
}

} // namespace

int runAndWait(const ChildCommand &command, ProgressDisplay *bar, const QString &barText, int startValue, int totalRows,
               const RunOptions &options)
{
    ChildJob child;
    if (options.onLine)
        QObject::connect(&child, &ChildJob::lineRead, &child, options.onLine);
    const bool started = child.start(command);
    if (options.end)
        *options.end = child.end();
    if (!started)
        return child.startError() + kStartErrorBase;
    if (options.onRunning)
        options.onRunning(&child);

    waitForEnd(child, bar, barText, startValue, totalRows, options.passInterval);
    if (options.onRunning)
        options.onRunning(nullptr);
    if (options.end)
        *options.end = child.end();

    restoreBarText(bar, barText);
    if (options.outputTail)
        *options.outputTail = child.outputTail();
    return child.exitStatus();
}

int runAndWait(EncodeJob &job, ProgressDisplay *bar, const QString &barText, int startValue, int totalRows,
               std::chrono::milliseconds passInterval)
{
    if (!job.begin())
        return job.child().startError() + kStartErrorBase;
    waitForEnd(job, bar, barText, startValue, totalRows, passInterval);
    restoreBarText(bar, barText);
    return job.child().exitStatus();
}

} // namespace brevanta
