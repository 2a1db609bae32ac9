#include "platform/leftovers.h"

#include <QFile>
#include <QScopeGuard>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevanta {

namespace {

// The entry opened and locked when it is a leftover of the user's that no live run holds,
// else -1. The lock stays until the descriptor is closed.
int openAbandoned(int folder, const char *name, struct stat &info)
{
    const int descriptor = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Refused while a live run's encoder holds its file; a file system without locks cannot
    // tell, and then nothing is removed.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_size == 0
        || ::fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

int removeLeftovers(const QString &folder, const std::function<bool(const QString &name)> &isLeftover)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    DIR *dir = ::fdopendir(descriptor);
    if (!dir) {
        ::close(descriptor);
        return 0;
    }
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        if (!isLeftover(QFile::decodeName(entry->d_name)))
            continue;
        struct stat held = {}, now = {};
        const int file = openAbandoned(descriptor, entry->d_name, held);
        if (file < 0)
            continue;
        // Removed only while the name still leads to the file examined.
        if (::fstatat(descriptor, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev
            && now.st_ino == held.st_ino && ::unlinkat(descriptor, entry->d_name, 0) == 0)
            ++removed;
        ::close(file);
    }
    return removed;
}

LiveFileMark::LiveFileMark(const QString &path)
{
    m_handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_handle < 0)
        return;
    struct flock lock = {};
    lock.l_type = F_RDLCK; // enough to turn down the sweep's write lock
    lock.l_whence = SEEK_SET;
    ::fcntl(int(m_handle), F_OFD_SETLK, &lock);
}

LiveFileMark::~LiveFileMark()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}

} // namespace brevanta
