#pragma once

#include <QTreeView>

class QAbstractItemModel;

namespace brevanta::window {

// The report-view list that shows a list model's rows, one text per row: the view's own facts (column widths,
// selection, hit test, scrolling) and its own pointer, the plain arrow to begin with. Rows are numbered from 1 in
// display order, as every caller counts them; a number out of range throws Failure (index out of bounds).
class ListControl final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListControl)

public:
    explicit ListControl(QAbstractItemModel &rows, QWidget *parent = nullptr);

    void setColumnWidthTwips(int column, int twips);

    int selectedRow() const; // 0 when none is selected
    void selectRow(int row);
    int rowAt(const QPoint &position) const; // hit test in the list's own coordinates; 0 for none
    void scrollToRow(int row);

private:
    QModelIndex indexOfRow(int row) const;

    QAbstractItemModel &m_rows;
};

} // namespace brevanta::window
