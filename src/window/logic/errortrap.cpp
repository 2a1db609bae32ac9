/*
 * Reports a failure from a numbered line or test, at the trap's location and its current line,
 * unless the interceptor takes it.
 */
#include "logic/errortrap.h"

#include "logic/errorreport.h"
#include "util/failure.h"

namespace brevanta::window {

ErrorTrap::ErrorTrap(ErrorReporter &reporter, QString location) : m_reporter(reporter), m_location(std::move(location))
{}

void ErrorTrap::handle(std::exception_ptr failure)
{
    QString description;
    QString details;
    try {
        // Rethrowing sorts the failure by type: a Failure gives its description and details, a
        // standard exception its message, anything else a standard description.
        std::rethrow_exception(failure);
    } catch (const Failure &caught) {
        if (m_interceptor && m_interceptor(caught)) {
            // Later line() calls now return at once and test() answers false.
            m_ended = true;
            return;
        }
        description = caught.description();
        details = caught.details();
    } catch (const std::exception &caught) {
        description = QString::fromLocal8Bit(caught.what());
    } catch (...) {
        description = Failure::standardDescription(-1);
    }
    m_reporter.reportErrorWithDetails(description, m_location, m_line, details);
}

} // namespace brevanta::window
