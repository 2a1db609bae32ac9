/*
 * Decides what a drop carries and adds its rows. droppedPaths keeps local files with native
 * separators. AddDroppedItems checks each path when its turn comes, scanning folders as trees and
 * adding openable files one row each.
 */
#include "filelist/drops.h"

#include "platform/files.h"
#include "platform/folderpicker.h"

#include <QDir>

namespace {

const QString kEveryFile = QStringLiteral("*.*");

bool isDroppedFolder(const QString &path, const FolderScanSource &source)
{
    // The source's attributes function is used when set, else the platform's; -1 counts as not a
    // folder.
    const int attributes = source.attributes ? source.attributes(path) : platform::fileAttributes(path);
    return attributes != -1 && (attributes & platform::AttrDirectory) != 0;
}

} // namespace

QStringList droppedPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        // Remote URLs and those that give an empty local path add nothing.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths.append(QDir::toNativeSeparators(path));
    }
    return paths;
}

bool dropOffersFiles(const QList<QUrl> &urls)
{
    return !droppedPaths(urls).isEmpty();
}

void AddDroppedItems(const QStringList &paths, ErrorReporter &reporter,
                     const std::function<void(const QString &row)> &addRow, const FolderScanSource &source)
{
    // Each item is looked at only when its turn comes: scanning an earlier folder lets events
    // run, and a later item may vanish meanwhile.
    for (const QString &path : paths) {
        // The trailing separator is removed before scanning, so the tree scan gets the folder's
        // own path.
        if (isDroppedFolder(path, source))
            AddFolderTreeFiles(withoutTrailingSeparator(path), kEveryFile, reporter, addRow, source);
        else if (IsOpenableFile(path))
            addRow(path);
    }
}
