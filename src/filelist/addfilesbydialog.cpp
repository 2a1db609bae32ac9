/*
 * Handles the add-files button: the multi-select open dialog, its result split into paths, and one
 * list row per path. Every step runs through an ErrorTrap under a step number, with an interceptor
 * that turns a too-small file name buffer into its own message. The dialog result holds
 * NUL-separated pieces: a single full path, or a folder followed by names.
 */
#include "filelist/addfilesbydialog.h"

#include "filelist/filelist.h"
#include "platform/dialogs.h"
#include "util/errortrap.h"
#include "util/failure.h"

namespace {

const QString kLocation = QStringLiteral("in Ostrelle2021/08/31.Form1.PushButton1_Click ");
const QString kTitle = QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
const QString kFilter = QStringLiteral("AVI Files (*.avi)|*.avi|");
const QString kTooManyFiles = QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
constexpr int kBufferSize = 30000;

} // namespace

QStringList rowsFromDialogResult(const QString &result, QChar separator)
{
    if (result.isEmpty())
        return {};
    // "C:\v" NUL "a.avi" NUL "b.avi" gives three pieces and so the rows "C:\v\a.avi" and
    // "C:\v\b.avi".
    const QStringList pieces = result.split(QChar(0));
    if (pieces.size() == 1)
        return pieces;
    QStringList rows;
    rows.reserve(pieces.size() - 1);
    for (qsizetype i = 1; i < pieces.size(); ++i)
        rows.append(CollapseBackslashes(pieces.first() + separator + pieces.at(i), separator));
    return rows;
}

void AddFilesByDialog(Dialogs &dialogs, FileListModel &list)
{
    ErrorTrap trap(dialogs, kLocation);
    // A selection too large for the dialog's buffer gets its own message and ends the handler.
    trap.setInterceptor([&dialogs](const Failure &failure) {
        if (failure.number() != Failure::FileNameBufferTooSmall)
            return false;
        dialogs.showMessage({kTooManyFiles});
        return true;
    });

    FileOpenRequest request;
    trap.line(100, [&] {
        request.fileName.clear();
        request.multiSelect = true;
        request.bufferSize = kBufferSize;
        request.title = kTitle;
        request.filter = kFilter;
    });
    QString result;
    trap.line(102, [&] { result = dialogs.openFiles(request); });
    // An empty result adds no rows and ends the handler.
    if (trap.test(104, [&] { return result.isEmpty(); }))
        return;
    QStringList rows;
    trap.line(106, [&] { rows = rowsFromDialogResult(result); });
    // std::as_const keeps the range-for from detaching the shared list.
    for (const QString &row : std::as_const(rows))
        trap.line(108, [&] { AddFileRow(list, row); });
}
