#include "widgets/folderpickerdialog.h"

#include "logic/folderpicker.h"
#include "widgets/foldertreemodel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace brevanta::window {

namespace {

// The caption Windows gives its own folder-browse dialog.
const QString kCaption = QStringLiteral("Browse For Folder");

} // namespace

FolderPickerDialog::FolderPickerDialog(const QString &prompt, QWidget *parent)
    : QDialog(parent), m_prompt(new QLabel(prompt, this)), m_tree(new QTreeView(this)),
      m_folders(new FolderTreeModel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(kCaption);
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    m_prompt->setBuddy(m_tree);

    m_tree->setModel(m_folders);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true); // a folder of many thousand rows is laid out at once
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setAccessibleName(prompt);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_buttons);
    resize(360, 420);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &FolderPickerDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FolderPickerDialog::onSelectionChanged);
    connect(m_folders, &QAbstractItemModel::rowsInserted, this, &FolderPickerDialog::revealWantedFolder);
    connect(m_folders, &FolderTreeModel::folderListed, this, &FolderPickerDialog::revealWantedFolder);
    onSelectionChanged();
    m_tree->setFocus();
}

void FolderPickerDialog::selectFolder(const QString &path)
{
    if (path.isEmpty())
        return;
    m_wanted = pickerNativePath(path);
    revealWantedFolder();
}

void FolderPickerDialog::revealWantedFolder()
{
    if (m_wanted.isEmpty())
        return;
    bool reached = false;
    const QModelIndex closest = m_folders->closestIndex(m_wanted, &reached);
    if (!closest.isValid()) {
        m_wanted.clear();
        return;
    }
    // The folder's own folders are opened too, as the platform's dialog opens them.
    m_tree->expand(closest);
    if (m_folders->canFetchMore(closest))
        m_folders->fetchMore(closest);
    if (!reached && m_folders->isListing(closest))
        return; // the next folder on the way may be in a batch still to come
    // There, or as near as the tree gets (a hidden folder is not shown).
    m_wanted.clear();
    m_selecting = true;
    m_tree->setCurrentIndex(closest);
    m_selecting = false;
    m_tree->scrollTo(closest);
}

QByteArray FolderPickerDialog::selectedNativePath() const
{
    const QModelIndexList chosen = m_tree->selectionModel()->selectedRows();
    return chosen.isEmpty() ? QByteArray() : m_folders->nativePath(chosen.first());
}

QString FolderPickerDialog::selectedFolder() const
{
    const QByteArray native = selectedNativePath();
    return native.isEmpty() ? QString() : SystemName::fromBytes(native).text();
}

void FolderPickerDialog::accept()
{
    const QByteArray native = selectedNativePath();
    if (native.isEmpty())
        return;
    if (const Refusal refusal = pickerRefusal(native)) {
        emit folderRefused(refusal.reason());
        return;
    }
    QDialog::accept();
}

void FolderPickerDialog::onSelectionChanged()
{
    if (!m_selecting)
        m_wanted.clear(); // the user's choice comes before the start folder's
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_tree->selectionModel()->hasSelection());
}

} // namespace brevanta::window
