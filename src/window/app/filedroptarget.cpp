/*
 * An event filter that makes a widget accept a drag only when dropOffersFiles accepts its links,
 * and that hands those links on through itemsDropped when they are dropped. Drag and drop events
 * are always consumed, so the widget's own handling never changes the answer. All other events
 * pass through unchanged.
 */
#include "app/filedroptarget.h"

#include "logic/drops.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace brevanta::window {

FileDropTarget::FileDropTarget(QWidget &target) : QObject(&target)
{
    // Without this the toolkit delivers no drag events to the widget at all.
    target.setAcceptDrops(true);
    target.installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const QMimeData *data = drag->mimeData();
        if (data && data->hasUrls() && dropOffersFiles(data->urls()))
            drag->acceptProposedAction(); // the effect the source offered
        else
            drag->ignore();
        // The event is consumed either way, so the widget's own drag handling cannot accept what
        // was refused.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QMimeData *data = drop->mimeData();
        // Missing mime data or a drop without links leaves an empty list for dropOffersFiles to
        // judge.
        const QList<QUrl> urls = data && data->hasUrls() ? data->urls() : QList<QUrl>();
        if (!dropOffersFiles(urls)) {
            drop->ignore();
            return true;
        }
        // The source gets its answer before the signal goes out to the receivers.
        drop->acceptProposedAction();
        emit itemsDropped(urls);
        return true;
    }
    default: return QObject::eventFilter(watched, event);
    }
}

} // namespace brevanta::window
