#pragma once

#include <QByteArray>
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QTreeView;

namespace brevanta::window {

class FolderTreeModel;

// The folder picker: the caller's prompt above a tree of the file system's folders, OK and
// Cancel. Only a folder can be confirmed. The toolkit's own folder dialogs have no place for a
// prompt (the native ones put it in the title, if anywhere), so the picker is drawn here alike
// on every platform.
class FolderPickerDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderPickerDialog)

public:
    FolderPickerDialog(const QString &prompt, QWidget *parent = nullptr);

    // Selects and expands this folder as soon as the tree holds it (folders are listed in the
    // background); an empty path keeps the tree as it is.
    void selectFolder(const QString &path);
    // The folder chosen (the toolkit's separators), or empty when none is selected.
    QString selectedFolder() const;

    // OK on a folder whose path cannot be held as text says why instead (folderRefused) and
    // leaves the picker open.
    void accept() override;

    QLabel &promptLabel() const { return *m_prompt; }
    QTreeView &folderTree() const { return *m_tree; }
    FolderTreeModel &folders() const { return *m_folders; }

signals:
    // The text of the box that tells why the chosen folder cannot be taken.
    void folderRefused(const QString &text);

private:
    void onSelectionChanged();
    void revealWantedFolder();
    QByteArray selectedNativePath() const;

    QLabel *m_prompt;
    QTreeView *m_tree;
    FolderTreeModel *m_folders;
    QDialogButtonBox *m_buttons;
    QByteArray m_wanted; // the folder to select once the tree holds it
    bool m_selecting = false;
};

} // namespace brevanta::window
