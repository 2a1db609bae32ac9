#include "widgets/folderpickerdialog.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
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
      m_folders(new QFileSystemModel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(kCaption);
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    m_prompt->setBuddy(m_tree);

    m_folders->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_folders->setReadOnly(true);
    m_folders->setRootPath(QString());
    m_tree->setModel(m_folders);
    m_tree->setHeaderHidden(true);
    for (int column = 1; column < m_folders->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setAccessibleName(prompt);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_buttons);
    resize(360, 420);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FolderPickerDialog::onSelectionChanged);
    onSelectionChanged();
    m_tree->setFocus();
}

void FolderPickerDialog::selectFolder(const QString &path)
{
    if (path.isEmpty())
        return;
    const QModelIndex folder = m_folders->index(path);
    if (!folder.isValid())
        return;
    m_tree->setCurrentIndex(folder);
    m_tree->expand(folder);
    m_tree->scrollTo(folder);
    // The model reads folders in the background: once the path's folders are read, it is
    // brought into view again.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this] { m_tree->scrollTo(m_tree->currentIndex()); });
}

QString FolderPickerDialog::selectedFolder() const
{
    const QModelIndexList chosen = m_tree->selectionModel()->selectedRows();
    return chosen.isEmpty() ? QString() : m_folders->filePath(chosen.first());
}

void FolderPickerDialog::onSelectionChanged()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_tree->selectionModel()->hasSelection());
}

} // namespace brevanta::window
