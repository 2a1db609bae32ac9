/*
 * Puts an encoder's bytes into a file that stays open while a HeldProgram exists, either a sealed
 * in-memory file on Linux or a newly written file on disk. Each object registers its path and
 * descriptor or handle in a process-wide table under a lock. The constructor adds the entry, the
 * destructor removes it, and heldDescriptorFor reads it to start a child from the held file. Two
 * folder helpers go with this: one narrows a folder's access list to the current user on Windows,
 * and one walks a folder's ancestors on Unix looking for anyone else who could swap its entries.
 */
#include "platform/heldprogram.h"

#include "util/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#ifndef MFD_EXEC
// Lets the flag be passed where headers lack it; a kernel that does not know it answers EINVAL,
// which inMemory handles.
#define MFD_EXEC 0x0010U
#endif
#endif
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#endif

namespace {

// Every read and change of the registry holds this lock.
QMutex g_registryLock;

QHash<QString, qintptr> &registry()
{
    // Built on first use. One entry per path: registering a path again replaces the earlier
    // descriptor, and destroying either object removes the entry.
    static QHash<QString, qintptr> held;
    return held;
}

QString folderOf(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

#ifdef Q_OS_LINUX
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Loops over partial writes and retries a write interrupted by a signal; any other failure, or a
// write of 0 bytes, returns false.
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
    // Large enough for the prefix and any int.
    char own[40];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", writable);
    // Opening the descriptor's /proc entry gives a new descriptor on the same file, so an
    // in-memory file keeps its bytes and seals.
    const int readable = ::open(own, O_RDONLY | O_CLOEXEC);
    // Saved because close may overwrite errno; the writable descriptor is closed whether or not
    // the reopen worked.
    const int error = errno;
    ::close(writable);
    errno = error;
    return readable;
}

Failure writeFailure(int error, const QString &folder)
{
    // A full disk or exhausted quota gets its own message; other errors carry the system's text.
    if (error == ENOSPC || error == EDQUOT)
        return Failure(Failure::PathFileAccess, QStringLiteral("There is no space left for the encoder in ") + folder);
    return Failure(Failure::PathFileAccess,
                   QStringLiteral("Cannot write the encoder in ") + folder + QStringLiteral(": ") + systemText(error));
}
#endif

#ifdef Q_OS_WIN
Failure writeFailure(DWORD error, const QString &folder)
{
    // The two full-disk codes get the same message as on Linux; other codes are shown as a number.
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return Failure(Failure::PathFileAccess, QStringLiteral("There is no space left for the encoder in ") + folder);
    return Failure(Failure::PathFileAccess, QStringLiteral("Cannot write the encoder in ") + folder
                                                + QStringLiteral(" (system error %1)").arg(error));
}
#endif

} // namespace

// Private, so only inMemory and written create one, each with an open descriptor or handle.
HeldProgram::HeldProgram(QString path, qintptr handle) : m_path(std::move(path)), m_handle(handle)
{
    const QMutexLocker locker(&g_registryLock);
    registry().insert(m_path, m_handle);
}

HeldProgram::~HeldProgram()
{
    {
        const QMutexLocker locker(&g_registryLock);
        // Removed before the descriptor is closed, so a later lookup gets -1 rather than a closed
        // descriptor.
        registry().remove(m_path);
    }
#ifdef Q_OS_LINUX
    ::close(int(m_handle));
#elif defined(Q_OS_WIN)
    CloseHandle(HANDLE(m_handle));
#endif
}

int HeldProgram::heldDescriptorFor(const QString &path)
{
#ifdef Q_OS_LINUX
    const QMutexLocker locker(&g_registryLock);
    // -1 when the path is not registered. Only Linux hands out descriptors; Windows handles stay
    // private.
    return int(registry().value(path, -1));
#else
    Q_UNUSED(path);
    return -1;
#endif
}

