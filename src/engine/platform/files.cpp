#include "platform/files.h"

#include "platform/directories.h"

#include "util/failure.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif
#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#endif

namespace brevanta {

namespace {

[[maybe_unused]] std::filesystem::path toFsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

#ifdef Q_OS_UNIX
// The system's links (root's) are as safe as the user's own.
bool isOtherUsers(uid_t owner)
{
    return owner != ::geteuid() && owner != 0;
}
#endif

#ifdef Q_OS_LINUX
constexpr int kMostLinks = 40; // as the system follows them

// The first link of another user on the way to the path, links followed as the system follows
// them; empty when there is none, or the way cannot be walked (the open then says why).
QByteArray foreignLinkOnTheWay(QByteArray path)
{
    if (!path.startsWith('/')) {
        char *current = ::getcwd(nullptr, 0);
        if (!current)
            return {};
        path = QByteArray(current) + '/' + path;
        std::free(current);
    }
    QByteArray reached = "/";
    QList<QByteArray> pending = path.split('/');
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            // What is reached holds no link: its parent is the folder above.
            reached.truncate(std::max(qsizetype(1), reached.lastIndexOf('/')));
            continue;
        }
        const QByteArray here = reached.endsWith('/') ? reached + name : reached + '/' + name;
        struct stat info = {};
        if (::lstat(here.constData(), &info) != 0)
            return {};
        if (!S_ISLNK(info.st_mode)) {
            reached = here;
            continue;
        }
        if (isOtherUsers(info.st_uid))
            return here;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(here.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || ++links > kMostLinks)
            return {};
        target.truncate(length);
        if (target.startsWith('/'))
            reached = "/";
        pending = target.split('/') + pending;
    }
    return {};
}

// The name the system has for an open file now; empty when it has none.
QByteArray descriptorPath(int descriptor)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink(link, target.data(), size_t(target.size()));
    if (size <= 0 || size >= target.size())
        return {};
    target.truncate(size);
    return target;
}

// Why a source opened for reading must not be used, or nothing: a link of another user may
// have led to it, or the name no longer leads to it (a swap after the walk or the check).
QString sourceRouteProblem(int descriptor, const QByteArray &path)
{
    // The common case in one call: where the open file's own name is the path as given, no link
    // was on the way and the name still leads to this very file.
    if (path.startsWith('/') && descriptorPath(descriptor) == path)
        return {};
    if (const QByteArray link = foreignLinkOnTheWay(path); !link.isEmpty())
        return QStringLiteral("it is reached through %1, a link that belongs to another user")
            .arg(QFile::decodeName(link));
    struct stat open = {}, named = {};
    if (::fstat(descriptor, &open) != 0 || ::stat(path.constData(), &named) != 0 || open.st_dev != named.st_dev
        || open.st_ino != named.st_ino)
        return QStringLiteral("it was replaced while it was opened");
    return {};
}

// Marks a file this run writes as a live run's: an open file description lock, held as long as
// the encoder holds the file (it inherits the description), and never by a run that is gone.
void markAsWritten(int descriptor)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(descriptor, F_OFD_SETLK, &lock); // where the file system has no locks, nothing marks
}
#endif

} // namespace

int fileAttributes(const QString &path)
{
    if (path.isEmpty())
        return -1;
#ifdef Q_OS_WIN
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
#else
    const QByteArray native = QFile::encodeName(path);
    struct stat linkStat = {};
    if (::lstat(native.constData(), &linkStat) != 0)
        return -1;
    int value = 0;
    struct stat target = linkStat;
    if (S_ISLNK(linkStat.st_mode)) {
        value |= AttrAlias;
        if (::stat(native.constData(), &target) != 0)
            return value;
    }
    if (S_ISDIR(target.st_mode))
        value |= AttrDirectory;
    else if (S_ISREG(target.st_mode))
        value |= AttrArchive;
    // Without trailing separators, "folder/" and "folder" get the same name.
    const QString name = QFileInfo(withoutTrailingSeparator(path, u'/')).fileName();
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
        value |= AttrHidden;
    if (::access(native.constData(), W_OK) != 0)
        value |= AttrReadOnly;
    return value;
#endif
}

bool mayBeHidden(const QString &name)
{
#ifdef Q_OS_WIN
    Q_UNUSED(name);
    return true;
#else
    return name.startsWith(QLatin1Char('.'));
#endif
}

bool replaceFile(const QString &from, const QString &to, QString *why)
{
#ifdef Q_OS_WIN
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
#else
    std::error_code error;
    std::filesystem::rename(toFsPath(from), toFsPath(to), error);
    if (error && why)
        *why = systemMessage(error.value());
    return !error;
#endif
}

#ifdef Q_OS_WIN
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
#endif

bool hasTrustedOwner(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !isOtherUsers(info.st_uid);
#else
    const Owner owner = ownerOf(path);
    return owner == Owner::CurrentUser || owner == Owner::System;
#endif
}

bool isOwnedByCurrentUser(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == ::geteuid();
#else
    return ownerOf(path) == Owner::CurrentUser;
#endif
}

bool isLinkOfAnotherUser(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode)
           && isOtherUsers(info.st_uid);
#else
    const DWORD attributes = GetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
           && !hasTrustedOwner(path);
#endif
}

QString fileStamp(const QString &path)
{
#ifdef Q_OS_LINUX
    struct statx info = {};
    if (path.isEmpty()
        || ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &info)
               != 0)
        return {};
    const auto time = [](const statx_timestamp &at) {
        return QString::number(qint64(at.tv_sec)) + u'.' + QString::number(at.tv_nsec);
    };
    QString stamp = QString::number(quint64(info.stx_size)) + u' ' + time(info.stx_mtime);
    if ((info.stx_mask & STATX_BTIME) != 0)
        stamp += u' ' + time(info.stx_btime);
    return stamp;
