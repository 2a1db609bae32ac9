#pragma once

#include "logic/listediting.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

namespace brevanta::window {

class FileListModel;

class ListControl;

// The file list's mouse and key handling: a row picked up on a click and moved by exchanging
// texts while a button is down, the selected row removed by the Delete key or a double-click.
// Removing waits while the window is busy; moving does not.
class ListInteraction final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListInteraction)

public:
    // The drag pointer is "drag.ico" in the program folder, read afresh on every row click.
    ListInteraction(ListControl &list, FileListModel &rows, QWidget &window, QString programFolder);

    // Where the pointer stands on the screen, in pixels; a test gives its own.
    void setPointerPosition(std::function<QPoint()> position) { m_pointerPosition = std::move(position); }

    bool isMouseDown() const { return m_mouseDown; }
    int draggedRow() const { return m_editing.draggedRow(); }

    void onListMousePressed();
    void onListItemClicked();
    void onListMouseMoved(const QPoint &position); // in the list's own coordinates
    void onListMouseReleased();
    void onListKeyPressed(int key);
    void onListDoubleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool windowIsBusy() const;
    void removeSelectedRow();

    ListControl &m_list;
    QWidget &m_window;
    QString m_programFolder;
    ListEditing m_editing;
    std::function<QPoint()> m_pointerPosition;
    bool m_mouseDown = false;
};

} // namespace brevanta::window
