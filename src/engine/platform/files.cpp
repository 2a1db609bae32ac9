#include "platform/files.h"

#include "util/failure.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#endif

namespace brevanta {

namespace {

std::filesystem::path toFsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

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

bool replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(toFsPath(from), toFsPath(to), error);
    return !error;
}

bool isOwnedByCurrentUser(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == ::geteuid();
#else
    Q_UNUSED(path);
    return true;
#endif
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
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return FileKind::Missing;
    if (info.isDir())
        return FileKind::Folder;
    return info.isFile() ? FileKind::Regular : FileKind::Other;
#endif
}

bool giveUsualNewFileMode(const QString &path)
{
#ifdef Q_OS_UNIX
    // The umask can only be read by setting it; the program has one thread that touches it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask) == 0;
#else
    Q_UNUSED(path);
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
    const int flags = access == Reading ? O_RDONLY : O_WRONLY | O_NOFOLLOW;
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        m_why = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        m_why = QStringLiteral("it is not a regular file");
        return;
    }
    m_descriptor = descriptor;
#else
    Q_UNUSED(path);
    Q_UNUSED(access);
    m_why = QStringLiteral("files are handed on by name here");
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
    if (m_descriptor < 0)
        return {};
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", m_descriptor);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(link, target.data(), size_t(target.size()));
    if (size <= 0 || size >= target.size())
        return {};
    const QString path = QFile::decodeName(target.left(size));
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
