/*
 * Keeps the file list's texts in one flat list and tells attached views of each change through the
 * model's begin/end and changed signals. Public row numbers start at 1 and pass checkRow first;
 * the view-facing overrides use 0-based indexes, so row n is index n-1.
 */
#include "logic/filelistmodel.h"

#include "util/failure.h"

namespace brevanta::window {

void FileListModel::setColumnHeader(const QString &text)
{
    m_header = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void FileListModel::addRow(const QString &text)
{
    // The new row's 0-based position is the old count: appending to 3 rows inserts at 3.
    const int row = count();
    beginInsertRows({}, row, row);
    m_rows.append(text);
    endInsertRows();
}

QString FileListModel::rowText(int row) const
{
    checkRow(row);
    return m_rows.at(row - 1);
}

void FileListModel::setRowText(int row, const QString &text)
{
    checkRow(row);
    m_rows[row - 1] = text;
    const QModelIndex changed = index(row - 1, 0);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void FileListModel::removeRow(int row)
{
    checkRow(row);
    beginRemoveRows({}, row - 1, row - 1);
    m_rows.removeAt(row - 1);
    endRemoveRows();
}

void FileListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // In a flat list only the invisible root has children.
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    // Indexes that are invalid, out of range or in another column give an empty value instead of
    // throwing.
    if (!index.isValid() || index.column() != 0 || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows.at(index.row());
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return m_header;
    return {};
}

void FileListModel::checkRow(int row) const
{
    if (row < 1 || row > count())
        throw Failure(Failure::IndexOutOfBounds);
}

} // namespace brevanta::window
