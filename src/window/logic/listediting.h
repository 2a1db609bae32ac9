#pragma once

#include <QPersistentModelIndex>

#include <functional>
#include <optional>

namespace brevanta::window {

class ErrorReporter;
class FileListModel;

// The user's direct editing of the file list: a row picked up and moved by exchanging texts,
// the selected row removed, every row removed. Rows are numbered from 1; 0 stands for none.
class ListEditing final
{
public:
    explicit ListEditing(FileListModel &rows);

    ListEditing(const ListEditing &) = delete;
    ListEditing &operator=(const ListEditing &) = delete;

    // A row click: the selected row becomes the dragged one (none when nothing is selected).
    void pickUp(int selectedRow);

    // The dragged row's number now; 0 when none was picked up or it has been removed since.
    int draggedRow() const;

    // One move over the list with a button down: the dragged text and the text of the row under
    // the pointer change places, and the dragged row follows its text. Gives the row that now
    // holds the dragged text, or nothing when no texts were exchanged (no row under the
    // pointer, no dragged row, or equal texts).
    std::optional<int> reorderStep(int rowUnderPointer);

    // Removes the selected row unless the window is busy, the list is empty or no row is
    // selected; true when a row went.
    bool removeSelectedRow(int selectedRow, bool busy);

private:
    FileListModel &m_rows;
    // Follows the row as rows above it come and go; invalid once the row itself is removed.
    QPersistentModelIndex m_dragged;
};

// The screen heights at which moving a row scrolls the list: above the first the previous row
// is brought into view, at or below the second the next one.
inline constexpr int kScrollUpBelowY = 305;
inline constexpr int kScrollDownFromY = 365;

// The row to bring into view after an exchange that left the dragged text on the given row,
// with the pointer the given number of pixels from the top of the screen; 0 for none.
int rowToScrollTo(int row, int rowCount, int screenY);

// "Clear List" with its error trap: every row removed unless the window is busy. The handler
// is one numbered line, so a failure anywhere in it is reported as line 100.
void clearListWithTrap(const std::function<bool()> &isBusy, const std::function<void()> &removeAllRows,
                       ErrorReporter &reporter);

} // namespace brevanta::window
