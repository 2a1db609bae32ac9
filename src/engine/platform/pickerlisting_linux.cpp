// The folder picker on Linux: folders listed by their names' own bytes, which need not be
// UTF-8.

#include "platform/pickerlisting.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace brevanta {

void listPickerFolderNames(const QByteArray &nativeFolder, const std::function<bool()> &cancelled,
                           const std::function<void(const SystemName &name)> &take)
{
    DIR *dir = ::opendir(nativeFolder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') // hidden, and "." and ".."
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Only a link or a file system without entry types costs a look at the entry itself.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target = {};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder)
            take(SystemName::fromBytes(QByteArray(entry->d_name)));
        if (cancelled && cancelled())
            break;
    }
    ::closedir(dir);
}

QByteArray pickerNativePath(const QString &path)
{
    return QFile::encodeName(QDir::fromNativeSeparators(path));
}

} // namespace brevanta
