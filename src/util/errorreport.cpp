/*
 * Builds the error message: the description, where it happened with its line number, and a request
 * to email a screenshot to kSupportAddress.
 */
#include "util/errorreport.h"

QString errorReportText(const QString &description, const QString &location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line)
           + QStringLiteral("\r\rPlease email screenshot of this message to ") + kSupportAddress;
}
