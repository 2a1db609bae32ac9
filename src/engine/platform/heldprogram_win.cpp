// HeldProgram and HeldFolder on Windows: handles that share neither writing nor deleting, and
// paths the system resolved when they were opened.

#include "platform/heldprogram.h"

#include "platform/files.h"
#include "util/failure.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <utility>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

namespace brevanta {

namespace {

Failure writeFailure(DWORD error, const QString &folder)
{
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return Failure(Failure::PathFileAccess, QStringLiteral("There is no space left for the encoder in ") + folder);
    return Failure(Failure::PathFileAccess, QStringLiteral("Cannot write the encoder in ") + folder
                                                + QStringLiteral(": ") + systemMessage(error));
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

bool restrictToCurrentUser(HANDLE folder)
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
    // Protected: nothing inherited from TEMP lets anyone else in.
    const DWORD result =
        SetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, list, nullptr);
    LocalFree(list);
    return result == ERROR_SUCCESS;
}

bool isCurrentUser(PSID sid)
{
    QByteArray user = currentUser();
    return sid && !user.isEmpty() && EqualSid(sid, reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid);
}

// The current user, the system, the administrators and the installer service: nobody else may
// own, or change entries of, a folder the encoder is written in.
bool isTrusted(PSID sid)
{
    static const QString installer = QStringLiteral("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
    if (!sid)
        return false;
    if (isCurrentUser(sid) || IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)
        || IsWellKnownSid(sid, WinCreatorOwnerSid))
        return true;
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return false;
    const bool isInstaller = QString::fromWCharArray(text) == installer;
    LocalFree(text);
    return isInstaller;
}

// Why another user could rename or replace entries of the open folder (its owner, or an entry
// of its access list that lets someone else delete what is inside or change the list); empty
// when nobody can. A folder whose security cannot be read counts as unsafe.
QString folderProblem(HANDLE folder, const QString &shown)
{
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &list, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return shown + QStringLiteral(" does not say who may change it");
    const auto freeDescriptor = qScopeGuard([descriptor] { LocalFree(descriptor); });
    if (!isTrusted(owner))
        return shown + QStringLiteral(" belongs to another user");
    if (!list)
        return shown + QStringLiteral(" can be written by other users"); // no list: everyone may
    constexpr ACCESS_MASK changes = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void *entry = nullptr;
        if (!GetAce(list, i, &entry))
            continue;
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        // Entries only handed down to what is made inside do not apply to the folder itself.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        if ((allowed->Mask & changes) != 0 && !isTrusted(PSID(&allowed->SidStart)))
            return shown + QStringLiteral(" can be written by other users");
    }
    return QString();
}

// True when the open file or folder is owned by the current user.
bool ownedByCurrentUser(HANDLE handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor)
        != ERROR_SUCCESS)
        return false;
    const bool own = isCurrentUser(owner);
    LocalFree(descriptor);
    return own;
}

