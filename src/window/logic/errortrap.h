#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace brevanta {
class Failure;
} // namespace brevanta

namespace brevanta::window {

class ErrorReporter;

// The error trap of a procedure whose steps are numbered lines. A failing line shows the error
// report (location text and line number) and the procedure goes on with the next line; a
// condition whose test fails counts as passed, so the lines it guards still run.
//
//     ErrorTrap trap(reporter, kLocation);
//     trap.line(104, [&] { ... });
//     if (trap.test(106, [&] { return ...; })) ...
class ErrorTrap final
{
public:
    // Sees a failure before the report; returning true ends the procedure: later lines do not
    // run and tests answer false.
    using Interceptor = std::function<bool(const Failure &)>;

    ErrorTrap(ErrorReporter &reporter, QString location);

    void setInterceptor(Interceptor interceptor) { m_interceptor = std::move(interceptor); }

    template<class Step>
    void line(int number, Step &&step)
    {
        if (m_ended)
            return;
        m_line = number;
        try {
            std::forward<Step>(step)();
        } catch (...) {
            handle(std::current_exception());
        }
    }

    template<class Condition>
    bool test(int number, Condition &&condition)
    {
        if (m_ended)
            return false;
        m_line = number;
        try {
            return std::forward<Condition>(condition)();
        } catch (...) {
            handle(std::current_exception());
            return !m_ended;
        }
    }

    int currentLine() const { return m_line; }
    bool ended() const { return m_ended; }

private:
    void handle(std::exception_ptr failure);

    ErrorReporter &m_reporter;
    QString m_location;
    Interceptor m_interceptor;
    int m_line = 0;
    bool m_ended = false;
};

} // namespace brevanta::window
