/*
 * Handles mouse and keyboard on the file list. Pressing a row picks it up, dragging with the
 * button held moves it through the rows, and Delete or a double-click removes the selected row.
 * Event filters on the list and its viewport feed the handlers. m_mouseDown is set on press and
 * cleared on release, and it decides whether a move reorders. Row edits go to m_editing, and each
 * removal also passes whether the window is busy.
 */
#include "app/listinteraction.h"

#include "app/pointerrule.h"
#include "platform/listcontrol.h"
#include "platform/pointer.h"
#include "util/besideprogram.h"

#include <QCursor>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdlib>
#include <optional>

namespace {

const QString kDragIcon = QStringLiteral("drag.ico");
constexpr int kUsualPointerSize = 32;

// The picture of the icon file nearest the usual pointer size; its centre clicks.
std::optional<QCursor> loadDragPointer(const QString &path)
{
    QImageReader reader(path);
    QImage best;
    // Reads every image in the icon file and keeps the one whose width is closest to 32. For
    // example, from 16, 32 and 48 pixel images the 32 wins, and on a tie the earlier image stays.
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
    : QObject(&list),
      m_list(list),
      m_window(window),
      m_programFolder(std::move(programFolder)),
      m_editing(rows),
      m_pointerPosition([] { return QCursor::pos(); })
{
    list.installEventFilter(this);
    list.viewport()->installEventFilter(this);
    // The view's own press handling selects the row first, so the row picked up is the one pressed.
    connect(&list, &QAbstractItemView::pressed, this, &ListInteraction::ListView1_ItemClick);
}

bool ListInteraction::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are taken from the list itself, since mouse events arrive through the
    // viewport. Returning false lets the view handle the key as well.
    if (watched == &m_list) {
        if (event->type() == QEvent::KeyPress)
            ListView1_KeyDown(static_cast<QKeyEvent *>(event)->key());
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        ListView1_MouseDown();
        return false;
    case QEvent::MouseMove:
        // Moves with no button held pass to the view untouched.
        if (!m_mouseDown)
            return false;
        // The position is handed on in the list's coordinates rather than the viewport's.
        ListView1_MouseMove(m_list.viewport()->mapTo(&m_list, static_cast<QMouseEvent *>(event)->position().toPoint()));
        // Moving a row is ours alone: the view neither drags its selection along nor scrolls.
        return true;
    case QEvent::MouseButtonRelease:
        ListView1_MouseUp();
        return false;
    case QEvent::MouseButtonDblClick:
        ListView1_DblClick();
        // Consumed, so the view does not also act on the double-click.
        return true;
    default:
        return false;
    }
}

void ListInteraction::ListView1_MouseDown()
{
    m_mouseDown = true;
}

void ListInteraction::ListView1_ItemClick()
{
    // The pointer changes only when drag.ico beside the program loads; otherwise it stays as it
    // was. View dragging is switched off so the view's own drag-and-drop does not start.
    if (const std::optional<QCursor> drag = loadDragPointer(besideProgram(m_programFolder, kDragIcon)))
        m_list.setCursor(*drag);
    m_list.setDragEnabled(false);
    m_editing.pickUp(m_list.selectedRow());
}

void ListInteraction::ListView1_MouseMove(const QPoint &position)
{
    // Every move resets the window pointer, even with no button held, so a hand pointer left over
    // from a button does not linger over the list.
    applyHoverRule(m_window, HoverAction::Reset);
    if (!m_mouseDown)
        return;
    const std::optional<int> moved = m_editing.reorderStep(m_list.rowAt(position));
    if (!moved)
        return;
    m_list.selectRow(*moved);
    // A result of 0 means no scrolling is needed.
    const int scrollTo = rowToScrollTo(*moved, m_list.model()->rowCount(), m_pointerPosition().y());
    if (scrollTo != 0)
        m_list.scrollToRow(scrollTo);
}

void ListInteraction::ListView1_MouseUp()
{
    m_mouseDown = false;
    // Restores the list's usual pointer, undoing the drag icon set on press.
    m_list.unsetCursor();
}

void ListInteraction::ListView1_KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        removeSelectedRow();
}

void ListInteraction::ListView1_DblClick()
{
    removeSelectedRow();
}

bool ListInteraction::windowIsBusy() const
{
    return platform::isWindowBusy(m_window);
}

void ListInteraction::removeSelectedRow()
{
    m_editing.removeSelectedRow(m_list.selectedRow(), windowIsBusy());
}
