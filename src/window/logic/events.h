#pragma once

#include <QElapsedTimer>

#include <chrono>

namespace brevanta::window {

// Lets queued window events (clicks, painting) run, for work that asks at every small step (a
// folder walk asks for every folder): events run at the first ask and then once an interval has
// passed, far more often than a person can see, and the steps between pay no event pass of their
// own. Handlers may therefore run in the middle of that work.
class PacedEvents final
{
public:
    explicit PacedEvents(std::chrono::milliseconds interval = std::chrono::milliseconds(10)) : m_interval(interval) {}

    void operator()();

private:
    const std::chrono::milliseconds m_interval;
    QElapsedTimer m_sinceLast;
};

} // namespace brevanta::window
