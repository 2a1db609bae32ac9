// File facts on Linux: asked of the system by the path's own bytes, and files handed to
// children opened here, checked once open.

#include "platform/files.h"

#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevanta {

namespace {

std::filesystem::path toFsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// The system's links (root's) are as safe as the user's own.
bool isOtherUsers(uid_t owner)
{
    return owner != ::geteuid() && owner != 0;
}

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

} // namespace

int fileAttributes(const QString &path)
{
    if (path.isEmpty())
        return -1;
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
}

bool mayBeHidden(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

bool replaceFile(const QString &from, const QString &to, QString *why)
{
    std::error_code error;
    std::filesystem::rename(toFsPath(from), toFsPath(to), error);
    if (error && why)
        *why = systemMessage(error.value());
    return !error;
}

bool hasTrustedOwner(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !isOtherUsers(info.st_uid);
}

bool isOwnedByCurrentUser(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == ::geteuid();
}

bool isLinkOfAnotherUser(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode)
           && isOtherUsers(info.st_uid);
}

QString fileStamp(const QString &path)
{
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
}

QString systemMessage(int error)
{
    QString words = QString::fromLocal8Bit(std::strerror(error));
    while (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    return words;
}

FileKind fileKind(const QString &path)
{
    struct stat info = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileKind::Missing;
    if (S_ISREG(info.st_mode))
        return FileKind::Regular;
    return S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Other;
}

bool giveUsualNewFileMode(const QString &path, const QString &source)
{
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
}

SystemName temporaryFolderSystemPath()
{
    const QByteArray temp = qgetenv("TEMP");
    return SystemName::fromBytes(temp.isEmpty() ? QFile::encodeName(QDir::tempPath()) : temp);
}

OpenRegularFile::OpenRegularFile(const QString &path, Access access)
{
    // A source may be reached through links; the unfinished output is this program's own file.
    const int flags = access == CreatingNew ? O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW : O_RDONLY;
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
    }
    m_descriptor = descriptor;
}

qint64 OpenRegularFile::size() const
{
    struct stat info = {};
    return m_descriptor >= 0 && ::fstat(m_descriptor, &info) == 0 ? qint64(info.st_size) : -1;
}

bool OpenRegularFile::isAt(const QString &path) const
{
    struct stat open = {}, named = {};
    return m_descriptor >= 0 && ::fstat(m_descriptor, &open) == 0
           && ::lstat(QFile::encodeName(path).constData(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

QString OpenRegularFile::whereNow() const
{
    const QByteArray target = m_descriptor >= 0 ? descriptorPath(m_descriptor) : QByteArray();
    if (target.isEmpty())
        return {};
    const QString path = QFile::decodeName(target);
    return isAt(path) ? path : QString();
}

OpenRegularFile::~OpenRegularFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool fewerDescriptorsThan(int needed)
{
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
}

} // namespace brevanta
