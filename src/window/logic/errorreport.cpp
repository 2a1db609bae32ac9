/*
 * Builds the error report's text: the location names the form and handler, and the full text joins
 * the description, location, line number and a request.
 */
#include "logic/errorreport.h"

namespace brevanta::window {

QString reportLocation(const QString &form, const QString &handler)
{
    return QStringLiteral("in Ostrelle2021/08/31.") + form + QLatin1Char('.') + handler + QLatin1Char(' ');
}

QString errorReportText(const QString &description, const QString &location, int line)
{
    // The location ends in a space, so "at line" follows it directly; "\r\r" opens a new
    // paragraph.
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line)
           + QStringLiteral("\r\rPlease email screenshot of this message to ") + kSupportAddress;
}

} // namespace brevanta::window
