#include "platform/heldprogram.h"

#include "platform/files.h"
#include "util/failure.h"
#include "util/nameencoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QDateTime>
#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <utility>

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
#define MFD_EXEC 0x0010U
#endif
#endif
#ifdef Q_OS_UNIX
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#endif

namespace brevanta {

namespace {

QMutex g_registryLock;

QHash<QString, qintptr> &registry()
{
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
    char own[40];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", writable);
    const int readable = ::open(own, O_RDONLY | O_CLOEXEC);
    const int error = errno;
    ::close(writable);
    errno = error;
    return readable;
}

Failure writeFailure(int error, const QString &folder)
{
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
    int descriptor = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (descriptor < 0)
        throw writeFailure(errno, folderName);
    if (!writeAll(descriptor, bytes) || ::fchmod(descriptor, 0700) != 0 || (descriptor = readOnlyInstead(descriptor)) < 0) {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        ::unlinkat(folder, name.constData(), 0);
        throw writeFailure(error, folderName);
    }
    struct statvfs mount {};
    if (::fstatvfs(descriptor, &mount) == 0 && (mount.f_flag & ST_NOEXEC) != 0) {
        ::close(descriptor);
        ::unlinkat(folder, name.constData(), 0);
        throw Failure(Failure::PermissionDenied,
                      QStringLiteral("Programs cannot run from ") + folderName + QStringLiteral(": it is mounted noexec"));
    }
    return descriptor;
}
#endif

#ifdef Q_OS_WIN
Failure writeFailure(DWORD error, const QString &folder)
{
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return Failure(Failure::PathFileAccess, QStringLiteral("There is no space left for the encoder in ") + folder);
    return Failure(Failure::PathFileAccess, QStringLiteral("Cannot write the encoder in ") + folder
                                                + QStringLiteral(" (system error %1)").arg(error));
}
#endif

} // namespace

HeldProgram::HeldProgram(QString path, qintptr handle) : m_path(std::move(path)), m_handle(handle)
{
    const QMutexLocker locker(&g_registryLock);
    registry().insert(m_path, m_handle);
}

HeldProgram::~HeldProgram()
{
    {
        const QMutexLocker locker(&g_registryLock);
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
    return int(registry().value(path, -1));
#else
    Q_UNUSED(path);
    return -1;
#endif
}

std::unique_ptr<HeldProgram> HeldProgram::inMemory(const QByteArray &bytes, const QString &path, QString *why)
{
#ifdef Q_OS_LINUX
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    int descriptor = ::memfd_create(name.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (descriptor < 0 && errno == EINVAL) // a system older than the flag: such files may run
        descriptor = ::memfd_create(name.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor < 0) {
        const int error = errno;
        if (why)
            *why = error == EACCES ? QStringLiteral("The system refuses to run programs held in memory (vm.memfd_noexec)")
                                   : QStringLiteral("No program can be held in memory: ") + systemText(error);
        return nullptr;
    }
    // Sealed, nothing can change the bytes any more, not even through this descriptor.
    constexpr int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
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
    if (why)
        *why = QString();
    return nullptr;
#endif
}

std::unique_ptr<HeldProgram> HeldProgram::written(const QByteArray &bytes, const QString &path)
{
    const QString folder = folderOf(path);
#ifdef Q_OS_LINUX
    const int descriptor = writeRunnable(AT_FDCWD, QFile::encodeName(path), bytes, folder);
    return std::unique_ptr<HeldProgram>(new HeldProgram(path, descriptor));
#elif defined(Q_OS_WIN)
    const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw writeFailure(GetLastError(), folder);
    const char *next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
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

namespace {

constexpr int kMaxLinks = 40; // as the system follows them
const QString kNameCharacters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

QString randomSuffix()
{
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += kNameCharacters.at(int(QRandomGenerator::system()->bounded(kNameCharacters.size())));
    return suffix;
}

#ifdef Q_OS_LINUX
bool isTrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

// Why another user could rename or replace entries in this folder; empty when nobody can.
QString folderProblem(const struct stat &info, const QString &shown)
{
    const bool sticky = (info.st_mode & S_ISVTX) != 0;
    const bool othersWrite =
        (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid());
    if (!isTrustedOwner(info.st_uid))
        return shown + QStringLiteral(" belongs to another user");
    if (othersWrite && !sticky)
        return shown + QStringLiteral(" can be written by other users");
    return QString();
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The names in the folder that start with `start`, "." and ".." left out.
QList<QByteArray> entryNames(int folder, const QByteArray &start = {})
{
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
        struct stat info {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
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
#endif

#ifdef Q_OS_WIN
// The current user's token information, or nothing.
QByteArray currentUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), Qt::Uninitialized);
    const bool known = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    return known ? buffer : QByteArray();
}

bool restrictToCurrentUser(const QString &folder)
{
    QByteArray user = currentUser();
    if (user.isEmpty())
        return false;
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = LPWSTR(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid);
    PACL list = nullptr;
    if (SetEntriesInAclW(1, &access, nullptr, &list) != ERROR_SUCCESS)
        return false;
    std::wstring wide = QDir::toNativeSeparators(folder).toStdWString();
    // Protected: nothing inherited from TEMP lets anyone else in.
    const DWORD result = SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, list, nullptr);
    LocalFree(list);
    return result == ERROR_SUCCESS;
}

// True when the link (a junction or a symbolic link, not what it leads to) is owned by the
// current user, the system or the administrators.
bool linkHasTrustedOwner(const std::wstring &link)
{
    HANDLE handle = CreateFileW(link.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool known = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                       nullptr, &descriptor) == ERROR_SUCCESS;
    CloseHandle(handle);
    bool trusted = false;
    if (known && owner) {
        QByteArray user = currentUser();
        trusted = (!user.isEmpty() && EqualSid(owner, reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid))
                  || IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
    }
    if (descriptor)
        LocalFree(descriptor);
    return trusted;
}

QString resolvedPathOf(HANDLE handle)
{
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= buffer.size())
        return QString();
    QString path = QString::fromWCharArray(buffer.data(), qsizetype(length));
    if (path.startsWith(QStringLiteral("\\\\?\\UNC\\")))
        path = QStringLiteral("\\\\") + path.mid(8);
    else if (path.startsWith(QStringLiteral("\\\\?\\")))
        path = path.mid(4);
    return path;
}

HANDLE holdFolder(const QString &path)
{
    // Shared for reading and writing, never for deleting: while held it cannot be renamed or removed.
    return CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}
#endif

} // namespace

QByteArray systemPath(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString shownPath(QByteArrayView path)
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(QString::fromUtf8(path));
#else
    QString text;
    qsizetype i = 0;
    while (i < path.size()) {
        qsizetype length = 1;
        while (length <= 4 && i + length <= path.size() && !isFaithfulName(path.sliced(i, length)))
            ++length;
        if (length <= 4 && i + length <= path.size()) {
            text += QString::fromUtf8(path.sliced(i, length));
            i += length;
        } else {
            text += QStringLiteral("\\x") + QString::number(uchar(path[i]), 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return text;
#endif
}

HeldFolder::HeldFolder(QString path, qintptr handle) : m_path(std::move(path)), m_handle(handle) {}

HeldFolder::~HeldFolder()
{
#ifdef Q_OS_LINUX
    if (m_parent >= 0) {
        removeEntries(int(m_handle));
        ::unlinkat(int(m_parent), QFile::encodeName(m_name).constData(), AT_REMOVEDIR);
        ::close(int(m_parent));
    }
    if (m_lock >= 0)
        ::close(int(m_lock));
    ::close(int(m_handle));
#elif defined(Q_OS_WIN)
    if (m_lock >= 0)
        CloseHandle(HANDLE(m_lock));
    CloseHandle(HANDLE(m_handle));
    if (m_parent >= 0)
        QDir(m_resolved).removeRecursively();
#endif
}

std::unique_ptr<HeldFolder> HeldFolder::open(QByteArrayView path, QString *unsafe, QString *why, bool *missing)
{
    const auto cannot = [why, missing](const QString &reason, bool nothingThere) {
        if (why)
            *why = reason;
        if (missing)
            *missing = nothingThere;
        return std::unique_ptr<HeldFolder>();
    };
#ifdef Q_OS_LINUX
    const auto refuse = [unsafe](const QString &reason) {
        if (unsafe)
            *unsafe = reason;
        return std::unique_ptr<HeldFolder>();
    };
    const auto failed = [&cannot](int error) {
        return cannot(systemText(error), error == ENOENT || error == ENOTDIR);
    };
    QByteArray whole(path.data(), path.size());
    if (whole.isEmpty())
        return failed(ENOENT);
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
    const auto startAtRoot = [&]() -> QString {
        if (folder >= 0)
            ::close(folder);
        folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        reached = "/";
        struct stat info {};
        if (folder < 0 || ::fstat(folder, &info) != 0)
            return QStringLiteral("/ cannot be opened");
        return folderProblem(info, QStringLiteral("/"));
    };
    const auto closeFolder = qScopeGuard([&folder] {
        if (folder >= 0)
            ::close(folder);
    });
    if (const QString problem = startAtRoot(); !problem.isEmpty())
        return refuse(problem);
    QList<QByteArray> pending = whole.split('/');
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        const QByteArray here = joined(reached, name);
        struct stat info {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(errno);
        if (S_ISLNK(info.st_mode)) {
            if (!isTrustedOwner(info.st_uid))
                return refuse(shownPath(here) + QStringLiteral(" is a link that belongs to another user"));
            if (++links > kMaxLinks)
                return failed(ELOOP);
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
            if (length < 0)
                return failed(errno);
            target.truncate(length);
            pending = target.split('/') + pending;
            if (target.startsWith('/')) {
                if (const QString problem = startAtRoot(); !problem.isEmpty())
                    return refuse(problem);
            }
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            return failed(ENOTDIR);
        const int next = ::openat(folder, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return failed(errno);
        ::close(folder);
        folder = next;
        reached = here;
        // What was opened is checked, whatever the name showed a moment before.
        if (::fstat(folder, &info) != 0)
            return failed(errno);
        if (const QString problem = folderProblem(info, shownPath(here)); !problem.isEmpty())
            return refuse(problem);
    }
    const int held = std::exchange(folder, -1);
    return std::unique_ptr<HeldFolder>(new HeldFolder(shownPath(path), held));
#elif defined(Q_OS_WIN)
    const QString given = QDir::toNativeSeparators(QString::fromUtf8(path));
    const QString absolute = QDir::toNativeSeparators(QFileInfo(given).absoluteFilePath());
    // Each junction or symbolic link on the way is checked for its own owner: another user's
    // could be re-pointed.
    const QStringList names = absolute.split(QLatin1Char('\\'));
    QString reached;
    for (const QString &name : names) {
        reached = reached.isEmpty() ? name : reached + QLatin1Char('\\') + name;
        if (name.isEmpty() || reached.endsWith(QLatin1Char(':')))
            continue;
        const std::wstring wide = reached.toStdWString();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            return cannot(QStringLiteral("system error %1").arg(error),
                          error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !linkHasTrustedOwner(wide)) {
            if (unsafe)
                *unsafe = reached + QStringLiteral(" is a link that belongs to another user");
            return nullptr;
        }
    }
    HANDLE handle = holdFolder(absolute);
    if (handle == INVALID_HANDLE_VALUE)
        return cannot(QStringLiteral("system error %1").arg(GetLastError()), false);
    std::unique_ptr<HeldFolder> held(new HeldFolder(given, qintptr(handle)));
    held->m_resolved = resolvedPathOf(handle);
    if (held->m_resolved.isEmpty())
        return cannot(QStringLiteral("system error %1").arg(GetLastError()), false);
    return held;
#else
    Q_UNUSED(unsafe);
    return cannot(QStringLiteral("not supported"), false);
#endif
}

std::unique_ptr<HeldFolder> HeldFolder::makeFolder(const QString &prefix, QString *why, bool *noSpace)
{
    *noSpace = false;
#ifdef Q_OS_LINUX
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
        const int parent = made < 0 ? -1 : ::fcntl(int(m_handle), F_DUPFD_CLOEXEC, 0);
        if (made < 0 || parent < 0) {
            *why = systemText(errno);
            if (made >= 0)
                ::close(made);
            ::unlinkat(int(m_handle), native.constData(), AT_REMOVEDIR);
            return nullptr;
        }
        std::unique_ptr<HeldFolder> folder(
            new HeldFolder(m_path + (m_path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name, made));
        folder->m_parent = parent;
        folder->m_name = name;
        return folder;
    }
    *why = systemText(EEXIST);
    return nullptr;
#elif defined(Q_OS_WIN)
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = prefix + randomSuffix();
        const QString resolved = m_resolved + QLatin1Char('\\') + name;
        if (!CreateDirectoryW(resolved.toStdWString().c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS)
                continue;
            *noSpace = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
            *why = QStringLiteral("system error %1").arg(error);
            return nullptr;
        }
        HANDLE handle = restrictToCurrentUser(resolved) ? holdFolder(resolved) : INVALID_HANDLE_VALUE;
        if (handle == INVALID_HANDLE_VALUE) {
            *why = QStringLiteral("it cannot be made for this user alone");
            RemoveDirectoryW(resolved.toStdWString().c_str());
            return nullptr;
        }
        std::unique_ptr<HeldFolder> folder(new HeldFolder(m_path + QLatin1Char('\\') + name, qintptr(handle)));
        folder->m_resolved = resolved;
        folder->m_parent = 0;
        folder->m_name = name;
        return folder;
    }
    *why = QStringLiteral("no free name");
    return nullptr;
#else
    Q_UNUSED(prefix);
    *why = QStringLiteral("not supported");
    return nullptr;
#endif
}

bool HeldFolder::takeLock(const QString &name, QString *why, bool *noSpace)
{
    *noSpace = false;
#ifdef Q_OS_LINUX
    // Locked under another name first, then renamed into place: a run clearing folders never
    // finds this one's lock free.
    const QByteArray final = QFile::encodeName(name);
    const QByteArray making = final + '.' + QFile::encodeName(randomSuffix());
    const int lock = ::openat(int(m_handle), making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    m_lock = lock;
    return true;
#elif defined(Q_OS_WIN)
    // Shared with nobody: another run's attempt to open it fails while this one lives.
    HANDLE lock = CreateFileW((m_resolved + QLatin1Char('\\') + name).toStdWString().c_str(),
                              GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *noSpace = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
        *why = QStringLiteral("system error %1").arg(error);
        return false;
    }
    m_lock = qintptr(lock);
    return true;
#else
    Q_UNUSED(name);
    *why = QStringLiteral("not supported");
    return false;
#endif
}

std::unique_ptr<HeldProgram> HeldFolder::writeProgram(const QString &name, const QByteArray &bytes)
{
    const QString path = m_path + (m_path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
#ifdef Q_OS_LINUX
    const int descriptor = writeRunnable(int(m_handle), QFile::encodeName(name), bytes, QDir::toNativeSeparators(m_path));
    return std::unique_ptr<HeldProgram>(new HeldProgram(path, descriptor));
#elif defined(Q_OS_WIN)
    return HeldProgram::written(bytes, m_resolved + QLatin1Char('\\') + name);
#else
    Q_UNUSED(bytes);
    throw Failure(Failure::PathFileAccess, QStringLiteral("Cannot hold the encoder in ") + path);
#endif
}

void HeldFolder::removeAbandonedFolders(const QString &prefix, const QString &lockName, qint64 graceSeconds)
{
#ifdef Q_OS_LINUX
    const QList<QByteArray> names = entryNames(int(m_handle), QFile::encodeName(prefix));
    const QByteArray lockFile = QFile::encodeName(lockName);
    for (const QByteArray &name : std::as_const(names)) {
        const int folder = ::openat(int(m_handle), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
        struct stat info {};
        if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid())
            continue;
        const int lock = ::openat(folder, lockFile.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0) {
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
#elif defined(Q_OS_WIN)
    const QFileInfoList folders = QDir(m_resolved).entryInfoList({prefix + QLatin1Char('*')},
                                                                 QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        const QString path = folder.absoluteFilePath();
        if (!isOwnedByCurrentUser(path))
            continue;
        const std::wstring lock = QDir::toNativeSeparators(QDir(path).filePath(lockName)).toStdWString();
        HANDLE held = CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND
                || folder.lastModified().secsTo(QDateTime::currentDateTime()) <= graceSeconds)
                continue; // its run is alive, or may be starting
        } else {
            CloseHandle(held);
        }
        QDir(path).removeRecursively();
    }
#else
    Q_UNUSED(prefix);
    Q_UNUSED(lockName);
    Q_UNUSED(graceSeconds);
#endif
}

} // namespace brevanta
