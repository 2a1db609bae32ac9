#include "conversion/encoderprovisioning.h"

#include "platform/files.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

const QString kRunFolderPrefix = QStringLiteral("brevanta-run-");
const QString kLockName = QStringLiteral("run.lock");
// A folder without its lock may be a run that is just starting: only an older one is left over.
constexpr qint64 kUnlockedFolderGraceSeconds = 600;

// A plain file of the user's own with exactly these bytes; a link is never trusted, since
// what it points to can change between the check and the run.
bool holdsExactly(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() != bytes.size()
        || !platform::isOwnedByCurrentUser(path))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

QString lockPath(const QString &folder)
{
    return QDir(folder).filePath(kLockName);
}

} // namespace

QString EncoderPath(const QString &folder)
{
    QString path = folder;
    if (!path.endsWith(nativeSeparator()))
        path += nativeSeparator();
    return path + QStringLiteral("ffmpeg.exe");
}

void provisionEncoder(const QByteArray &bytes, const QString &path)
{
    if (bytes.isEmpty())
        throw Failure(Failure::FileNotFound, QStringLiteral("The encoder built into the program is empty"));
    if (holdsExactly(path, bytes) && (QFileInfo(path).isExecutable() || platform::makeExecutable(path)))
        return;

    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw Failure(Failure::PathNotFound);
    // A fresh file beside the target, then one rename over it: the target never holds a part
    // of the program, and a link at the target is replaced rather than written through.
    QTemporaryFile file(folder + QStringLiteral("/ffmpeg.exe.XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        throw Failure(Failure::PathFileAccess);
    file.close();
    if (!platform::makeExecutable(file.fileName()))
        throw Failure(Failure::PermissionDenied);
    if (!platform::replaceFile(file.fileName(), path))
        throw Failure(Failure::PathFileAccess);
    file.setAutoRemove(false);
}

RunEncoderFolder::RunEncoderFolder(const QByteArray &encoderBytes, const QString &temporaryFolder)
    : m_folder(QDir(temporaryFolder).filePath(kRunFolderPrefix + QStringLiteral("XXXXXX")))
{
    if (!m_folder.isValid()) {
        const bool missing = !QFileInfo(temporaryFolder).isDir();
        throw Failure(missing ? Failure::PathNotFound : Failure::PathFileAccess,
                      QStringLiteral("Cannot make a folder for the encoder in ") + temporaryFolder + QStringLiteral(": ")
                          + m_folder.errorString());
    }
    m_lock = std::make_unique<QLockFile>(lockPath(m_folder.path()));
    m_lock->setStaleLockTime(0); // only a dead run's lock is stale, however long a run takes
    if (!m_lock->tryLock(0))
        throw Failure(Failure::PathFileAccess);
    m_encoderPath = QDir::toNativeSeparators(EncoderPath(m_folder.path()));
    provisionEncoder(encoderBytes, m_encoderPath);
}

RunEncoderFolder::~RunEncoderFolder()
{
    m_lock->unlock();
    // QTemporaryDir removes the folder and the encoder in it.
}

void removeAbandonedRunFolders(const QString &temporaryFolder)
{
    const QDir temp(temporaryFolder);
    const QFileInfoList folders =
        temp.entryInfoList({kRunFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        const QString path = folder.absoluteFilePath();
        if (!platform::isOwnedByCurrentUser(path))
            continue;
        if (!QFileInfo::exists(lockPath(path))) {
            if (folder.lastModified().secsTo(QDateTime::currentDateTime()) > kUnlockedFolderGraceSeconds)
                QDir(path).removeRecursively();
            continue;
        }
        QLockFile lock(lockPath(path));
        lock.setStaleLockTime(0);
        // Taken only when the run that held it has died (its process is gone).
        if (lock.tryLock(0)) {
            lock.unlock();
            QDir(path).removeRecursively();
        }
    }
}
