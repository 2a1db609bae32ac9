/*
 * Turns an exception caught in a trapped step into the error report, naming the trap's location
 * and stored line.
 */
#include "app/errortrap.h"

#include "app/errorreport.h"
#include "util/failure.h"

ErrorTrap::ErrorTrap(Dialogs &dialogs, QString location) : m_dialogs(dialogs), m_location(std::move(location)) {}

void ErrorTrap::handle(std::exception_ptr failure)
{
    QString description;
    try {
        std::rethrow_exception(failure);
    } catch (const Failure &caught) {
        // An interceptor that accepts a Failure marks the trap ended, and no report is shown.
        if (m_interceptor && m_interceptor(caught)) {
            m_ended = true;
            return;
        }
        description = caught.description();
    } catch (const std::exception &caught) {
        description = QString::fromLocal8Bit(caught.what());
    } catch (...) {
        description = Failure::standardDescription(-1);
    }
    ShowErrorReport(m_dialogs, description, m_location, m_line);
}