// An entry of an open folder opened by its name there, never by a path: the entry itself, a
// link or junction included (it is not followed). INVALID_HANDLE_VALUE with *error set when it
// cannot be opened.
HANDLE openInside(HANDLE folder, const QString &name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                  DWORD *error)
{
    std::wstring wide = name.toStdWString();
    UNICODE_STRING text;
    text.Buffer = wide.data();
    text.Length = USHORT(wide.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const NTSTATUS result =
        NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                     disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (result < 0) {
        *error = RtlNtStatusToDosError(result);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

struct Entry
{
    QString name;
    DWORD attributes = 0;
};

// The entries of an open folder, "." and ".." left out, as the folder lists them.
QList<Entry> entriesOf(HANDLE folder)
{
    QList<Entry> entries;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, buffer.data(), DWORD(buffer.size()))) {
        kind = FileIdBothDirectoryInfo;
        const char *next = buffer.constData();
        for (;;) {
            const auto *entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(next);
            const QString name =
                QString::fromWCharArray(entry->FileName, qsizetype(entry->FileNameLength / sizeof(wchar_t)));
            if (name != QLatin1String(".") && name != QLatin1String(".."))
                entries.append({name, entry->FileAttributes});
            if (entry->NextEntryOffset == 0)
                break;
            next += entry->NextEntryOffset;
        }
    }
    return entries;
}

DWORD attributesOf(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        return INVALID_FILE_ATTRIBUTES;
    return info.FileAttributes;
}

bool deleteOnClose(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Removes everything inside the open folder. A link or junction is removed as itself and never
// entered: what it leads to, wherever that is, stays whole.
void removeEntries(HANDLE folder)
{
    const QList<Entry> entries = entriesOf(folder);
    for (const Entry &entry : entries) {
        DWORD error = 0;
        HANDLE inner = openInside(folder, entry.name, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
                                  FILE_OPEN, FILE_OPEN_FOR_BACKUP_INTENT, &error);
        if (inner == INVALID_HANDLE_VALUE)
            continue;
        const DWORD attributes = attributesOf(inner);
        const bool listedAsLink = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool openedAsLink =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // A system that opens what a link leads to (Wine) has not opened the link: both stay.
        if (attributes == INVALID_FILE_ATTRIBUTES || (listedAsLink && !openedAsLink)) {
            CloseHandle(inner);
            continue;
        }
        // Both the listing and the entry opened must say it is a plain folder before it is
        // entered: an entry swapped for a junction in between is removed as the link it is.
        if (!listedAsLink && !openedAsLink && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
            && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            removeEntries(inner);
        deleteOnClose(inner);
        CloseHandle(inner);
    }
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
    return CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), FILE_LIST_DIRECTORY | READ_CONTROL,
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

SystemName systemPath(const QString &path)
{
    return SystemName::fromText(path);
}

HeldFolder::~HeldFolder()
{
    if (m_lock >= 0)
        CloseHandle(HANDLE(m_lock));
    // A folder this object made goes through the handle it was made with, never by a path.
    if (m_parent >= 0) {
        removeEntries(HANDLE(m_handle));
        deleteOnClose(HANDLE(m_handle));
    }
    CloseHandle(HANDLE(m_handle));
}

std::unique_ptr<HeldFolder> HeldFolder::open(const SystemName &path, QString *unsafe, QString *why, bool *missing)
{
    const auto cannot = [why, missing](const QString &reason, bool nothingThere) {
        if (why)
            *why = reason;
        if (missing)
            *missing = nothingThere;
        return std::unique_ptr<HeldFolder>();
    };
    const QString given = QDir::toNativeSeparators(path.text());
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
            return cannot(systemMessage(error), error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
        }
        // Windows would say only that a path through a file is not found.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return cannot(reached + QStringLiteral(" is a file, not a folder"), true);
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !hasTrustedOwner(QString::fromStdWString(wide))) {
            if (unsafe)
                *unsafe = reached + QStringLiteral(" is a link that belongs to another user");
            return nullptr;
        }
    }
    HANDLE handle = holdFolder(absolute);
    if (handle == INVALID_HANDLE_VALUE)
        return cannot(systemMessage(GetLastError()), false);
    std::unique_ptr<HeldFolder> held(new HeldFolder(given, qintptr(handle)));
    held->m_resolved = resolvedPathOf(handle);
    if (held->m_resolved.isEmpty())
        return cannot(systemMessage(GetLastError()), false);
    // What was opened is checked, whatever the path showed a moment before.
    if (const QString problem = folderProblem(handle, absolute); !problem.isEmpty()) {
        if (unsafe)
            *unsafe = problem;
        return nullptr;
    }
    return held;
}

std::unique_ptr<HeldFolder> HeldFolder::makeFolder(const QString &prefix, QString *why, bool *noSpace)
{
    *noSpace = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = prefix + randomSuffix();
        // Made and opened in one step, held against deleting from its first moment: another
        // run's sweep of TEMP cannot open it in between and make this open fail.
        DWORD error = 0;
        HANDLE handle = openInside(
            HANDLE(m_handle), name, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC,
            FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE, FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, &error);
        if (handle == INVALID_HANDLE_VALUE) {
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
                continue;
            *noSpace = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
            *why = systemMessage(error);
            return nullptr;
        }
        if (!restrictToCurrentUser(handle)) {
            *why = QStringLiteral("it cannot be made for this user alone");
            deleteOnClose(handle);
            CloseHandle(handle);
            return nullptr;
        }
        const QString resolved = m_resolved + QLatin1Char('\\') + name;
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
    DWORD error = 0;
    HANDLE lock = openInside(HANDLE(m_handle), name, GENERIC_READ | GENERIC_WRITE, 0, FILE_CREATE,
                             FILE_NON_DIRECTORY_FILE, &error);
    if (lock == INVALID_HANDLE_VALUE) {
        *noSpace = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
        *why = systemMessage(error);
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
    // Every step is relative to the held folder and to each folder opened in it: a link or
    // junction, at the top or anywhere inside, is never entered, and a folder is removed only
    // when what was opened is the plain folder of the current user that was listed.
    const QList<Entry> entries = entriesOf(HANDLE(m_handle));
    for (const Entry &entry : entries) {
        if (!entry.name.startsWith(prefix) || (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
            || (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            continue;
        DWORD error = 0;
        HANDLE folder =
            openInside(HANDLE(m_handle), entry.name, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                       kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, &error);
        if (folder == INVALID_HANDLE_VALUE)
            continue; // a live run holds its folder against deleting
        const auto closeFolder = qScopeGuard([folder] { CloseHandle(folder); });
        const DWORD attributes = attributesOf(folder);
        // Where the system opens what a link leads to (Wine), the place it was found at tells.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
            || resolvedPathOf(folder).compare(m_resolved + QLatin1Char('\\') + entry.name, Qt::CaseInsensitive) != 0
            || !ownedByCurrentUser(folder))
            continue;
        HANDLE lock =
            openInside(folder, lockName, GENERIC_READ | GENERIC_WRITE, 0, FILE_OPEN, FILE_NON_DIRECTORY_FILE, &error);
        if (lock == INVALID_HANDLE_VALUE) {
            if (error != ERROR_FILE_NOT_FOUND)
                continue; // its run is alive
            FILE_BASIC_INFO times{};
            FILETIME now{};
            GetSystemTimeAsFileTime(&now);
            const qint64 nowTicks = (qint64(now.dwHighDateTime) << 32) | now.dwLowDateTime;
            if (!GetFileInformationByHandleEx(folder, FileBasicInfo, &times, sizeof times)
                || (nowTicks - times.LastWriteTime.QuadPart) / 10000000 <= graceSeconds)
                continue; // its run may be starting
        } else {
            CloseHandle(lock);
        }
        removeEntries(folder);
        deleteOnClose(folder);
    }
}

} // namespace brevanta
