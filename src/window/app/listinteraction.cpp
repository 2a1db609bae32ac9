/*
 * Turns mouse and key events on the file list into row moves and removals through ListEditing. One
 * filter watches the list for the Delete key and its viewport for presses, moves, releases and
 * double-clicks. The view's pressed signal picks up the selected row and shows the drag pointer.
 * While the button is down, each move asks reorderStep for the row's new place, selects that row
 * and may scroll; release ends the move and restores the arrow.
 */
#include "app/listinteraction.h"

#include "app/pointerrule.h"
#include "util/besideprogram.h"
#include "widgets/listcontrol.h"
#include "widgets/pointer.h"

#include <QCursor>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdlib>
#include <optional>

namespace brevanta::window {

namespace {

const QString kDragIcon = QStringLiteral("drag.ico");
constexpr int kUsualPointerSize = 32;

// The picture of the icon file nearest the usual pointer size; its centre clicks.
std::optional<QCursor> loadDragPointer(const QString &path)
{
    QImageReader reader(path);
    QImage best;
    // An icon file can hold several pictures; the one whose width is nearest 32 wins, and on a tie
    // the first is kept (16 and 48 give 16).
    do {
        const QImage image = reader.read();
        if (!image.isNull()
            && (best.isNull()
                || std::abs(image.width() - kUsualPointerSize) < std::abs(best.width() - kUsualPointerSize)))
            best = image;
    } while (reader.jumpToNextImage());
    if (best.isNull())
        return std::nullopt;
    return QCursor(QPixmap::fromImage(best));
}

} // namespace

ListInteraction::ListInteraction(ListControl &list, FileListModel &rows, QWidget &window, QString programFolder)
    : QObject(&list), m_list(list), m_window(window), m_programFolder(std::move(programFolder)), m_editing(rows),
      m_pointerPosition([] { return QCursor::pos(); })
{
    // Keys arrive at the list and mouse events at its viewport, so both are filtered.
    list.installEventFilter(this);
    list.viewport()->installEventFilter(this);
    // The view's own press handling selects the row first, so the row picked up is the one pressed.
    connect(&list, &QAbstractItemView::pressed, this, &ListInteraction::onListItemClicked);
}

bool ListInteraction::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_list) {
        if (event->type() == QEvent::KeyPress)
            onListKeyPressed(static_cast<QKeyEvent *>(event)->key());
        // Keys are passed on, so the list still moves its selection with them.
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: onListMousePressed(); return false;
    case QEvent::MouseMove:
        if (!m_mouseDown)
            return false;
        // Viewport coordinates are mapped to the list's own, which is what onListMouseMoved
        // expects.
        onListMouseMoved(m_list.viewport()->mapTo(&m_list, static_cast<QMouseEvent *>(event)->position().toPoint()));
        // Moving a row is ours alone: the view neither drags its selection along nor scrolls.
        return true;
    case QEvent::MouseButtonRelease: onListMouseReleased(); return false;
    // The double-click is consumed, so the view does nothing more with it after the removal.
    case QEvent::MouseButtonDblClick: onListDoubleClicked(); return true;
    default: return false;
    }
}

void ListInteraction::onListMousePressed()
{
    m_mouseDown = true;
}

void ListInteraction::onListItemClicked()
{
    // A missing or unreadable icon leaves the current pointer as it is.
    if (const std::optional<QCursor> drag = loadDragPointer(besideProgram(m_programFolder, kDragIcon)))
        m_list.setCursor(*drag);
    // The view's own drag is switched off, so only this row move runs.
    m_list.setDragEnabled(false);
    m_editing.pickUp(m_list.selectedRow());
}

void ListInteraction::onListMouseMoved(const QPoint &position)
{
    // The hover rule is reset on every move, even when no button is down.
    applyHoverRule(m_window, HoverAction::Reset);
    if (!m_mouseDown)
        return;
    const std::optional<int> moved = m_editing.reorderStep(m_list.rowAt(position));
    if (!moved)
        return;
    m_list.selectRow(*moved);
    // rowToScrollTo gives 0 when no scroll is needed.
    const int scrollTo = rowToScrollTo(*moved, m_list.model()->rowCount(), m_pointerPosition().y());
    if (scrollTo != 0)
        m_list.scrollToRow(scrollTo);
}

void ListInteraction::onListMouseReleased()
{
    m_mouseDown = false;
    // The arrow is set explicitly to replace the drag pointer.
    m_list.setCursor(Qt::ArrowCursor);
}

void ListInteraction::onListKeyPressed(int key)
{
    if (key == Qt::Key_Delete)
        removeSelectedRow();
}

void ListInteraction::onListDoubleClicked()
{
    removeSelectedRow();
}

bool ListInteraction::windowIsBusy() const
{
    return isWindowBusy(m_window);
}

void ListInteraction::removeSelectedRow()
{
    // The busy state goes along so ListEditing can make the removal wait while the window is busy.
    m_editing.removeSelectedRow(m_list.selectedRow(), windowIsBusy());
}

} // namespace brevanta::window
