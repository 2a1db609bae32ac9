/*
 * Thin wrappers over ListControl: one column of fixed width in twips, rows set and read as plain
 * text.
 */
#include "filelist/filelist.h"

#include "platform/listcontrol.h"

namespace {

const QString kColumnHeader = QStringLiteral("AVI File(s)");
constexpr int kColumnWidthTwips = 7000;

} // namespace

void SetUpFileList(ListControl &list)
{
    list.addColumnHeader(kColumnHeader);
    // The column is numbered 1, as rows are.
    list.setColumnWidthTwips(1, kColumnWidthTwips);
}

void AddFileRow(ListControl &list, const QString &text)
{
    list.addRow(text);
}

int FileRowCount(const ListControl &list)
{
    return list.rowCount();
}

QString FileRowText(const ListControl &list, int row)
{
    return list.rowText(row);
}
