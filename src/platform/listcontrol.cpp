/*
 * Shows a flat list of texts in a tree view with no tree. ListControl numbers rows from 1; each
 * row-taking call first passes checkRow and then uses row minus 1 on ListRowsModel. The model
 * keeps the headers, whose count sets the columns, and one text per row, shown in column 0. Every
 * change goes through the model's insert, remove, change or reset notices, so the view and its
 * selection follow.
 */
#include "platform/listcontrol.h"

#include "util/failure.h"
#include "util/numbers.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStringList>

// The rows behind ListView1: one text per row, kept in a flat list so that appending and
// reading stay cheap at a hundred thousand rows.
class ListRowsModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListRowsModel)

public:
    explicit ListRowsModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void addHeader(const QString &text);
    void appendRow(const QString &text);
    const QString &text(int index) const { return m_rows.at(index); }
    void setText(int index, const QString &text);
    void removeAt(int index);
    void clear();

private:
    QStringList m_headers;
    QStringList m_rows;
};

int ListRowsModel::rowCount(const QModelIndex &parent) const
{
    // Any valid parent has no children, so the view shows a plain list.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ListRowsModel::columnCount(const QModelIndex &parent) const
{
    // Until a header is added there are no columns and no cells are shown.
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant ListRowsModel::data(const QModelIndex &index, int role) const
{
    // Only the first column has text; cells under later headers stay blank.
    if (!index.isValid() || index.column() != 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows.at(index.row());
    return {};
}

QVariant ListRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the top header has captions; sections outside the added headers get none.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_headers.size())
        return m_headers.at(section);
    return {};
}

void ListRowsModel::addHeader(const QString &text)
{
    const int column = static_cast<int>(m_headers.size());
    // The begin and end notices around the append let the view add the column and keep its layout.
    beginInsertColumns({}, column, column);
    m_headers.append(text);
    endInsertColumns();
}

void ListRowsModel::appendRow(const QString &text)
{
    const int row = static_cast<int>(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(text);
    endInsertRows();
}

void ListRowsModel::setText(int index, const QString &text)
{
    // The index must already be valid; ListControl checks it. Only that one cell is redrawn.
    m_rows[index] = text;
    const QModelIndex changed = this->index(index, 0);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void ListRowsModel::removeAt(int index)
{
    // Rows below move up by one, so their 1-based numbers drop by one.
    beginRemoveRows({}, index, index);
    m_rows.removeAt(index);
    endRemoveRows();
}

void ListRowsModel::clear()
{
    // A reset rather than row removals; the headers stay and the view drops its selection.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// The model has the view as parent, so it is deleted with the view.
ListControl::ListControl(QWidget *parent) : QTreeView(parent), m_rows(new ListRowsModel(this))
{
    setModel(m_rows);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // keeps layout linear in the row count
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setTextElideMode(Qt::ElideNone); // long paths run past the column's edge
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The last column is not stretched, so widths set in twips stay as given.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

void ListControl::addColumnHeader(const QString &text)
{
    m_rows->addHeader(text);
}

void ListControl::setColumnWidthTwips(int column, int twips)
{
    // Columns are counted from 1 here, so column 1 is the view's column 0.
    setColumnWidth(column - 1, twipsToPixels(twips));
}

void ListControl::addRow(const QString &text)
{
    m_rows->appendRow(text);
}

int ListControl::rowCount() const
{
    return m_rows->rowCount();
}

QString ListControl::rowText(int row) const
{
    checkRow(row);
    // Row 1 is model row 0.
    return m_rows->text(row - 1);
}

void ListControl::setRowText(int row, const QString &text)
{
    checkRow(row);
    m_rows->setText(row - 1, text);
}

void ListControl::removeRow(int row)
{
    checkRow(row);
    m_rows->removeAt(row - 1);
}

void ListControl::clear()
{
    m_rows->clear();
}

int ListControl::selectedRow() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    // A current row that is not selected counts as no selection.
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return 0;
    return current.row() + 1;
}

void ListControl::selectRow(int row)
{
    checkRow(row);
    // Replaces any earlier selection with the whole row and makes it current.
    selectionModel()->setCurrentIndex(m_rows->index(row - 1, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int ListControl::rowAt(const QPoint &position) const
{
    // indexAt works in viewport coordinates, which start below the header, so the point is mapped
    // first.
    const QModelIndex hit = indexAt(viewport()->mapFrom(this, position));
    return hit.isValid() ? hit.row() + 1 : 0;
}

void ListControl::scrollToRow(int row)
{
    checkRow(row);
    // Scrolls only when the row is not already fully in view.
    scrollTo(m_rows->index(row - 1, 0), QAbstractItemView::EnsureVisible);
}

void ListControl::checkRow(int row) const
{
    // With 5 rows, 1 to 5 pass while 0 and 6 throw; an empty list rejects every row.
    if (row < 1 || row > m_rows->rowCount())
        throw Failure(Failure::IndexOutOfBounds);
}

#include "listcontrol.moc"
