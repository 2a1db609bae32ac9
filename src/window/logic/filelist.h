#pragma once

#include <QString>

namespace brevanta::window {

class FileListModel;

// The file list: each row holds one text, the full path of a file to convert. Rows are
// numbered from 1; duplicates are allowed and texts are kept exactly as given.

// The list's column is 7000 twips wide; the view that shows the list sets it.
inline constexpr int kFileListColumnTwips = 7000;

void setUpFileList(FileListModel &list); // the column header
void addFileRow(FileListModel &list, const QString &text);
int fileRowCount(const FileListModel &list);
QString fileRowText(const FileListModel &list, int row); // throws Failure for a row out of range

// True when some row's text equals the text exactly (case-sensitive).
bool listContainsText(const FileListModel &list, const QString &text);

} // namespace brevanta::window
