// What file facts share on every system; each system's answers are in files_linux.cpp and
// files_win.cpp.

#include "platform/files.h"

#include "util/failure.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace brevanta {

bool makeExecutable(const QString &path)
{
    QFile file(path);
    // Adds owner read and write along with execute to the bits already set, so the owner can also
    // read the file it runs.
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner
                               | QFileDevice::WriteOwner);
}

bool pathExists(const QString &path)
{
    // Counts a path as existing when Qt reads a valid modification time for it; an empty path
    // never exists.
    return !path.isEmpty() && QFileInfo(path).lastModified().isValid();
}

bool isFolder(const QString &path)
{
    const int attributes = fileAttributes(path);
    return attributes >= 0 && (attributes & AttrDirectory) != 0;
}

QString specialFolderPath(int folderId)
{
    // Only id 0, the desktop, is answered; any other id gives empty.
    if (folderId != 0)
        return {};
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString desktopPath()
{
    const QString desktop = specialFolderPath(0);
    if (desktop.isEmpty())
        throw Failure(Failure::InvalidArgument);
    return desktop + nativeSeparator();
}

} // namespace brevanta