std::unique_ptr<HeldProgram> HeldProgram::inMemory(const QByteArray &bytes, const QString &path, QString *why)
{
#ifdef Q_OS_LINUX
    // Only the file name serves as the in-memory file's label; the folder plays no part.
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    int descriptor = ::memfd_create(name.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (descriptor < 0 && errno == EINVAL) // a system older than the flag: such files may run
        descriptor = ::memfd_create(name.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor < 0) {
        const int error = errno;
        // EACCES means executable in-memory files are forbidden system-wide; any other error is
        // reported with its system text.
        if (why)
            *why = error == EACCES ? QStringLiteral("The system refuses to run programs held in memory (vm.memfd_noexec)")
                                   : QStringLiteral("No program can be held in memory: ") + systemText(error);
        return nullptr;
    }
    // Sealed, nothing can change the bytes any more, not even through this descriptor.
    constexpr int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    // The order matters: bytes are written before sealing, because F_SEAL_WRITE stops all later
    // writes, and the read-only reopen comes last. If writing or sealing fails, the descriptor is
    // still the writable one and is closed below. If the reopen fails, it is already -1 and the
    // writable one was closed inside readOnlyInstead.
    if (!writeAll(descriptor, bytes) || ::fcntl(descriptor, F_ADD_SEALS, seals) != 0
        || (descriptor = readOnlyInstead(descriptor)) < 0) {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        if (why)
            *why = QStringLiteral("The encoder cannot be held in memory: ") + systemText(error);
        return nullptr;
    }
    return std::unique_ptr<HeldProgram>(new HeldProgram(path, descriptor));
#else
    Q_UNUSED(bytes);
    Q_UNUSED(path);
    // Elsewhere the reason is emptied, so there is no text to show.
    if (why)
        *why = QString();
    return nullptr;
#endif
}

std::unique_ptr<HeldProgram> HeldProgram::written(const QByteArray &bytes, const QString &path)
{
    const QString folder = folderOf(path);
#ifdef Q_OS_LINUX
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL with O_NOFOLLOW fails if anything, a symbolic link included, already sits at the
    // path; 0700 lets only the owner read, write and run it.
    int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (descriptor < 0)
        throw writeFailure(errno, folder);
    // The umask may have cleared bits of the mode given to open, so fchmod sets 0700 again. On any
    // failure the partly written file is unlinked before the throw.
    if (!writeAll(descriptor, bytes) || ::fchmod(descriptor, 0700) != 0 || (descriptor = readOnlyInstead(descriptor)) < 0) {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        ::unlink(name.constData());
        throw writeFailure(error, folder);
    }
    struct statvfs mount {};
    // The mount is looked up through the descriptor, so it is the mount of the file actually
    // written; if fstatvfs fails, the check is skipped.
    if (::fstatvfs(descriptor, &mount) == 0 && (mount.f_flag & ST_NOEXEC) != 0) {
        ::close(descriptor);
        ::unlink(name.constData());
        throw Failure(Failure::PermissionDenied,
                      QStringLiteral("Programs cannot run from ") + folder + QStringLiteral(": it is mounted noexec"));
    }
    return std::unique_ptr<HeldProgram>(new HeldProgram(path, descriptor));
#elif defined(Q_OS_WIN)
    const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
    // CREATE_NEW fails if the file exists, and share mode 0 keeps everyone else from opening it
    // while it is written.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw writeFailure(GetLastError(), folder);
    const char *next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        // Writes at most 16 MiB per call so the length fits a DWORD; a call that writes nothing
        // counts as failure, so the loop cannot spin.
        if (!WriteFile(file, next, DWORD(qMin<qsizetype>(left, 1 << 24)), &written, nullptr) || written == 0) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            DeleteFileW(wide.c_str());
            throw writeFailure(error, folder);
        }
        next += written;
        left -= written;
    }
    CloseHandle(file);
    // Open for reading only, shared for reading only: while it is held nobody can write,
    // rename or delete it, and the folder is this user's alone in the moment between.
    HANDLE held = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // The written file is deleted if it cannot be reopened for holding.
    if (held == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileW(wide.c_str());
        throw writeFailure(error, folder);
    }
    return std::unique_ptr<HeldProgram>(new HeldProgram(path, qintptr(held)));
#else
    Q_UNUSED(bytes);
    throw Failure(Failure::PathFileAccess, QStringLiteral("Cannot hold the encoder in ") + folder);
#endif
}

bool restrictToCurrentUser(const QString &folder)
{
#ifdef Q_OS_WIN
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    // The first call only asks for the size of the user record; the second fills the buffer.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), Qt::Uninitialized);
    const bool known = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!known)
        return false;
    // One entry: full access for the current user, inherited by every subfolder and file.
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = LPWSTR(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid);
    PACL list = nullptr;
    // No existing list is passed in, so the new list holds that single entry.
    if (SetEntriesInAclW(1, &access, nullptr, &list) != ERROR_SUCCESS)
        return false;
    std::wstring wide = QDir::toNativeSeparators(folder).toStdWString();
    // Protected: nothing inherited from TEMP lets anyone else in.
    const DWORD result = SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, list, nullptr);
    // The list from SetEntriesInAclW is freed here whether or not applying it worked.
    LocalFree(list);
    return result == ERROR_SUCCESS;
#else
    Q_UNUSED(folder);
    // Nothing is changed here, and the result is always true.
    return true;
#endif
}

QString othersCanReplaceEntries(const QString &folder)
{
#ifdef Q_OS_UNIX
    // The canonical path resolves symbolic links, so the folders that are really used get checked;
    // an empty result ends the walk at once.
    QString current = QFileInfo(folder).canonicalFilePath();
    while (!current.isEmpty()) {
        struct stat info {};
        // A folder that cannot be examined ends the walk without a finding.
        if (::stat(QFile::encodeName(current).constData(), &info) != 0)
            break;
        const bool sticky = (info.st_mode & S_ISVTX) != 0;
        // Group write counts only when the group differs from the current effective group.
        const bool othersWrite = (info.st_mode & S_IWOTH) != 0
                                 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid());
        // Folders owned by the current user or by root are accepted.
        if (info.st_uid != ::geteuid() && info.st_uid != 0)
            return current + QStringLiteral(" belongs to another user");
        // With the sticky bit, as on /tmp, others may write but cannot rename or delete entries
        // they do not own.
        if (othersWrite && !sticky)
            return current + QStringLiteral(" can be written by other users");
        if (current == QStringLiteral("/"))
            break;
        // Moves to the parent: "/home/u/enc" then "/home/u", "/home" and "/". The first finding
        // nearest the folder is returned.
        current = QFileInfo(current).path();
    }
    return QString();
#else
    Q_UNUSED(folder);
    return QString();
#endif
}