#else
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    return QString::number(info.size()) + u' ' + QString::number(info.lastModified().toMSecsSinceEpoch()) + u' '
           + QString::number(info.birthTime().toMSecsSinceEpoch());
#endif
}

QString systemMessage(int error)
{
#ifdef Q_OS_WIN
    wchar_t *text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString words = length > 0 ? QString::fromWCharArray(text, qsizetype(length)).trimmed() : QString();
    if (text)
        LocalFree(text);
    if (words.isEmpty())
        words = QStringLiteral("system error %1").arg(error);
#else
    QString words = QString::fromLocal8Bit(std::strerror(error));
#endif
    while (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    return words;
}

FileKind fileKind(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileKind::Missing;
    if (S_ISREG(info.st_mode))
        return FileKind::Regular;
    return S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Other;
#else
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
#endif
}

bool giveUsualNewFileMode(const QString &path, const QString &source)
{
#ifdef Q_OS_UNIX
    // The umask can only be read by setting it; the program has one thread that touches it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    const QByteArray native = QFile::encodeName(path);
    struct stat from = {}, made = {};
    if (!source.isEmpty()) {
        if (::stat(QFile::encodeName(source).constData(), &from) != 0 || ::stat(native.constData(), &made) != 0)
            return false; // the private mode stays
        // The group of the output is not always the source's: another group gets what others get.
        const mode_t group = from.st_gid == made.st_gid ? from.st_mode & 0070 : (from.st_mode & 0007) << 3;
        mode &= 0700 | group | (from.st_mode & 0007);
    }
    return ::chmod(native.constData(), mode) == 0;
#else
    Q_UNUSED(path);
    Q_UNUSED(source);
    return true;
#endif
}

bool makeExecutable(const QString &path)
{
    QFile file(path);
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner
                               | QFileDevice::WriteOwner);
}

QByteArray temporaryFolderSystemPath()
{
#ifdef Q_OS_WIN
    const QString temp = qEnvironmentVariable("TEMP");
    return (temp.isEmpty() ? QDir::toNativeSeparators(QDir::tempPath()) : temp).toUtf8();
#else
    const QByteArray temp = qgetenv("TEMP");
    return temp.isEmpty() ? QFile::encodeName(QDir::tempPath()) : temp;
#endif
}

bool pathExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).lastModified().isValid();
}

bool isFolder(const QString &path)
{
    const int attributes = fileAttributes(path);
    return attributes >= 0 && (attributes & AttrDirectory) != 0;
}

QString specialFolderPath(int folderId)
{
    if (folderId != 0)
        return {};
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString desktopPath()
{
    const QString desktop = specialFolderPath(0);
    if (desktop.isEmpty())
        throw Failure(Failure::InvalidArgument);
    return desktop + nativeSeparator();
}

OpenRegularFile::OpenRegularFile(const QString &path, Access access)
{
#ifdef Q_OS_LINUX
    // A source may be reached through links; the unfinished output is this program's own file.
    int flags = O_RDONLY;
    if (access == Writing)
        flags = O_WRONLY | O_NOFOLLOW;
    else if (access == CreatingNew)
        flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    const QByteArray native = QFile::encodeName(path);
    const int descriptor = ::open(native.constData(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (descriptor < 0) {
        m_nameTaken = access == CreatingNew && errno == EEXIST;
        m_why = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        m_why = QStringLiteral("it is not a regular file");
        return;
    }
    // Checked once open, so nothing swapped in after an earlier look gets past.
    if (access == Reading) {
        if (const QString problem = sourceRouteProblem(descriptor, native); !problem.isEmpty()) {
            ::close(descriptor);
            m_why = problem;
            return;
        }
    } else {
        markAsWritten(descriptor);
    }
    m_descriptor = descriptor;
#else
    Q_UNUSED(path);
    Q_UNUSED(access);
    m_why = QStringLiteral("files are handed on by name here");
#endif
}

qint64 OpenRegularFile::size() const
{
#ifdef Q_OS_LINUX
    struct stat info = {};
    return m_descriptor >= 0 && ::fstat(m_descriptor, &info) == 0 ? qint64(info.st_size) : -1;
#else
    return -1;
#endif
}

bool OpenRegularFile::isAt(const QString &path) const
{
#ifdef Q_OS_LINUX
    struct stat open = {}, named = {};
    return m_descriptor >= 0 && ::fstat(m_descriptor, &open) == 0
           && ::lstat(QFile::encodeName(path).constData(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
#else
    Q_UNUSED(path);
    return false;
#endif
}

QString OpenRegularFile::whereNow() const
{
#ifdef Q_OS_LINUX
    const QByteArray target = m_descriptor >= 0 ? descriptorPath(m_descriptor) : QByteArray();
    if (target.isEmpty())
        return {};
    const QString path = QFile::decodeName(target);
    return isAt(path) ? path : QString();
#else
    return {};
#endif
}

OpenRegularFile::~OpenRegularFile()
{
#ifdef Q_OS_LINUX
    if (m_descriptor >= 0)
        ::close(m_descriptor);
#endif
}

bool fewerDescriptorsThan(int needed)
{
#ifdef Q_OS_UNIX
    std::vector<int> opened;
    bool shortOf = false;
    for (int i = 0; i < needed; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            shortOf = errno == EMFILE || errno == ENFILE;
            break;
        }
        opened.push_back(fd);
    }
    for (const int fd : opened)
        ::close(fd);
    return shortOf;
#else
    Q_UNUSED(needed);
    return false;
#endif
}

} // namespace brevanta
