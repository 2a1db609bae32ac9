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

// The system's listing itself: every name exactly as the folder holds it, also one that holds a
// character Windows forbids (a share written from Linux), which the walk then refuses by name.
void listFolderEntries(const QString &folder, const std::function<void(const FolderEntry &entry)> &take)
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
        take(FolderEntry{name, name.toUtf8(), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, true,
                         isLink && isLinkOfAnotherUser(QDir(folder).filePath(name))});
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

QString unusableNameReason(QStringView name, bool windowsRules)
{
    if (!windowsRules)
        return QString();
    for (const QChar c : name) {
        if (c == u':')
            return QStringLiteral("Windows reads the colon in this name as naming a stream of another file, not a "
                                  "file of its own: it cannot be opened.");
        if (c.unicode() < 32)
            return QStringLiteral("Its name holds a control character (%1), which Windows does not allow in names: "
                                  "it cannot be opened here.")
                .arg(QStringLiteral("0x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
        if (QStringView(u"<>\"/\\|?*").contains(c))
            return QStringLiteral("Its name holds %1, which Windows does not allow in names (the file was made by "
                                  "another system): it cannot be opened here.")
                .arg(c);
    }
    return QString();
}

bool isDeviceName(QStringView name, bool windowsRules)
{
    if (!windowsRules)
        return false;
    // Before the first dot, blanks at the end not counting: "CON.avi" and "nul .txt" are devices.
    QStringView stem = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    while (stem.endsWith(u' '))
        stem.chop(1);
    for (const QStringView device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
        if (stem.compare(device, Qt::CaseInsensitive) == 0)
            return true;
    }
    // COM1 to COM9 and LPT1 to LPT9, the superscript digits included.
    if (stem.size() == 4
        && (stem.left(3).compare(u"COM", Qt::CaseInsensitive) == 0
            || stem.left(3).compare(u"LPT", Qt::CaseInsensitive) == 0)) {
        const QChar digit = stem.at(3);
        return (digit >= u'1' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' || digit == u'\u00b3';
    }
    return false;
}

QString reachablePath(const QString &path, bool windowsRules)
{
    if (!windowsRules || path.startsWith(QStringLiteral("\\\\?\\")) || path.startsWith(QStringLiteral("\\\\.\\")))
        return path;
    const QString native = QString(path).replace(u'/', u'\\');
    const QString name = native.mid(native.lastIndexOf(u'\\') + 1);
    if (name.isEmpty() || name == u"." || name == u".."
        || (!isDeviceName(name, true) && !name.endsWith(u'.') && !name.endsWith(u' ')))
        return path;
    QString absolute = native;
    const bool fromDrive =
        native.size() >= 3 && native.at(0).isLetter() && native.at(1) == u':' && native.at(2) == u'\\';
    if (native.startsWith(QStringLiteral("\\\\")))
        return QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    if (!fromDrive)
        absolute = QDir::toNativeSeparators(QDir::current().absoluteFilePath(path));
    return QStringLiteral("\\\\?\\") + absolute;
}

void listFolder(const QString &folder, const std::function<void(const QString &name, bool isFolder)> &take)
{
    listFolderEntries(folder, [&take](const FolderEntry &entry) {
        if (entry.isFaithful && !entry.isLinkOfAnotherUser)
            take(entry.name, entry.isFolder);
    });
}

} // namespace brevanta
