/*
 * Runs "Add AVI File(s)": a multi-select open dialog filtered to .avi files, a size check on the
 * selection, then one row per chosen path in the order the dialog returns them.
 */
#include "logic/addfilesbydialog.h"

#include "logic/dialogs.h"
#include "logic/errorreport.h"
#include "logic/errortrap.h"
#include "logic/filelist.h"

namespace brevanta::window {

namespace {

const QString kLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("PushButton1_Click"));
const QString kTitle = QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
const QString kFilter = QStringLiteral("AVI Files (*.avi)|*.avi|");
const QString kTooManyFiles =
    QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
constexpr qsizetype kMostCharacters = 30000;

} // namespace

// A single path counts its length plus one, and an empty list is never too many. For several
// paths, the first path's folder counts its length plus two and each name its length plus one:
// folder C:\v with the names a.avi and bb.avi gives 4 + 2 + 6 + 7 = 19.
bool tooManyFilesChosen(const QStringList &paths, QChar separator)
{
    if (paths.size() <= 1)
        return !paths.isEmpty() && paths.first().size() + 1 > kMostCharacters;
    const QString folder = withoutTrailingSeparator(folderOfPath(paths.first(), separator), separator);
    qsizetype characters = folder.size() + 2;
    for (const QString &path : paths)
        characters += 1 + nameOfPath(path, separator).size();
    return characters > kMostCharacters;
}

void addFilesByDialog(Dialogs &dialogs, FileListModel &list)
{
    ErrorTrap trap(dialogs, kLocation);
    FileOpenRequest request;
    trap.line(100, [&] {
        request.fileName.clear();
        request.multiSelect = true;
        request.title = kTitle;
        request.filter = kFilter;
    });
    QStringList paths;
    trap.line(102, [&] { paths = dialogs.openFiles(request); });
    if (trap.test(104, [&] { return paths.isEmpty(); }))
        return;
    // An over-large selection adds no rows at all; it only shows the message pointing to Add All.
    if (tooManyFilesChosen(paths)) {
        dialogs.showMessage({kTooManyFiles});
        return;
    }
    for (const QString &row : std::as_const(paths))
        trap.line(108, [&] { addFileRow(list, row); });
}

} // namespace brevanta::window
