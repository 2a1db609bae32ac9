/*
 * Turns a local folder path into a file address and hands it to the desktop.
 */
#include "platform/desktopfolder.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

void openFolderOnDesktop(const QString &folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace platform
