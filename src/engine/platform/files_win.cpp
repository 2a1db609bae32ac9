// File facts on Windows: attributes and owners as the system keeps them, and names Windows
// keeps for devices reached as the files they are.

#include "platform/files.h"

#include "platform/directories.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <string>

#include <windows.h>

#include <aclapi.h>

namespace brevanta {

namespace {

enum class Owner { Unknown, CurrentUser, System, Other };

bool isProcessUser(PSID sid)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray user(qsizetype(size), Qt::Uninitialized);
    const bool same = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size)
                      && EqualSid(sid, reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid);
    CloseHandle(token);
    return same;
}

// Who owns the entry itself (a link or junction, not what it leads to), by the owner its
// security descriptor names.
Owner ownerOf(const QString &path)
{
    HANDLE entry = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), READ_CONTROL,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE)
        return Owner::Unknown;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool known = GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                       nullptr, &descriptor)
                       == ERROR_SUCCESS;
    CloseHandle(entry);
    Owner result = Owner::Unknown;
    if (known && owner) {
        if (isProcessUser(owner))
            result = Owner::CurrentUser;
        else if (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid))
            result = Owner::System;
        else
            result = Owner::Other;
    }
    if (descriptor)
        LocalFree(descriptor);
    return result;
}

} // namespace

int fileAttributes(const QString &path)
{
    if (path.isEmpty())
        return -1;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return -1;
    int value = 0;
    if (info.isDir())
        value |= AttrDirectory;
    else
        value |= AttrArchive;
    if (info.isHidden())
        value |= AttrHidden;
    if (!info.isWritable())
        value |= AttrReadOnly;
    if (info.isSymLink())
        value |= AttrAlias;
    return value;
}

bool mayBeHidden(const QString &name)
{
    Q_UNUSED(name);
    return true;
}

bool replaceFile(const QString &from, const QString &to, QString *why)
{
    // A name Windows keeps for a device is reached as the file it is.
    const std::wstring source = reachablePath(QDir::toNativeSeparators(from)).toStdWString();
    const std::wstring target = reachablePath(QDir::toNativeSeparators(to)).toStdWString();
    // A file open anywhere cannot be replaced, and others open files for a moment: a virus
    // scanner, the indexer, another run of this program checking what it wrote. Such a hold is
    // waited out for a while; one that lasts is the failure's reason.
    constexpr int kTries = 20;
    constexpr DWORD kWaitMilliseconds = 50;
    for (int tried = 1;; ++tried) {
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tried == kTries) {
            if (why)
                *why = systemMessage(int(error));
            return false;
        }
        Sleep(kWaitMilliseconds);
    }
}

bool hasTrustedOwner(const QString &path)
{
    const Owner owner = ownerOf(path);
    return owner == Owner::CurrentUser || owner == Owner::System;
}

bool isOwnedByCurrentUser(const QString &path)
{
    return ownerOf(path) == Owner::CurrentUser;
}

bool isLinkOfAnotherUser(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
           && !hasTrustedOwner(path);
}

QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    return QString::number(info.size()) + u' ' + QString::number(info.lastModified().toMSecsSinceEpoch()) + u' '
           + QString::number(info.birthTime().toMSecsSinceEpoch());
}

QString systemMessage(int error)
{
    wchar_t *text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString words = length > 0 ? QString::fromWCharArray(text, qsizetype(length)).trimmed() : QString();
    if (text)
        LocalFree(text);
    if (words.isEmpty())
        words = QStringLiteral("system error %1").arg(error);
    while (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    return words;
}

FileKind fileKind(const QString &path)
{
    // Asked of the system itself, through the form that reaches a file named as a device
    // ("nul.avi") as the file it is; what the name opens then tells a file from a device.
    if (path.isEmpty())
        return FileKind::Missing;
    const std::wstring wide = reachablePath(QDir::toNativeSeparators(path)).toStdWString();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return FileKind::Missing;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileKind::Folder;
    HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FileKind::Regular; // there, and its reading will say why it cannot be read
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other;
}

bool giveUsualNewFileMode(const QString &path, const QString &source)
{
    Q_UNUSED(path);
    Q_UNUSED(source);
    return true;
}

SystemName temporaryFolderSystemPath()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return SystemName::fromText(temp.isEmpty() ? QDir::toNativeSeparators(QDir::tempPath()) : temp);
}

// Files are handed to children by name here: nothing is opened.
OpenRegularFile::OpenRegularFile(const QString &path, Access access)
{
    Q_UNUSED(path);
    Q_UNUSED(access);
    m_why = QStringLiteral("files are handed on by name here");
}

qint64 OpenRegularFile::size() const
{
    return -1;
}

bool OpenRegularFile::isAt(const QString &path) const
{
    Q_UNUSED(path);
    return false;
}

QString OpenRegularFile::whereNow() const
{
    return {};
}

OpenRegularFile::~OpenRegularFile() = default;

bool fewerDescriptorsThan(int needed)
{
    Q_UNUSED(needed);
    return false;
}

} // namespace brevanta
