/*
 * Hands web addresses, parsed strictly, and local folders to QDesktopServices to open.
 */
#include "widgets/desktopopener.h"

#include <QDesktopServices>
#include <QUrl>

namespace brevanta::window {

bool DesktopAddressOpener::openAddress(const QString &address)
{
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

void openFolderOnDesktop(const QString &folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace brevanta::window
