/*
 * Carries out the user's direct edits of the file list on FileListModel. pickUp keeps the picked
 * row as a persistent index, and each reorderStep swaps texts with the row under the pointer and
 * moves that index along. rowToScrollTo picks a neighbour to bring into view from the pointer's
 * height, and clearListWithTrap removes every row under an error trap.
 */
#include "logic/listediting.h"

#include "logic/errorreport.h"
#include "logic/errortrap.h"
#include "logic/filelistmodel.h"

namespace brevanta::window {

namespace {

const QString kClearListLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("PushButton5_Click"));

} // namespace

ListEditing::ListEditing(FileListModel &rows) : m_rows(rows) {}

void ListEditing::pickUp(int selectedRow)
{
    // Rows here count from 1 and the model from 0, so selected row 3 becomes index(2, 0); any
    // number outside 1..count leaves no dragged row.
    m_dragged = selectedRow >= 1 && selectedRow <= m_rows.count()
                    ? QPersistentModelIndex(m_rows.index(selectedRow - 1, 0))
                    : QPersistentModelIndex();
}

int ListEditing::draggedRow() const
{
    return m_dragged.isValid() ? m_dragged.row() + 1 : 0;
}

std::optional<int> ListEditing::reorderStep(int rowUnderPointer)
{
    const int dragged = draggedRow();
    if (rowUnderPointer < 1 || rowUnderPointer > m_rows.count() || dragged == 0)
        return std::nullopt;
    const QString draggedText = m_rows.rowText(dragged);
    const QString underText = m_rows.rowText(rowUnderPointer);
    // Equal texts would swap to the same list, so no step is reported and the dragged index stays.
    if (draggedText == underText)
        return std::nullopt;
    m_rows.setRowText(dragged, underText);
    m_rows.setRowText(rowUnderPointer, draggedText);
    // The dragged text now sits under the pointer. Dragging row 2 over row 4 moves the index to
    // model row 3, so draggedRow() gives 4.
    m_dragged = QPersistentModelIndex(m_rows.index(rowUnderPointer - 1, 0));
    return rowUnderPointer;
}

bool ListEditing::removeSelectedRow(int selectedRow, bool busy)
{
    if (busy || m_rows.count() == 0 || selectedRow < 1 || selectedRow > m_rows.count())
        return false;
    m_rows.removeRow(selectedRow);
    return true;
}

int rowToScrollTo(int row, int rowCount, int screenY)
{
    // Row 1 at y 300 gives 0, as there is no row above; from y 305 to 364 nothing scrolls.
    if (screenY < kScrollUpBelowY)
        return row > 1 ? row - 1 : 0;
    if (screenY >= kScrollDownFromY)
        return row + 1 <= rowCount ? row + 1 : 0;
    return 0;
}

void clearListWithTrap(const std::function<bool()> &isBusy, const std::function<void()> &removeAllRows,
                       ErrorReporter &reporter)
{
    ErrorTrap trap(reporter, kClearListLocation);
    // A failing busy test ends the handler, as the test's guarded step is the way out.
    if (trap.test(100, [&] { return isBusy(); }))
        return;
    trap.line(100, [&] { removeAllRows(); });
}

} // namespace brevanta::window
