// Folder listings and file facts on Linux: read from the open folder, so each entry is looked
// at relative to it and a file's check needs no second walk down its path.

#include "platform/directories.h"

#include "util/failure.h"
#include "util/systemname.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevanta {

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

namespace {

// One entry of an open folder as the listing met it, before any of it is made text.
struct RawEntry
{
    const char *name;
    qsizetype size;
    bool isFolder;
    bool isRegular; // links followed
    bool isLinkOfAnotherUser;
};

QString identityOf(const struct stat &info)
{
    return QString::number(quint64(info.st_dev)) + QLatin1Char(':') + QString::number(quint64(info.st_ino));
}

// Hands every entry of the folder but "." and ".." to take(folder descriptor, entry).
template<class Take>
void forEachEntry(const QString &folder, Take take)
{
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        throw listingFailure(errno);
    const auto closeFolder = qScopeGuard([folderFd] { ::close(folderFd); });
    // Read in large pieces: a folder of a few dozen entries takes one read and the empty one.
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(folderFd, buffer, sizeof buffer);
        if (got < 0)
            throw listingFailure(errno);
        if (got == 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            RawEntry raw{name, qsizetype(std::strlen(name)), entry->d_type == DT_DIR, entry->d_type == DT_REG, false};
            // Only a link or a file system without entry types costs a look at the entry itself.
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat target = {};
                const bool seen = ::fstatat(folderFd, name, &target, 0) == 0;
                raw.isFolder = seen && S_ISDIR(target.st_mode);
                raw.isRegular = seen && S_ISREG(target.st_mode);
                struct stat link = {};
                raw.isLinkOfAnotherUser = ::fstatat(folderFd, name, &link, AT_SYMLINK_NOFOLLOW) == 0
                                          && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() && link.st_uid != 0;
            }
            take(folderFd, raw);
        }
    }
}

// canOpenFile()'s check of a regular file in the open folder. Pipes, sockets and devices are
// never opened; the open does not wait, so a file swapped for a pipe cannot hold it.
bool canOpenIn(int folderFd, const RawEntry &entry)
{
    if (!entry.isRegular || entry.isLinkOfAnotherUser)
        return false;
    const int fd = ::openat(folderFd, entry.name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

bool isAscii(const char *name, qsizetype size)
{
    return std::all_of(name, name + size, [](char c) { return uchar(c) < 0x80; });
}

} // namespace

void listFolderEntries(const QString &folder, const std::function<void(const FolderEntry &entry)> &take,
                       const std::function<bool(const QString &name)> &wanted)
{
    forEachEntry(folder, [&](int folderFd, const RawEntry &raw) {
        FolderEntry entry;
        entry.name = SystemName::fromBytes(QByteArray(raw.name, raw.size));
        entry.isFolder = raw.isFolder;
        entry.isLinkOfAnotherUser = raw.isLinkOfAnotherUser;
        entry.isOpenable = raw.isRegular && wanted && wanted(entry.name.text()) && canOpenIn(folderFd, raw);
        take(entry);
    });
}

void listFolderCheckingFiles(const QString &folder, const std::function<bool(QStringView name)> &wanted,
                             const std::function<void(const QString &name, const ListedEntry &entry)> &take)
{
    // A tree holds many names the walk does not want: a plain ASCII name is asked about as it
    // stands, and made text only when it is taken.
    char16_t wide[256];
    forEachEntry(folder, [&](int folderFd, const RawEntry &raw) {
        if (raw.isLinkOfAnotherUser)
            return;
        if (!raw.isFolder && raw.size <= qsizetype(std::size(wide)) && isAscii(raw.name, raw.size)) {
            std::copy(raw.name, raw.name + raw.size, wide);
            if (raw.isRegular && wanted(QStringView(wide, raw.size)) && canOpenIn(folderFd, raw))
                take(QString::fromLatin1(raw.name, raw.size), ListedEntry{false, true, {}});
            return;
        }
        // Borrowed bytes: no copy, as the name is not kept past this entry.
        const SystemName native = SystemName::fromBytes(QByteArray::fromRawData(raw.name, raw.size));
        if (!native.isExact())
            return;
        const QString &name = native.text();
        ListedEntry listed;
        listed.isFolder = raw.isFolder;
        if (raw.isFolder) {
            // Looked at from the open folder: the walk asks about each folder it found.
            struct stat info = {};
            if (::fstatat(folderFd, raw.name, &info, 0) == 0) {
                listed.look.isFolder = S_ISDIR(info.st_mode);
                listed.look.identity = identityOf(info);
            }
        } else {
            listed.isOpenable = raw.isRegular && wanted(name) && canOpenIn(folderFd, raw);
        }
        take(name, listed);
    });
}

FolderLook lookAtFolder(const QString &path)
{
    FolderLook look;
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return look;
    look.isFolder = S_ISDIR(info.st_mode);
    look.identity = identityOf(info);
    return look; // no folder is kept by the system here: there is no such mark
}

QString fileIdentity(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return identityOf(info);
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

} // namespace brevanta
