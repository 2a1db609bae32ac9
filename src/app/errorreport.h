#pragma once

#include <QString>

class Dialogs;

// Where the error report asks users to send their screenshots.
inline const QString kSupportAddress = QStringLiteral("support@brevanta.example");

// The report's text: the description, the procedure and line reached, and the request to
// e-mail a screenshot.
QString errorReportText(const QString &description, const QString &location, int line);

// Shows the report box ("Application Error", exclamation icon, OK) and returns when it closes.
void ShowErrorReport(Dialogs &dialogs, const QString &description, const QString &location, int line);
