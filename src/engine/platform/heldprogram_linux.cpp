// HeldProgram and HeldFolder on Linux: descriptors, opened relative to each other.

#include "platform/heldprogram.h"

#include "util/failure.h"
#include "util/systemname.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#ifndef MFD_EXEC
// Defined only where the system headers lack the flag, so the call still builds; a kernel that
// does not know it answers EINVAL, which inMemory handles.
#define MFD_EXEC 0x0010U
#endif

namespace brevanta {

namespace {

// The errno's message in the local encoding; every reason given to callers is built from it.
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A write may take fewer bytes than asked, so it loops until all are written. An interrupted write
// is retried, and a result of zero or below stops with false and errno left as write set it.
bool writeAll(int descriptor, const QByteArray &bytes)
{
    const char *next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

// The same file opened read-only, the writable descriptor closed: a file open for writing
// cannot be started (ETXTBSY). -1 with errno set when it cannot be reopened.
int readOnlyInstead(int writable)
{
    // Forty characters hold "/proc/self/fd/" and any int with its terminator.
    char own[40];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", writable);
    // Opening through /proc gives a new read-only open of the same file. errno is saved before
    // close so the close cannot overwrite the open's error.
    const int readable = ::open(own, O_RDONLY | O_CLOEXEC);
    const int error = errno;
    ::close(writable);
    errno = error;
    return readable;
}

Failure writeFailure(int error, const QString &folder)
{
    // A full quota is reported the same way as a full disk.
    if (error == ENOSPC || error == EDQUOT)
        return Failure(Failure::PathFileAccess, QStringLiteral("There is no space left for the encoder in ") + folder);
    return Failure(Failure::PathFileAccess,
                   QStringLiteral("Cannot write the encoder in ") + folder + QStringLiteral(": ") + systemText(error));
}

// Writes the bytes as a new file NAME in FOLDER (a descriptor, or AT_FDCWD with a path) that
// its owner may run, and gives the read-only descriptor that holds it. Throws Failure naming
// FOLDERNAME when it cannot: no space left, a folder mounted noexec, or another reason.
int writeRunnable(int folder, const QByteArray &name, const QByteArray &bytes, const QString &folderName)
{
    // O_EXCL with O_NOFOLLOW fails when anything is at the name, even a dangling link, so only a
    // file made here is written.
    int descriptor = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (descriptor < 0)
        throw writeFailure(errno, folderName);
    // The mode is set again because the umask may have cleared bits of 0700 at creation. On any
    // failure the partly written file is removed by name.
    if (!writeAll(descriptor, bytes) || ::fchmod(descriptor, 0700) != 0
        || (descriptor = readOnlyInstead(descriptor)) < 0) {
        const int error = errno;
        // After readOnlyInstead fails it has already closed the writable descriptor and returned
        // -1; after an earlier failure the writable one is still open.
        if (descriptor >= 0)
            ::close(descriptor);
        ::unlinkat(folder, name.constData(), 0);
        throw writeFailure(error, folderName);
    }
    // A noexec mount lets the file be written but not run, so the mount is checked through the
    // held descriptor and the file removed.
    struct statvfs mount = {};
    if (::fstatvfs(descriptor, &mount) == 0 && (mount.f_flag & ST_NOEXEC) != 0) {
        ::close(descriptor);
        ::unlinkat(folder, name.constData(), 0);
        throw Failure(Failure::PermissionDenied, QStringLiteral("Programs cannot run from ") + folderName
                                                     + QStringLiteral(": it is mounted noexec"));
    }
    return descriptor;
}

// Counted over the whole walk in HeldFolder::open, not per link; one more gives ELOOP.
constexpr int kMaxLinks = 40; // as the system follows them

// The effective user and root.
bool isTrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

// Why another user could rename or replace entries in this folder; empty when nobody can.
QString folderProblem(const struct stat &info, const QString &shown)
{
    // The sticky bit lets others write the folder without renaming or removing entries they do not
    // own, which is how a folder like /tmp passes.
    const bool sticky = (info.st_mode & S_ISVTX) != 0;
    // Group write counts only when the group is not the effective group.
    const bool othersWrite =
        (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid());
    // Ownership is checked first, so a folder of another user is refused even when sticky.
    if (!isTrustedOwner(info.st_uid))
        return shown + QStringLiteral(" belongs to another user");
    if (othersWrite && !sticky)
        return shown + QStringLiteral(" can be written by other users");
    return QString();
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    // "/" with "tmp" gives "/tmp"; "/a" with "b" gives "/a/b".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The names in the folder that start with `start`, "." and ".." left out.
QList<QByteArray> entryNames(int folder, const QByteArray &start = {})
{
    // A separate readable descriptor is opened because held folders are O_PATH and fdopendir takes
    // ownership of what it is given. Any failure gives an empty list, as for an empty folder.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return {};
    DIR *entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return {};
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        // An empty start matches every name.
        if (name != "." && name != ".." && name.startsWith(start))
            names.append(name);
    }
    ::closedir(entries);
    return names;
}

// Removes everything inside the folder, never following a link.
void removeEntries(int folder)
{
    const QList<QByteArray> names = entryNames(folder);
    for (const QByteArray &name : std::as_const(names)) {
        struct stat info = {};
        // Not following links: a link is removed as itself. An entry gone since the listing is
        // skipped.
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW makes the open fail when the folder was swapped for a link after fstatat,
            // so the link is never entered.
            const int inner = ::openat(folder, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                removeEntries(inner);
                ::close(inner);
            }
            ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.constData(), 0);
        }
    }
}

} // namespace

