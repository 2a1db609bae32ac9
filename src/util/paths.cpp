/*
 * Path helpers that take the separator as an argument, so the Windows rules also run here. Next to
 * them are quiet existence, folder and delete checks, a byte writer, a desktop lookup and an exact
 * text search over a list control's rows. Of these, only WriteBytesToFile and GetDesktopPath throw
 * Failure.
 */
#include "util/paths.h"

#include "platform/files.h"
#include "platform/listcontrol.h"
#include "util/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// One pass over non-overlapping pairs: "a\\\\b" (four) gives "a\\b" (two).
QString collapsePairs(QStringView text, QChar separator)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text[i]);
        // The second separator of a pair is skipped, so three in a row give two: the first pair
        // becomes one and the third stays.
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator)
            ++i;
    }
    return result;
}

} // namespace

QString FolderOfPath(const QString &path, QChar separator)
{
    const qsizetype last = path.lastIndexOf(separator);
    // Example: with "\", "C:\a\b.txt" gives "C:\a\" and "b.txt" gives an empty string.
    return last < 0 ? QString() : path.left(last + 1);
}

QString NameOfPath(const QString &path, QChar separator)
{
    // With no separator, lastIndexOf gives -1 and mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(separator) + 1);
}

QString CollapseBackslashes(const QString &path, QChar separator)
{
    if (separator != QLatin1Char('\\') || !path.startsWith(separator))
        return collapsePairs(path, separator);
    // The whole leading run is skipped and exactly two separators are written in its place; four
    // backslashes before "srv" become two.
    qsizetype firstOther = 1;
    while (firstOther < path.size() && path[firstOther] == separator)
        ++firstOther;
    return QString(2, separator) + collapsePairs(QStringView(path).mid(firstOther), separator);
}

bool PathExists(const QString &path)
{
    // A path whose modification time cannot be read counts as missing.
    return !path.isEmpty() && QFileInfo(path).lastModified().isValid();
}

bool IsFolder(const QString &path)
{
    const int attributes = platform::fileAttributes(path);
    // A negative result means the attributes could not be read, which counts as not a folder.
    return attributes >= 0 && (attributes & platform::AttrDirectory) != 0;
}

void DeleteFileQuietly(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A name without wildcards is removed directly, but a folder of that name is left alone.
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?'))) {
        if (!QFileInfo(path).isDir())
            QFile::remove(path);
        return;
    }
    QDir folder = QFileInfo(path).dir();
    // Without QDir::CaseSensitive the match ignores letter case, as the wildcards do on Windows.
    const QStringList matches = folder.entryList({name}, QDir::Files | QDir::Hidden | QDir::System);
    // The matches are bare names, so each is joined to the folder before it is removed.
    for (const QString &match : matches)
        QFile::remove(folder.filePath(match));
}

void WriteBytesToFile(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    // ReadWrite opens without truncating, which is why a longer existing file keeps its tail.
    if (!file.open(QIODevice::ReadWrite)) {
        // The kind of failure depends on whether the folder that should hold the file exists.
        const bool folderMissing = !QFileInfo(QFileInfo(path).absolutePath()).isDir();
        throw Failure(folderMissing ? Failure::PathNotFound : Failure::PathFileAccess);
    }
    // A short write also throws, even though part of the data may already be in the file.
    if (file.write(bytes) != bytes.size())
        throw Failure(Failure::PathFileAccess);
}

QString GetSpecialFolderPath(int folderId)
{
    // Only id 0, the desktop, is known; any other id gives an empty path.
    if (folderId != 0)
        return {};
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString GetDesktopPath()
{
    const QString desktop = GetSpecialFolderPath(0);
    if (desktop.isEmpty())
        throw Failure(Failure::InvalidArgument);
    return desktop + nativeSeparator();
}

bool ListContainsText(const ListControl &list, const QString &text)
{
    const int count = list.rowCount();
    // Rows are numbered from 1 to rowCount inclusive.
    for (int row = 1; row <= count; ++row) {
        if (list.rowText(row) == text)
            return true;
    }
    return false;
}
