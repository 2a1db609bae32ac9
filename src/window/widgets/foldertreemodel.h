#pragma once

#include "logic/folderpicker.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QTimer>

#include <memory>
#include <vector>

namespace brevanta::window {

// The picker's tree of folders. A folder is listed when it is first opened, on a thread of its
// own, and its rows come into the tree a batch at a time, each batch in its own pass of the
// event loop: the window never waits for a folder, however many folders it holds or however
// slow its disk, and nothing is sorted or looked up for the whole folder on the window's thread.
// Folders are held by their native paths, so names that are not valid UTF-8 stay apart.
class FolderTreeModel final : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderTreeModel)

public:
    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    // Rows a pass of the event loop adds to the tree at most.
    static constexpr int kRowsPerPass = 256;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    QByteArray nativePath(const QModelIndex &index) const;
    // The row of the folder, or of the nearest folder above it that is already in the tree
    // (`reached` tells which); invalid when no root holds it.
    QModelIndex closestIndex(const QByteArray &nativePath, bool *reached = nullptr) const;
    // True until every folder of this one is in the tree.
    bool isListing(const QModelIndex &index) const;

signals:
    // Every folder of this one is in the tree.
    void folderListed(const QModelIndex &index);

private:
    struct Node;
    struct Mailbox;

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOfNode(const Node *node) const;
    void take(Node *node, const QList<SystemName> &folders);
    void addPendingRows();

    std::unique_ptr<Node> m_root;
    std::shared_ptr<Mailbox> m_mailbox;
    std::vector<Node *> m_feeding; // folders whose listing waits to come into the tree
    QTimer m_feed;
    QIcon m_folderIcon;
};

} // namespace brevanta::window
