/*
 * Joins the report text and shows it through the given Dialogs as one message box.
 */
#include "app/errorreport.h"

#include "platform/dialogs.h"

QString errorReportText(const QString &description, const QString &location, int line)
{
    // No space is put between location and "at line", so any gap must come with the location.
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line)
           + QStringLiteral("\r\rPlease email screenshot of this message to ") + kSupportAddress;
}

void ShowErrorReport(Dialogs &dialogs, const QString &description, const QString &location, int line)
{
    dialogs.showMessage({errorReportText(description, location, line), QStringLiteral("Application Error"),
                         MessageButtons::Ok, MessageIcon::Exclamation});
}
