#include "conversion/encoderprovisioning.h"

#include "platform/files.h"
#include "platform/heldprogram.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <atomic>
#include <cstdio>

namespace {

const QString kRunFolderPrefix = QStringLiteral("brevanta-run-");
const QString kLockName = QStringLiteral("run.lock");
// What a child names the encoder held in memory by: no file has this name, and each run's is
// its own, so runs at once never start each other's.
QString inMemoryName()
{
    static std::atomic<int> runs{0};
    return QStringLiteral("ffmpeg.exe (held in memory for run %1)").arg(++runs);
}
// A folder without its lock may be a run that is just starting: only an older one is left over.
constexpr qint64 kUnlockedFolderGraceSeconds = 600;
constexpr qint64 kBlock = 4096;

// A plain file of the user's own with exactly these bytes; a link is never trusted, since
// what it points to can change between the check and the run.
bool holdsExactly(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() != bytes.size()
        || !isOwnedByCurrentUser(path))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

QString lockPath(const QString &folder)
{
    return QDir(folder).filePath(kLockName);
}

const QString kNoSpace = QStringLiteral("There is no space left for the encoder in ");

bool noSpaceIn(const QString &folder)
{
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.bytesAvailable() < kBlock;
}

} // namespace

QString encoderPathIn(const QString &folder)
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
    if (holdsExactly(path, bytes) && (QFileInfo(path).isExecutable() || makeExecutable(path)))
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
    if (!makeExecutable(file.fileName()))
        throw Failure(Failure::PermissionDenied);
    if (!replaceFile(file.fileName(), path))
        throw Failure(Failure::PathFileAccess);
    file.setAutoRemove(false);
}

QString safeTemporaryFolder(const QString &temporaryFolder, QString *notice)
{
    const QString unsafe = othersCanReplaceEntries(temporaryFolder);
    if (unsafe.isEmpty())
        return temporaryFolder;
    const QString system = QDir::toNativeSeparators(QDir::tempPath());
    const QString systemUnsafe = othersCanReplaceEntries(system);
    if (!systemUnsafe.isEmpty())
        throw Failure(Failure::PermissionDenied, QStringLiteral("No temporary folder is safe for the encoder: ") + unsafe
                                                     + QStringLiteral(", and ") + systemUnsafe);
    if (notice)
        *notice = QStringLiteral("The temporary folder ") + temporaryFolder + QStringLiteral(" is not used for the encoder: ")
                  + unsafe + QStringLiteral(". Using ") + system + QStringLiteral(" instead.");
    return system;
}

RunEncoderFolder::RunEncoderFolder(const QByteArray &encoderBytes, const QString &temporaryFolder)
{
    if (encoderBytes.isEmpty())
        throw Failure(Failure::FileNotFound, QStringLiteral("The encoder built into the program is empty"));
    const QString temp = safeTemporaryFolder(temporaryFolder, &m_notice);
    if (!m_notice.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(m_notice));
        removeAbandonedRunFolders(temp); // the caller cleaned the folder it gave, not this one
    }
    QString whyNotInMemory;
    m_program = HeldProgram::inMemory(encoderBytes, inMemoryName(), &whyNotInMemory);
    if (!m_program)
        writeIntoRunFolder(encoderBytes, temp, whyNotInMemory);
}

void RunEncoderFolder::writeIntoRunFolder(const QByteArray &encoderBytes, const QString &temporaryFolder,
                                          const QString &whyNotInMemory)
{
    m_folder = std::make_unique<QTemporaryDir>(QDir(temporaryFolder).filePath(kRunFolderPrefix + QStringLiteral("XXXXXX")));
    if (!m_folder->isValid()) {
        const bool missing = !QFileInfo(temporaryFolder).isDir();
        throw Failure(missing ? Failure::PathNotFound : Failure::PathFileAccess,
                      noSpaceIn(temporaryFolder) ? kNoSpace + temporaryFolder
                                                 : QStringLiteral("Cannot make a folder for the encoder in ")
                                                       + temporaryFolder + QStringLiteral(": ") + m_folder->errorString());
    }
    if (!restrictToCurrentUser(m_folder->path()))
        throw Failure(Failure::PermissionDenied,
                      QStringLiteral("Cannot make a folder for this user alone in ") + temporaryFolder);
    m_lock = std::make_unique<QLockFile>(lockPath(m_folder->path()));
    m_lock->setStaleLockTime(0); // only a dead run's lock is stale, however long a run takes
    if (!m_lock->tryLock(0))
        throw Failure(Failure::PathFileAccess, noSpaceIn(temporaryFolder)
                                                   ? kNoSpace + temporaryFolder
                                                   : QStringLiteral("Cannot write in the encoder's folder in ") + temporaryFolder);
    try {
        m_program = HeldProgram::written(encoderBytes, QDir::toNativeSeparators(encoderPathIn(m_folder->path())));
    } catch (const Failure &failure) {
        // The run folder's own name means nothing to the user once removed: TEMP is named.
        QString description = failure.description();
        description.replace(QDir::toNativeSeparators(m_folder->path()), temporaryFolder);
        if (!whyNotInMemory.isEmpty())
            description = whyNotInMemory + QStringLiteral(". ") + description;
        throw Failure(failure.number(), description);
    }
}

RunEncoderFolder::~RunEncoderFolder()
{
    m_program.reset(); // let go of the file before its folder goes
    if (m_lock)
        m_lock->unlock();
    // QTemporaryDir removes the folder and the encoder in it.
}

QString RunEncoderFolder::encoderPath() const
{
    return m_program->path();
}

void removeAbandonedRunFolders(const QString &temporaryFolder)
{
    // Where others could swap entries, what is removed could be theirs by then.
    if (!othersCanReplaceEntries(temporaryFolder).isEmpty())
        return;
    const QDir temp(temporaryFolder);
    const QFileInfoList folders =
        temp.entryInfoList({kRunFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        const QString path = folder.absoluteFilePath();
        if (!isOwnedByCurrentUser(path))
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

RunEncoder::RunEncoder() = default;

RunEncoder::~RunEncoder() = default;

void RunEncoder::provide(const QByteArray &encoderBytes)
{
    try {
        const QString temp = temporaryFolder();
        removeAbandonedRunFolders(temp);
        m_folder = std::make_unique<RunEncoderFolder>(encoderBytes, temp);
        m_path = m_folder->encoderPath();
    } catch (const Failure &failure) {
        noteFailure(failure.description());
        throw;
    }
}

void RunEncoder::useProgram(const QString &path)
{
    m_path = path;
}

void RunEncoder::noteFailure(const QString &reason)
{
    if (!m_failure)
        m_failure = reason;
}

void RunEncoder::release()
{
    if (!m_folder)
        return;
    m_folder.reset();
    m_path.clear(); // the held copy is gone with it
}

std::optional<QString> RunEncoder::missingReason() const
{
    if (!m_path.isEmpty())
        return std::nullopt;
    return QStringLiteral("The encoder could not be put in place: ") + m_failure.value_or(QStringLiteral("unknown failure"));
}