// Closing the descriptor ends the hold.
HeldProgram::~HeldProgram()
{
    ::close(int(m_handle));
}

std::unique_ptr<HeldProgram> HeldProgram::inMemory(const QByteArray &bytes, const QString &path, QString *why)
{
    // The in-memory file's name is only a label, taken from the last part of the path.
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    int descriptor = ::memfd_create(name.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    // Retried without MFD_EXEC; failures other than EINVAL are reported below.
    if (descriptor < 0 && errno == EINVAL) // a system older than the flag: such files may run
        descriptor = ::memfd_create(name.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor < 0) {
        const int error = errno;
        if (why)
            *why = error == EACCES
                       ? QStringLiteral("The system refuses to run programs held in memory (vm.memfd_noexec)")
                       : QStringLiteral("No program can be held in memory: ") + systemText(error);
        return nullptr;
    }
    // Sealed, nothing can change the bytes any more, not even through this descriptor.
    constexpr int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    // Written, then sealed, then reopened read-only, so the held descriptor cannot write and the
    // child can be started from it.
    if (!writeAll(descriptor, bytes) || ::fcntl(descriptor, F_ADD_SEALS, seals) != 0
        || (descriptor = readOnlyInstead(descriptor)) < 0) {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        if (why)
            *why = QStringLiteral("The encoder cannot be held in memory: ") + systemText(error);
        return nullptr;
    }
    // The path stays as given; no file is made at it.
    return std::unique_ptr<HeldProgram>(new HeldProgram(path, descriptor));
}

std::unique_ptr<HeldProgram> HeldProgram::written(const QByteArray &bytes, const QString &path)
{
    // The folder is only for messages.
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    // AT_FDCWD makes a relative path start at the current folder.
    const int descriptor = writeRunnable(AT_FDCWD, QFile::encodeName(path), bytes, folder);
    return std::unique_ptr<HeldProgram>(new HeldProgram(path, descriptor));
}

SystemName systemPath(const QString &path)
{
    return SystemName::fromBytes(QFile::encodeName(path));
}

HeldFolder::~HeldFolder()
{
    // Set only by makeFolder. The lock stays held while its file is removed with the rest, and is
    // released only afterwards.
    if (m_parent >= 0) {
        removeEntries(int(m_handle));
        ::unlinkat(int(m_parent), QFile::encodeName(m_name).constData(), AT_REMOVEDIR);
        ::close(int(m_parent));
    }
    if (m_lock >= 0)
        ::close(int(m_lock));
    ::close(int(m_handle));
}

std::unique_ptr<HeldFolder> HeldFolder::open(const SystemName &path, QString *unsafe, QString *why, bool *missing)
{
    // Fills why and missing, either of which may be null.
    const auto cannot = [why, missing](const QString &reason, bool nothingThere) {
        if (why)
            *why = reason;
        if (missing)
            *missing = nothingThere;
        return std::unique_ptr<HeldFolder>();
    };
    const auto refuse = [unsafe](const QString &reason) {
        if (unsafe)
            *unsafe = reason;
        return std::unique_ptr<HeldFolder>();
    };
    // A name that does not exist or runs through a non-folder counts as nothing there.
    const auto failed = [&cannot](int error) { return cannot(systemText(error), error == ENOENT || error == ENOTDIR); };
    QByteArray whole = path.bytes();
    // An empty path is treated as not found.
    if (whole.isEmpty())
        return failed(ENOENT);
    // A relative path is joined to the current folder, which is then walked like any other.
    if (!whole.startsWith('/')) {
        char *current = ::getcwd(nullptr, 0);
        if (!current)
            return failed(errno);
        whole = joined(QByteArray(current), whole);
        std::free(current);
    }
    // Walked one name at a time from the root, each folder checked as it is opened and each
    // link's own owner before it is followed: a link another user owns could be re-pointed.
    int folder = -1;
    QByteArray reached;
    // Opens and checks the root, closing what was held; used at the start and for each link whose
    // target starts with '/'.
    const auto startAtRoot = [&]() -> QString {
        if (folder >= 0)
            ::close(folder);
        folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        reached = "/";
        struct stat info = {};
        if (folder < 0 || ::fstat(folder, &info) != 0)
            return QStringLiteral("/ cannot be opened");
        return folderProblem(info, QStringLiteral("/"));
    };
    // Closes whatever is held on every early return; the exchange below takes it out before
    // success.
    const auto closeFolder = qScopeGuard([&folder] {
        if (folder >= 0)
            ::close(folder);
    });
    if (const QString problem = startAtRoot(); !problem.isEmpty())
        return refuse(problem);
    // Empty parts from "//" and "." are skipped; ".." is opened as any name would be, so the
    // parent of what is held is opened and checked too.
    QList<QByteArray> pending = whole.split('/');
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        const QByteArray here = joined(reached, name);
        struct stat info = {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(errno);
        if (S_ISLNK(info.st_mode)) {
            if (!isTrustedOwner(info.st_uid))
                return refuse(SystemName::fromBytes(here).shown()
                              + QStringLiteral(" is a link that belongs to another user"));
            // Checked only for links whose owner is trusted.
            if (++links > kMaxLinks)
                return failed(ELOOP);
            // readlinkat does not add a terminator, so the buffer is cut to the length returned.
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
            if (length < 0)
                return failed(errno);
            target.truncate(length);
            // The target's parts are walked before the rest: link "b" pointing at "c/d" with "e"
            // still pending leaves "c", "d", "e".
            pending = target.split('/') + pending;
            if (target.startsWith('/')) {
                if (const QString problem = startAtRoot(); !problem.isEmpty())
                    return refuse(problem);
            }
            continue;
        }
        // A file on the way reports ENOTDIR, which counts as nothing there.
        if (!S_ISDIR(info.st_mode))
            return failed(ENOTDIR);
        // O_NOFOLLOW makes the open fail when the entry was swapped for a link after it was
        // examined.
        const int next = ::openat(folder, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return failed(errno);
        ::close(folder);
        folder = next;
        reached = here;
        // What was opened is checked, whatever the name showed a moment before.
        if (::fstat(folder, &info) != 0)
            return failed(errno);
        if (const QString problem = folderProblem(info, SystemName::fromBytes(here).shown()); !problem.isEmpty())
            return refuse(problem);
    }
    const int held = std::exchange(folder, -1);
    // The path given, not the walked one, is kept for messages.
    return std::unique_ptr<HeldFolder>(new HeldFolder(path.shown(), held));
}

std::unique_ptr<HeldFolder> HeldFolder::makeFolder(const QString &prefix, QString *why, bool *noSpace)
{
    *noSpace = false;
    // Only a name already taken is retried, each time with a fresh suffix.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = prefix + randomSuffix();
        const QByteArray native = QFile::encodeName(name);
        if (::mkdirat(int(m_handle), native.constData(), 0700) != 0) {
            const int error = errno;
            if (error == EEXIST)
                continue;
            *noSpace = error == ENOSPC || error == EDQUOT;
            // A folder that is there and takes no new names (as /proc) answers "no such file".
            *why = error == ENOENT ? QStringLiteral("it takes no new folders") : systemText(error);
            return nullptr;
        }
        const int made = ::openat(int(m_handle), native.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The new folder keeps its own copy of this descriptor so it can remove itself by name
        // later, whether or not this object still exists.
        const int parent = made < 0 ? -1 : ::fcntl(int(m_handle), F_DUPFD_CLOEXEC, 0);
        if (made < 0 || parent < 0) {
            *why = systemText(errno);
            if (made >= 0)
                ::close(made);
            ::unlinkat(int(m_handle), native.constData(), AT_REMOVEDIR);
            return nullptr;
        }
        std::unique_ptr<HeldFolder> folder(new HeldFolder(
            m_path + (m_path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name, made));
        folder->m_parent = parent;
        folder->m_name = name;
        return folder;
    }
    *why = systemText(EEXIST);
    return nullptr;
}

bool HeldFolder::takeLock(const QString &name, QString *why, bool *noSpace)
{
    *noSpace = false;
    // Locked under another name first, then renamed into place: a run clearing folders never
    // finds this one's lock free.
    const QByteArray final = QFile::encodeName(name);
    // The temporary name is the final one, a dot and six characters, so two runs do not pick the
    // same one.
    const QByteArray making = final + '.' + QFile::encodeName(randomSuffix());
    const int lock =
        ::openat(int(m_handle), making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // rename replaces a stale lock file of that name in one step, and the file is already locked
    // when it appears under the final name.
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0
        || ::renameat(int(m_handle), making.constData(), int(m_handle), final.constData()) != 0) {
        const int error = errno;
        if (lock >= 0) {
            ::close(lock);
            ::unlinkat(int(m_handle), making.constData(), 0);
        }
        *noSpace = error == ENOSPC || error == EDQUOT;
        *why = systemText(error);
        return false;
    }
    // Closed by the destructor; when the process ends the system closes it and the lock is freed.
    m_lock = lock;
    return true;
}

std::unique_ptr<HeldProgram> HeldFolder::writeProgram(const QString &name, const QByteArray &bytes)
{
    // The path is for messages and children; the file itself is made relative to the held
    // descriptor.
    const QString path = m_path + (m_path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
    const int descriptor =
        writeRunnable(int(m_handle), QFile::encodeName(name), bytes, QDir::toNativeSeparators(m_path));
    return std::unique_ptr<HeldProgram>(new HeldProgram(path, descriptor));
}

void HeldFolder::removeAbandonedFolders(const QString &prefix, const QString &lockName, qint64 graceSeconds)
{
    // Only names starting with the prefix are looked at.
    const QList<QByteArray> names = entryNames(int(m_handle), QFile::encodeName(prefix));
    const QByteArray lockFile = QFile::encodeName(lockName);
    for (const QByteArray &name : std::as_const(names)) {
        // A link fails to open with O_NOFOLLOW and is skipped.
        const int folder = ::openat(int(m_handle), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
        struct stat info = {};
        // Only folders owned by the effective user are removed.
        if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid())
            continue;
        const int lock = ::openat(folder, lockFile.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0) {
            // Without a lock file, a folder last changed more than graceSeconds ago is removed:
            // with 60, one changed 100 seconds ago goes and one changed 30 seconds ago stays. Any
            // error other than ENOENT keeps it.
            if (errno != ENOENT || std::time(nullptr) - info.st_mtime <= graceSeconds)
                continue;
        } else if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock); // its run is alive
            continue;
        }
        removeEntries(folder);
        ::unlinkat(int(m_handle), name.constData(), AT_REMOVEDIR);
        if (lock >= 0)
            ::close(lock);
    }
}

} // namespace brevanta
