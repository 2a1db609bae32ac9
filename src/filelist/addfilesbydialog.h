#pragma once

#include "util/paths.h"

#include <QString>
#include <QStringList>

class Dialogs;
class FileListModel;

// The rows a file-open result gives: one piece is a full path kept as it is; several pieces are
// the folder and then the names, each joined to the folder with collapsed separators.
QStringList rowsFromDialogResult(const QString &result, QChar separator = nativeSeparator());

// "Add AVI File(s)": the multi-select file-open dialog, then one row per chosen file.
void AddFilesByDialog(Dialogs &dialogs, FileListModel &list);
