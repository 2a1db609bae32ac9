#pragma once

#include <QString>

namespace brevanta::window {

// Where the error report asks users to send their screenshots.
inline const QString kSupportAddress = QStringLiteral("support@brevanta.example");

// Where the report says a failure happened: the form and the handler under their published
// names ("in Ostrelle2021/08/31.MainWindow.onStartClicked "), whatever the code calls them now.
QString reportLocation(const QString &form, const QString &handler);

// The report's text: the description, the procedure and line reached, and the request to
// e-mail a screenshot.
QString errorReportText(const QString &description, const QString &location, int line);

// Where a trapped procedure sends its failures. The window shows the report box (every
// Dialogs is a reporter); a program without a window writes to standard error.
class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    virtual void reportError(const QString &description, const QString &location, int line) = 0;
    // With details the box can show apart; a reporter without such a place drops them.
    virtual void reportErrorWithDetails(const QString &description, const QString &location, int line,
                                        const QString &details)
    {
        Q_UNUSED(details);
        reportError(description, location, line);
    }
};

} // namespace brevanta::window
