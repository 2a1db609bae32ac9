/*
 * Helpers over the file list model: they set the header text and pass rows through, numbered from
 * 1.
 */
#include "logic/filelist.h"

#include "logic/filelistmodel.h"

namespace brevanta::window {

namespace {

const QString kColumnHeader = QStringLiteral("AVI File(s)");

} // namespace

void setUpFileList(FileListModel &list)
{
    list.setColumnHeader(kColumnHeader);
}

void addFileRow(FileListModel &list, const QString &text)
{
    list.addRow(text);
}

int fileRowCount(const FileListModel &list)
{
    return list.count();
}

QString fileRowText(const FileListModel &list, int row)
{
    return list.rowText(row);
}

bool listContainsText(const FileListModel &list, const QString &text)
{
    // Scans every row in turn, so the cost grows with the list; the first exact match stops it.
    const int count = list.count();
    for (int row = 1; row <= count; ++row) {
        if (list.rowText(row) == text)
            return true;
    }
    return false;
}

} // namespace brevanta::window
