/*
 * Tidies the folders a picker starts in and hands back. A start folder is kept only if it exists
 * as a folder. A chosen folder gets native separators and loses trailing separators, except at a
 * drive root.
 */
#include "platform/folderpicker.h"

#include "platform/files.h"

#include <QDir>

namespace {

bool isDriveRoot(const QString &path, QChar separator)
{
    // Only with a backslash separator: a letter, a colon and the separator, as in "C:\".
    return separator == u'\\' && path.size() == 3 && path.at(0).isLetter() && path.at(1) == u':'
           && path.at(2) == separator;
}

} // namespace

QString pickerStartFolder(const QString &startFolder)
{
    return !startFolder.isEmpty() && IsFolder(startFolder) ? startFolder : QString();
}

QString pickedFolder(const QString &chosen)
{
    if (chosen.isEmpty() || !IsFolder(chosen))
        return {};
    return withoutTrailingSeparator(QDir::toNativeSeparators(chosen));
}

QString withoutTrailingSeparator(const QString &path, QChar separator)
{
    QString result = path;
    // "D:\work\\" becomes "D:\work"; "C:\" and "/" stay as they are.
    while (result.size() > 1 && result.endsWith(separator) && !isDriveRoot(result, separator))
        result.chop(1);
    return result;
}
