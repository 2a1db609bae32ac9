#pragma once

#include "util/paths.h"

#include <QString>
#include <QStringList>

namespace brevanta::window {

class Dialogs;
class FileListModel;

// Whether a selection is too large for the dialog to add: the folder (a root keeps its
// separator), each name after a NUL and two terminators take more than 30,000 characters; one
// file takes its full path and a terminator. Such a selection is sent to "Add All".
bool tooManyFilesChosen(const QStringList &paths, QChar separator = nativeSeparator());

// "Add AVI File(s)": the multi-select file-open dialog, then one row per chosen file.
void addFilesByDialog(Dialogs &dialogs, FileListModel &list);

} // namespace brevanta::window
