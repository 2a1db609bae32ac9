#pragma once

#include "platform/childjob.h"
#include "platform/progressdisplay.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace brevanta {

class EncodeJob;

// Added to a start error's number to form runAndWait's result (53, program not found, gives
// -2147221451).
inline constexpr int kStartErrorBase = -2147221504;

// The bar value for a wait of the given number of passes, or nothing when this pass does not
// move the bar. The bar first moves at pass 50 and then every 150 passes, by a step of a tenth
// of one row's share, never past the row's share less one step (the limit).
std::optional<double> creepValue(int passes, int startValue, int totalRows);

struct RunOptions
{
    RunOptions(QStringList *outputTail = nullptr,
               std::chrono::milliseconds passInterval = std::chrono::milliseconds(100))
        : outputTail(outputTail), passInterval(passInterval)
    {}

    QStringList *outputTail; // receives the child's last lines of output
    std::chrono::milliseconds passInterval;
    std::function<void(const QString &)> onLine; // each line of the child's output as it comes
    std::function<void(ChildJob *)> onRunning;   // the child while it runs, then nullptr
    ChildEnd *end = nullptr;                     // receives how the child ended
};

// Starts the command as a child and returns when it has ended, keeping the window responsive
// meanwhile. With a bar, after 50 passes the bar's text gains a counter and its value creeps;
// at the end the bar text is restored. Returns the exit status, or the start error's number
// plus kStartErrorBase when the child cannot be started.
int runAndWait(const ChildCommand &command, ProgressDisplay *bar = nullptr, const QString &barText = {},
               int startValue = 0, int totalRows = 0, const RunOptions &options = {});

// The same wait for a prepared encode job (EncodeJob::prepare): begins its encoder and returns
// once the job has ended, with the same number as above.
int runAndWait(EncodeJob &job, ProgressDisplay *bar, const QString &barText, int startValue, int totalRows,
               std::chrono::milliseconds passInterval = std::chrono::milliseconds(100));

} // namespace brevanta
