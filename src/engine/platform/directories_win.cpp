// Folder listings and file facts on Windows.

#include "platform/directories.h"

#include "platform/files.h"
#include "util/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <windows.h>

namespace brevanta {

// The system's listing itself: every name exactly as the folder holds it, also one that holds a
// character Windows forbids (a share written from Linux), which the walk then refuses by name.
void listFolderEntries(const QString &folder, const std::function<void(const FolderEntry &entry)> &take,
                       const std::function<bool(const QString &name)> &wanted)
{
    QString pattern = QDir::toNativeSeparators(folder);
    if (!pattern.endsWith(QLatin1Char('\\')))
        pattern += QLatin1Char('\\');
    pattern += QLatin1Char('*');
    WIN32_FIND_DATAW data{};
    HANDLE find =
        FindFirstFileExW(pattern.toStdWString().c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        switch (error) {
        case ERROR_FILE_NOT_FOUND: return; // nothing in it, not even "." (a drive's root)
        case ERROR_ACCESS_DENIED: throw Failure(Failure::PermissionDenied);
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME:
        case ERROR_CANT_RESOLVE_FILENAME: throw Failure(Failure::PathNotFound);
        default: throw Failure(Failure::PathFileAccess, systemMessage(int(error)));
        }
    }
    const auto closeFind = qScopeGuard([find] { FindClose(find); });
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // Names there are UTF-16, which the program holds exactly; a link or junction to a
        // folder carries the folder's mark.
        const bool isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        FolderEntry entry{SystemName::fromText(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                          isLink && isLinkOfAnotherUser(QDir(folder).filePath(name))};
        if (!entry.isFolder && !entry.isLinkOfAnotherUser && wanted && wanted(name))
            entry.isOpenable = canOpenFile(QDir(folder).filePath(name));
        take(entry);
    } while (FindNextFileW(find, &data));
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES)
        throw Failure(Failure::PathFileAccess, systemMessage(int(error)));
}

// The volume's serial number and the file's index: a canonical path cannot see that two hard
// links, or two spellings differing in letter case or short names, are one file.
QString fileIdentity(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString native = reachablePath(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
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

FolderLook lookAtFolder(const QString &path)
{
    FolderLook look;
    const int attributes = fileAttributes(path);
    look.isFolder = attributes >= 0 && (attributes & AttrDirectory) != 0;
    look.isKeptBySystem = attributes == kHiddenSystemFolder || attributes == kHiddenSystemAliasFolder;
    if (look.isFolder)
        look.identity = fileIdentity(path);
    return look;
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

void listFolderCheckingFiles(const QString &folder, const std::function<bool(QStringView name)> &wanted,
                             const std::function<void(const QString &name, const ListedEntry &entry)> &take)
{
    listFolderEntries(
        folder,
        [&](const FolderEntry &entry) {
            if (entry.name.isExact() && !entry.isLinkOfAnotherUser)
                take(entry.name.text(), ListedEntry{entry.isFolder, entry.isOpenable, {}});
        },
        [&wanted](const QString &name) { return wanted(name); });
}

} // namespace brevanta
