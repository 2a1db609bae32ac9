#include "logic/drops.h"

#include "platform/files.h"
#include "util/paths.h"
#include "util/systemname.h"

#include <QDir>

namespace brevanta::window {

namespace {

const QString kEveryFile = QStringLiteral("*.*");

bool isDroppedFolder(const QString &path, const FolderScanSource &source)
{
    const int attributes = source.attributes ? source.attributes(path) : fileAttributes(path);
    return attributes != -1 && (attributes & AttrDirectory) != 0;
}

} // namespace

QList<DroppedItem> droppedItems(const QList<QUrl> &urls)
{
    QList<DroppedItem> items;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        // toLocalFile() turns a byte that is not UTF-8 into U+FFFD; the link's own bytes tell.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        items.append({QDir::toNativeSeparators(path), SystemName::fromBytes(bytes).refusal()});
    }
    return items;
}

bool dropOffersFiles(const QList<QUrl> &urls)
{
    return !droppedItems(urls).isEmpty();
}

void addDroppedItems(const QStringList &paths, ErrorReporter &reporter,
                     const std::function<void(const QString &row)> &addRow, const FolderScanSource &source)
{
    // Each item is looked at only when its turn comes: scanning an earlier folder lets events
    // run, and a later item may vanish meanwhile.
    for (const QString &path : paths) {
        if (source.ending && source.ending())
            return;
        if (isDroppedFolder(path, source))
            addFolderTreeFiles(withoutTrailingSeparator(path), kEveryFile, reporter, addRow, source);
        else
            addRow(path);
    }
}

} // namespace brevanta::window
