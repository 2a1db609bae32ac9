#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class QWidget;

namespace brevanta::window {

// Makes a widget a drop target for files and folders: drags that carry no local file are
// refused while they pass over it, and a drop hands over its links in the dropped order.
class FileDropTarget final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDropTarget)

public:
    // For an item view, give its viewport: that is where the toolkit delivers drag events.
    explicit FileDropTarget(QWidget &target);

signals:
    void itemsDropped(const QList<QUrl> &urls);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace brevanta::window
