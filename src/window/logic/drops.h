#pragma once

#include "logic/folderscan.h"
#include "util/paths.h"
#include "util/refusal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace brevanta::window {

class ErrorReporter;

// What a drop on the file list carries, decided without the widget: only local files and
// folders count, as the file-list format holds nothing else.

// One dropped item: its local path with native separators, and, for a name that is not valid
// UTF-8, why it cannot be added (its text would name another file, or none).
struct DroppedItem
{
    QString path;    // as the toolkit gives it, lossy for a name that is not exact
    Refusal refusal; // none when the path names the item exactly

    bool operator==(const DroppedItem &) const = default;
};

// The dropped local items in the order the drag lists them; links to anything but a local
// file are left out. A name is judged by the bytes the link carries, not by its decoded text.
QList<DroppedItem> droppedItems(const QList<QUrl> &urls);

// True when the drag carries at least one local file or folder; the list refuses any other.
bool dropOffersFiles(const QList<QUrl> &urls);

// Adds the rows of a drop, item by item in the dropped order: a folder adds every file of its
// tree ("*.*"), scanned on its own, where it stood among the items; any other item becomes one
// row exactly as delivered, with no test of extension, existence or attributes: the run says
// why it cannot convert a file. Once source.ending answers true no further item is looked at.
void addDroppedItems(const QStringList &paths, ErrorReporter &reporter,
                     const std::function<void(const QString &row)> &addRow, const FolderScanSource &source = {});

} // namespace brevanta::window
