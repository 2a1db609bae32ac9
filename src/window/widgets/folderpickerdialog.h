#pragma once

#include <QDialog>

class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QTreeView;

namespace brevanta::window {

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

    // Opens with this folder selected and expanded; an empty path keeps the tree as it is.
    void selectFolder(const QString &path);
    // The folder chosen (the toolkit's separators), or empty when none is selected.
    QString selectedFolder() const;

    QLabel &promptLabel() const { return *m_prompt; }
    QTreeView &folderTree() const { return *m_tree; }

private:
    void onSelectionChanged();

    QLabel *m_prompt;
    QTreeView *m_tree;
    QFileSystemModel *m_folders;
    QDialogButtonBox *m_buttons;
};

} // namespace brevanta::window
