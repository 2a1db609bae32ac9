#pragma once

#include <QObject>
#include <QStringList>

class QWidget;

// Makes a widget a drop target for files and folders: drags that carry no local file are
// refused while they pass over it, and a drop hands over the local paths in the dropped order.
class FileDropTarget final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDropTarget)

public:
    // For an item view, give its viewport: that is where the toolkit delivers drag events.
    explicit FileDropTarget(QWidget &target);

signals:
    void filesDropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
