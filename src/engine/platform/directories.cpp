#include "platform/directories.h"

#include "platform/files.h"

#include "util/failure.h"
#include "util/nameencoding.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace brevanta {

#ifdef Q_OS_UNIX

namespace {

Failure listingFailure(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return Failure(Failure::PermissionDenied);
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return Failure(Failure::PathNotFound);
    default: return Failure(Failure::PathFileAccess, QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace

void listFolderEntries(const QString &folder, const std::function<void(const FolderEntry &entry)> &take)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        throw listingFailure(errno);
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                throw listingFailure(errno);
            return;
        }
        if (entry->d_name[0] == '.'
            && (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0')))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        bool isLinkOfAnotherUser = false;
        // Only a link or a file system without entry types costs a look at the entry itself.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target = {};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
            struct stat link = {};
            isLinkOfAnotherUser = ::fstatat(::dirfd(dir), entry->d_name, &link, AT_SYMLINK_NOFOLLOW) == 0
                                  && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() && link.st_uid != 0;
        }
        const QByteArray native(entry->d_name);
        take(FolderEntry{QFile::decodeName(native), native, isFolder, isFaithfulName(native), isLinkOfAnotherUser});
    }
}

QString fileIdentity(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QString::number(quint64(info.st_dev)) + QLatin1Char(':') + QString::number(quint64(info.st_ino));
}

bool isRootFolder(const QString &path)
{
    return !path.isEmpty() && std::all_of(path.cbegin(), path.cend(), [](QChar c) { return c == u'/'; });
}

bool canOpenFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Non-blocking, so a file swapped for a pipe after the look above cannot hold the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

#else

void listFolderEntries(const QString &folder, const std::function<void(const FolderEntry &entry)> &take)
{
    const QFileInfo info(folder);
    if (!info.exists())
        throw Failure(Failure::PathNotFound);
    if (!info.isDir())
        throw Failure(Failure::PathNotFound);
    if (!info.isReadable())
        throw Failure(Failure::PermissionDenied);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        // Names there are UTF-16, which the program holds exactly.
        const bool isLink = it.fileInfo().isSymLink() || it.fileInfo().isJunction();
        take(FolderEntry{it.fileName(), it.fileName().toUtf8(), it.fileInfo().isDir(), true,
                         isLink && isLinkOfAnotherUser(it.filePath())});
    }
}

// The volume's serial number and the file's index: a canonical path cannot see that two hard
// links, or two spellings differing in letter case or short names, are one file.
QString fileIdentity(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // No access asked and every sharing allowed, so a file open elsewhere still answers;
    // backup semantics lets a folder be opened too.
    HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(native.utf16()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known)
        return {};
    const quint64 index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return QString::number(info.dwVolumeSerialNumber) + QLatin1Char(':') + QString::number(index);
}

bool isRootFolder(const QString &path)
{
    return QDir(path).isRoot();
}

bool canOpenFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

#endif

void listFolder(const QString &folder, const std::function<void(const QString &name, bool isFolder)> &take)
{
    listFolderEntries(folder, [&take](const FolderEntry &entry) {
        if (entry.isFaithful && !entry.isLinkOfAnotherUser)
            take(entry.name, entry.isFolder);
    });
}

} // namespace brevanta
