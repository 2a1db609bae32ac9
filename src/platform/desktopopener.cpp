/*
 * Passes addresses and local folders to the desktop's handlers; a malformed address is parsed
 * strictly, so opening it returns false.
 */
#include "platform/desktopopener.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopAddressOpener::openAddress(const QString &address)
{
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

namespace platform {

void openFolderOnDesktop(const QString &folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace platform
