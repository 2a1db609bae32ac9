// HeldProgram and HeldFolder on Windows: handles that share neither writing nor deleting, and
// paths the system resolved when they were opened.

#include "platform/heldprogram.h"

#include "platform/files.h"
#include "util/failure.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <utility>

#include <windows.h>
#include <aclapi.h>

namespace brevanta {

namespace {

Failure writeFailure(DWORD error, const QString &folder)
{
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return Failure(Failure::PathFileAccess, QStringLiteral("There is no space left for the encoder in ") + folder);
    return Failure(Failure::PathFileAccess, QStringLiteral("Cannot write the encoder in ") + folder
                                                + QStringLiteral(" (system error %1)").arg(error));
}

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
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, list, nullptr);
    LocalFree(list);
    return result == ERROR_SUCCESS;
}

// True when the link (a junction or a symbolic link, not what it leads to) is owned by the
// current user, the system or the administrators.
bool linkHasTrustedOwner(const std::wstring &link)
{
    HANDLE handle =
        CreateFileW(link.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool known = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                       nullptr, &descriptor)
                       == ERROR_SUCCESS;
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

} // namespace

HeldProgram::~HeldProgram()
{
    CloseHandle(HANDLE(m_handle));
}

// No program can be held in memory here: it is written to a run folder.
std::unique_ptr<HeldProgram> HeldProgram::inMemory(const QByteArray &bytes, const QString &path, QString *why)
{
    Q_UNUSED(bytes);
    Q_UNUSED(path);
    if (why)
        *why = QString();
    return nullptr;
}

std::unique_ptr<HeldProgram> HeldProgram::written(const QByteArray &bytes, const QString &path)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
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
}

QByteArray systemPath(const QString &path)
{
    return path.toUtf8();
}

QString shownPath(QByteArrayView path)
{
    return QDir::toNativeSeparators(QString::fromUtf8(path));
}

HeldFolder::~HeldFolder()
{
    if (m_lock >= 0)
        CloseHandle(HANDLE(m_lock));
    CloseHandle(HANDLE(m_handle));
    if (m_parent >= 0)
        QDir(m_resolved).removeRecursively();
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
}

std::unique_ptr<HeldFolder> HeldFolder::makeFolder(const QString &prefix, QString *why, bool *noSpace)
{
    *noSpace = false;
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
}

bool HeldFolder::takeLock(const QString &name, QString *why, bool *noSpace)
{
    *noSpace = false;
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
}

std::unique_ptr<HeldProgram> HeldFolder::writeProgram(const QString &name, const QByteArray &bytes)
{
    return HeldProgram::written(bytes, m_resolved + QLatin1Char('\\') + name);
}

void HeldFolder::removeAbandonedFolders(const QString &prefix, const QString &lockName, qint64 graceSeconds)
{
    const QFileInfoList folders =
        QDir(m_resolved).entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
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
}

} // namespace brevanta
