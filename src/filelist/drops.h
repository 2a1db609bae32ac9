#pragma once

#include "filelist/folderscan.h"
#include "util/paths.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class ErrorReporter;

// What a drop on the file list carries, decided without the widget: only local files and
// folders count, as the file-list format holds nothing else.

// The local paths of the dropped items in the order the drag lists them, with native
// separators; links to anything but a local file are left out.
QStringList droppedPaths(const QList<QUrl> &urls);

// True when the drag carries at least one local file or folder; the list refuses any other.
bool dropOffersFiles(const QList<QUrl> &urls);

// Adds the rows of a drop, item by item in the dropped order: a folder adds every file of its
// tree ("*.*"), scanned on its own, where it stood among the items; any other item that can be
// opened for reading becomes one row exactly as delivered. An item that has vanished, cannot be
// read or is no regular file (a pipe, a device) adds nothing and raises no message.
void AddDroppedItems(const QStringList &paths, ErrorReporter &reporter,
                     const std::function<void(const QString &row)> &addRow, const FolderScanSource &source = {});
