#include "widgets/listcontrol.h"

#include "util/failure.h"
#include "util/numbers.h"

#include <QHeaderView>

namespace brevanta::window {

ListControl::ListControl(QAbstractItemModel &rows, QWidget *parent) : QTreeView(parent), m_rows(rows)
{
    setModel(&m_rows);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // keeps layout linear in the row count
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setTextElideMode(Qt::ElideNone); // long paths run past the column's edge
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // The list has a pointer of its own, the plain arrow unless a row is being moved; the
    // window's pointer, the hourglass included, does not show over it.
    setCursor(Qt::ArrowCursor);
}

void ListControl::setColumnWidthTwips(int column, int twips)
{
    setColumnWidth(column - 1, twipsToPixels(twips));
}

int ListControl::selectedRow() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return 0;
    return current.row() + 1;
}

void ListControl::selectRow(int row)
{
    selectionModel()->setCurrentIndex(indexOfRow(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int ListControl::rowAt(const QPoint &position) const
{
    const QModelIndex hit = indexAt(viewport()->mapFrom(this, position));
    return hit.isValid() ? hit.row() + 1 : 0;
}

void ListControl::scrollToRow(int row)
{
    scrollTo(indexOfRow(row), QAbstractItemView::EnsureVisible);
}

QModelIndex ListControl::indexOfRow(int row) const
{
    if (row < 1 || row > m_rows.rowCount())
        throw Failure(Failure::IndexOutOfBounds);
    return m_rows.index(row - 1, 0);
}

} // namespace brevanta::window
