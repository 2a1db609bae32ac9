/*
 * Builds the modal error box: the shared report text, titled "Application Error", with an
 * exclamation icon, OK only, and optional details.
 */
#include "logic/dialogs.h"

namespace brevanta::window {

void Dialogs::reportError(const QString &description, const QString &location, int line)
{
    // With no details, the box offers nothing more to open.
    reportErrorWithDetails(description, location, line, {});
}

void Dialogs::reportErrorWithDetails(const QString &description, const QString &location, int line,
                                     const QString &details)
{
    showMessage({errorReportText(description, location, line), QStringLiteral("Application Error"), MessageButtons::Ok,
                 MessageIcon::Exclamation, details});
}

} // namespace brevanta::window
