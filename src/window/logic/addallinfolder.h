#pragma once

#include "logic/folderscan.h"

#include <functional>

namespace brevanta {
class Settings;
} // namespace brevanta

namespace brevanta::window {

class Dialogs;
class FileListModel;

// "Add All AVI File(s) In Folder": asks for an extension (offering the one typed last) and a
// folder (starting at the one chosen last), remembers both, then adds every file of that
// extension in the folder and all folders below it. setBusy shows the busy pointer for the
// length of the scan and takes it away after, whatever failed in between.
void addAllFilesInFolder(Dialogs &dialogs, Settings &settings, FileListModel &list,
                         const std::function<void(bool busy)> &setBusy, const FolderScanSource &source = {});

} // namespace brevanta::window
