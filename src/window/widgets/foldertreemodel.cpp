/*
 * Serves a lazily listed folder tree to a view. Each Node holds a folder's native path, shown
 * name, children by row and by path, and a listing state. fetchMore lists a folder on a detached
 * thread, which posts the result back to take through the shared Mailbox. A zero-interval timer
 * then inserts the pending names in batches of kRowsPerPass, one folder at a time in arrival
 * order, before marking it Listed and emitting folderListed. closestIndex walks the loaded part of
 * the tree toward a path.
 */
#include "widgets/foldertreemodel.h"

#include <QApplication>
#include <QMutex>
#include <QStyle>

#include <atomic>
#include <thread>

namespace brevanta::window {

struct FolderTreeModel::Node
{
    enum class State { Unlisted, Listing, Listed };

    Node *parent = nullptr;
    // This is the node's position in its parent's children. indexOfNode builds indexes from it, so
    // it must match.
    int row = 0;
    QByteArray nativePath;
    QString shownName;
    State state = State::Unlisted;
    std::vector<std::unique_ptr<Node>> children;
    // Children keyed by their full native path, which closestIndex looks names up by.
    QHash<QByteArray, Node *> childByPath;
    QList<SystemName> pending; // listed, not yet in the tree
    // How many of pending have already been added as rows.
    qsizetype nextPending = 0;
};

// Where a listing's thread hands its result: to the model while it lives, else nowhere. A
// listing that hangs (a dead network share) holds no one up: its thread is left to end alone.
struct FolderTreeModel::Mailbox
{
    QMutex mutex;
    FolderTreeModel *model = nullptr;
    // Read by the listing's cancel check without the lock, so a closing model can cut a listing
    // short.
    std::atomic<bool> closed = false;
};

FolderTreeModel::FolderTreeModel(QObject *parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>()), m_mailbox(std::make_shared<Mailbox>()),
      m_folderIcon(QApplication::style()->standardIcon(QStyle::SP_DirIcon))
{
    m_mailbox->model = this;
    // The invisible root counts as listed, so it is never fetched. Its children, the picker's
    // roots, are filled here.
    m_root->state = Node::State::Listed;
    for (const QByteArray &root : pickerRoots()) {
        auto node = std::make_unique<Node>();
        node->parent = m_root.get();
        node->row = int(m_root->children.size());
        node->nativePath = root;
        node->shownName = QDir::toNativeSeparators(SystemName::fromBytes(root).text());
        m_root->childByPath.insert(root, node.get());
        m_root->children.push_back(std::move(node));
    }
    // With interval 0 a batch is added each time the event loop comes round, so a huge folder
    // arrives in pieces between repaints.
    m_feed.setInterval(0);
    connect(&m_feed, &QTimer::timeout, this, &FolderTreeModel::addPendingRows);
}

FolderTreeModel::~FolderTreeModel()
{
    // closed is set before the lock is taken, so a listing in progress can stop. Clearing model
    // under the lock means a finished thread either posts while the model still lives or finds
    // nothing to post to.
    m_mailbox->closed = true;
    const QMutexLocker lock(&m_mailbox->mutex);
    m_mailbox->model = nullptr;
}

FolderTreeModel::Node *FolderTreeModel::nodeOf(const QModelIndex &index) const
{
    // The invalid index stands for the root; every other index carries its Node.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

QModelIndex FolderTreeModel::indexOfNode(const Node *node) const
{
    return node == m_root.get() ? QModelIndex() : createIndex(node->row, 0, node);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    // Only column 0 exists; any other row or column gives the invalid index.
    if (column != 0 || row < 0 || size_t(row) >= node->children.size())
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    return child.isValid() ? indexOfNode(nodeOf(child)->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    return parent.column() > 0 ? 0 : int(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    // A folder not yet listed may hold folders; once listed, it shows what it holds.
    const Node *node = nodeOf(parent);
    return node->state != Node::State::Listed || !node->children.empty();
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return node->shownName;
    case Qt::DecorationRole: return m_folderIcon;
    default: return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    return nodeOf(parent)->state == Node::State::Unlisted;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    Node *node = nodeOf(parent);
    // A folder is listed once: Listing and Listed nodes are left alone, so repeated expands start
    // one thread.
    if (node->state != Node::State::Unlisted)
        return;
    node->state = Node::State::Listing;
    // The thread holds its own share of the mailbox, so the mailbox lasts as long as the thread
    // needs it. The node pointer is only used by take, on the model's thread.
    std::thread([mailbox = m_mailbox, node, folder = node->nativePath] {
        const QList<SystemName> folders = listPickerFolders(folder, [&] { return mailbox->closed.load(); });
        const QMutexLocker lock(&mailbox->mutex);
        if (FolderTreeModel *model = mailbox->model)
            QMetaObject::invokeMethod(
                model, [model, node, folders] { model->take(node, folders); }, Qt::QueuedConnection);
    }).detach();
}

void FolderTreeModel::take(Node *node, const QList<SystemName> &folders)
{
    node->pending = folders;
    node->nextPending = 0;
    // Folders queue in m_feeding and are fed in the order their listings arrive.
    m_feeding.push_back(node);
    if (!m_feed.isActive())
        m_feed.start();
}

void FolderTreeModel::addPendingRows()
{
    if (m_feeding.empty()) {
        m_feed.stop();
        return;
    }
    Node *node = m_feeding.front();
    // Each pass adds up to kRowsPerPass of the remaining names. A folder with no folders gets a
    // count of 0 and is finished on its first pass.
    const qsizetype count = std::min<qsizetype>(kRowsPerPass, node->pending.size() - node->nextPending);
    if (count > 0) {
        const int first = int(node->children.size());
        beginInsertRows(indexOfNode(node), first, first + int(count) - 1);
        for (qsizetype i = 0; i < count; ++i) {
            const SystemName &folder = node->pending.at(node->nextPending++);
            auto child = std::make_unique<Node>();
            child->parent = node;
            child->row = int(node->children.size());
            child->nativePath = pickerChildPath(node->nativePath, folder.bytes());
            child->shownName = folder.shown();
            node->childByPath.insert(child->nativePath, child.get());
            node->children.push_back(std::move(child));
        }
        endInsertRows();
    }
    // With names left over, this folder stays at the front for the next pass.
    if (node->nextPending < node->pending.size())
        return;
    node->pending.clear();
    node->state = Node::State::Listed;
    m_feeding.erase(m_feeding.begin());
    if (m_feeding.empty())
        m_feed.stop();
    const QModelIndex index = indexOfNode(node);
    if (node->children.empty() && index.isValid())
        emit dataChanged(index, index); // no folders: the view drops the expand mark
    emit folderListed(index);
}

QByteArray FolderTreeModel::nativePath(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->nativePath : QByteArray();
}

QModelIndex FolderTreeModel::closestIndex(const QByteArray &nativePath, bool *reached) const
{
    if (reached)
        *reached = false;
    // Down from the root whose path begins the given one, a name at a time. Drive letters
    // are the same in either case.
    const Node *node = nullptr;
    for (const auto &root : m_root->children) {
        const QByteArray &rootPath = root->nativePath;
        // Of the roots that begin the path, the longest wins, so a root nested in another is
        // preferred.
        if (nativePath.size() >= rootPath.size()
            && qstrnicmp(nativePath.constData(), rootPath.constData(), rootPath.size()) == 0
            && (!node || rootPath.size() > node->nativePath.size()))
            node = root.get();
    }
    if (!node)
        return {};
    qsizetype at = node->nativePath.size();
    // Each name between slashes is looked up by the child path pickerChildPath builds, with
    // repeated slashes skipped; for "/usr/share" under root "/" that is "usr", then "share". A
    // name not yet in the tree stops the walk at the deepest folder found, with reached left
    // false.
    while (at < nativePath.size()) {
        if (nativePath.at(at) == '/') {
            ++at;
            continue;
        }
        qsizetype end = nativePath.indexOf('/', at);
        if (end < 0)
            end = nativePath.size();
        const Node *child = node->childByPath.value(pickerChildPath(node->nativePath, nativePath.mid(at, end - at)));
        if (!child)
            return indexOfNode(node);
        node = child;
        at = end;
    }
    if (reached)
        *reached = true;
    return indexOfNode(node);
}

bool FolderTreeModel::isListing(const QModelIndex &index) const
{
    // True for Unlisted as well as Listing, so a folder not yet fetched also counts as not
    // finished.
    return nodeOf(index)->state != Node::State::Listed;
}

} // namespace brevanta::window
