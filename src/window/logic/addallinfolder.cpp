/*
 * Runs the "Add All" handler as numbered steps under an ErrorTrap set to this handler's location.
 * It asks for the extension and saves it, asks for the folder and saves it, then scans the folder
 * tree with the busy state set only around the scan.
 */
#include "logic/addallinfolder.h"

#include "logic/dialogs.h"
#include "logic/errorreport.h"
#include "logic/errortrap.h"
#include "logic/filelist.h"
#include "platform/settings.h"

namespace brevanta::window {

namespace {

const QString kLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("PushButton3_Click"));

} // namespace

void addAllFilesInFolder(Dialogs &dialogs, Settings &settings, FileListModel &list,
                         const std::function<void(bool busy)> &setBusy, const FolderScanSource &source)
{
    static const QString extensionPrompt = QStringLiteral(
        "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");
    static const QString folderPrompt = QStringLiteral("Please select folder:");

    ErrorTrap trap(dialogs, kLocation);
    QString extension;
    trap.line(100, [&] {
        const QString offered = settings.getSetting(SettingKey::Extension);
        extension = dialogs.inputBox(extensionPrompt, QString(), offered);
    });
    // An empty extension ends the handler before anything is saved or asked.
    if (trap.test(102, [&] { return extension.isEmpty(); }))
        return;
    trap.line(104, [&] { settings.saveSetting(SettingKey::Extension, extension); });
    QString folder;
    trap.line(106, [&] {
        const QString lastFolder = settings.getSetting(SettingKey::LastFolder);
        folder = dialogs.pickFolder(folderPrompt, lastFolder);
    });
    // An empty folder ends the handler with the extension already saved, while the folder setting
    // and the busy state are left untouched.
    if (trap.test(108, [&] { return folder.isEmpty(); }))
        return;
    trap.line(110, [&] { settings.saveSetting(SettingKey::LastFolder, folder); });
    trap.line(112, [&] { setBusy(true); });
    trap.line(114, [&] {
        // The pattern is "*." plus the answer, so "avi" gives "*.avi" and "*" gives "*.*". Each
        // file found becomes a row, in the order the scan reports it.
        addFolderTreeFiles(
            folder, QStringLiteral("*.") + extension, dialogs, [&](const QString &row) { addFileRow(list, row); },
            source);
    });
    trap.line(116, [&] { setBusy(false); });
}

} // namespace brevanta::window
