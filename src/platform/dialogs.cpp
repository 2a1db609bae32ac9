/*
 * Error reports are worded by errorReportText and shown as an Ok message box with an exclamation
 * icon. fileOpenResult packs chosen files into the layout of a file-open buffer.
 */
#include "platform/dialogs.h"

#include "util/failure.h"
#include "util/paths.h"

void Dialogs::reportError(const QString &description, const QString &location, int line)
{
    // Empty details: the message box shows no expandable text.
    reportErrorWithDetails(description, location, line, {});
}

void Dialogs::reportErrorWithDetails(const QString &description, const QString &location, int line,
                                     const QString &details)
{
    showMessage({errorReportText(description, location, line), QStringLiteral("Application Error"),
                 MessageButtons::Ok, MessageIcon::Exclamation, details});
}

// One path is returned as it is. Several become the folder followed by each name after a NUL,
// ending with two terminators. For "C:\a\x.txt" and "C:\a\y.txt" the result is "C:\a", NUL,
// "x.txt", NUL, "y.txt": 16 characters plus 2, so it needs bufferSize of at least 18.
QString fileOpenResult(const QStringList &paths, int bufferSize, QChar separator)
{
    // No paths gives an empty result, whatever the buffer size.
    if (paths.isEmpty())
        return {};
    QString result;
    int terminators = 1;
    if (paths.size() == 1) {
        result = paths.first();
    } else {
        QString folder = FolderOfPath(paths.first(), separator);
        // The folder comes without its trailing separator, except for a root such as "C:\".
        if (folder.size() > 1 && !folder.endsWith(QStringLiteral(":") + separator))
            folder.chop(1);
        result = folder;
        for (const QString &path : paths)
            result += QChar(0) + NameOfPath(path, separator);
        terminators = 2;
    }
    // Sizes count characters. A single 10-character path fits a buffer of 11 but throws at 10.
    if (result.size() + terminators > bufferSize)
        throw Failure(Failure::FileNameBufferTooSmall);
    return result;
}
