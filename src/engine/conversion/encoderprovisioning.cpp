/*
 * Puts the encoder's bytes where a child process can run them. It tries an in-memory program
 * first; only when that is refused does it write the bytes into a locked run folder inside a
 * temporary folder that passed its checks, falling back to the system's temporary folder when the
 * given one is unsafe. Before placing its own copy, HeldEncoder clears away run folders that
 * earlier runs left behind. RunEncoder holds either such a HeldEncoder or a plain path from
 * useProgram, and keeps the first failure so that missingReason can explain an empty path.
 */
#include "conversion/encoderprovisioning.h"

#include "platform/files.h"
#include "platform/heldprogram.h"
#include "util/enginelog.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QDateTime>
#include <QDir>

#include <atomic>

namespace brevanta {

namespace {

// The prefix and the lock name both make a run folder and let later runs recognise one that was
// left behind.
const QString kRunFolderPrefix = QStringLiteral("brevanta-run-");
const QString kLockName = QStringLiteral("run.lock");
// What a child names the encoder held in memory by: no file has this name, and each run's is
// its own, so runs at once never start each other's.
QString inMemoryName()
{
    // Each call takes the next number, starting at 1, and the atomic increment keeps runs started
    // from different threads apart.
    static std::atomic<int> runs{0};
    return QStringLiteral("ffmpeg.exe (held in memory for run %1)").arg(++runs);
}
// A folder without its lock may be a run that is just starting: only an older one is left over.
constexpr qint64 kUnlockedFolderGraceSeconds = 600;

const QString kNoSpace = QStringLiteral("There is no space left for the encoder in ");

} // namespace

std::unique_ptr<HeldFolder> safeTemporaryFolder(const SystemName &temporaryFolder, QString *notice, QString *why,
                                                bool *missing)
{
    QString unsafe;
    std::unique_ptr<HeldFolder> given = HeldFolder::open(temporaryFolder, &unsafe, why, missing);
    // Only a folder refused as unsafe leads to the system folder. A missing or unopenable one
    // returns null, with why and missing set for the caller.
    if (given || unsafe.isEmpty())
        return given;
    QString systemUnsafe;
    QString systemWhy;
    std::unique_ptr<HeldFolder> system = HeldFolder::open(systemPath(QDir::tempPath()), &systemUnsafe, &systemWhy);
    // When the system folder fails too, both reasons are given. An empty systemUnsafe means it
    // failed for another cause, so its path and systemWhy are named instead.
    if (!system)
        throw Failure(Failure::PermissionDenied,
                      QStringLiteral("No temporary folder is safe for the encoder: ") + unsafe
                          + QStringLiteral(", and ")
                          + (systemUnsafe.isEmpty()
                                 ? QDir::toNativeSeparators(QDir::tempPath()) + QStringLiteral(": ") + systemWhy
                                 : systemUnsafe));
    if (notice)
        *notice = QStringLiteral("The temporary folder ") + QDir::toNativeSeparators(temporaryFolder.shown())
                  + QStringLiteral(" is not used for the encoder: ") + unsafe + QStringLiteral(". Using ")
                  + system->path() + QStringLiteral(" instead.");
    return system;
}

EncoderTempFolder::EncoderTempFolder(const QByteArray &encoderBytes, HeldFolder &temporaryFolder)
{
    const QString temp = temporaryFolder.path();
    QString why;
    bool noSpace = false;
    // noSpace tells a full disk from other failures, which gets its own wording naming the
    // temporary folder.
    m_folder = temporaryFolder.makeFolder(kRunFolderPrefix, &why, &noSpace);
    if (!m_folder)
        throw Failure(Failure::PathFileAccess, noSpace ? kNoSpace + temp
                                                       : QStringLiteral("Cannot make a folder for the encoder in ")
                                                             + temp + QStringLiteral(": ") + why);
    if (!m_folder->takeLock(kLockName, &why, &noSpace))
        throw Failure(Failure::PathFileAccess, noSpace ? kNoSpace + temp
                                                       : QStringLiteral("Cannot write in the encoder's folder in ")
                                                             + temp + QStringLiteral(": ") + why);
    try {
        m_program = m_folder->writeProgram(QStringLiteral("ffmpeg.exe"), encoderBytes);
    } catch (const Failure &failure) {
        // The run folder's own name means nothing to the user once removed: TEMP is named.
        QString description = failure.description();
        description.replace(QDir::toNativeSeparators(m_folder->path()), temp);
        throw Failure(failure.number(), description);
    }
}

EncoderTempFolder::~EncoderTempFolder()
{
    m_program.reset(); // let go of the file before its folder goes
    // m_folder removes the folder with the encoder and the lock in it.
}

QString EncoderTempFolder::encoderPath() const
{
    return m_program->path();
}

QString EncoderTempFolder::path() const
{
    return m_folder->path();
}

HeldEncoder::HeldEncoder(const QByteArray &encoderBytes, const QString &temporaryFolder)
    : HeldEncoder(encoderBytes, systemPath(temporaryFolder))
{}

HeldEncoder::HeldEncoder(const QByteArray &encoderBytes, const SystemName &temporaryFolder)
{
    // An empty payload is refused before any folder is opened or cleaned.
    if (encoderBytes.isEmpty())
        throw Failure(Failure::FileNotFound, QStringLiteral("The encoder built into the program is empty"));
    QString whyNotOpened;
    bool missing = false;
    const std::unique_ptr<HeldFolder> temp = safeTemporaryFolder(temporaryFolder, &m_notice, &whyNotOpened, &missing);
    if (!m_notice.isEmpty())
        qCWarning(engineLog, "%s", qUtf8Printable(m_notice));
    // Left-over folders are cleared even when the in-memory copy then succeeds. A null temp does
    // not throw yet, because memory may still work.
    if (temp)
        temp->removeAbandonedFolders(kRunFolderPrefix, kLockName, kUnlockedFolderGraceSeconds);
    QString whyNotInMemory;
    m_program = HeldProgram::inMemory(encoderBytes, inMemoryName(), &whyNotInMemory);
    if (m_program)
        return;
    // Where memory is refused, the reason comes first: it is why TEMP was needed at all.
    const QString before = whyNotInMemory.isEmpty() ? QString() : whyNotInMemory + QStringLiteral(". ");
    // A temporary folder that could not be opened matters only now, after memory was refused.
    if (!temp)
        throw Failure(missing ? Failure::PathNotFound : Failure::PathFileAccess,
                      before + QStringLiteral("Cannot make a folder for the encoder in ")
                          + QDir::toNativeSeparators(temporaryFolder.shown()) + QStringLiteral(": ") + whyNotOpened);
    try {
        m_tempFolder = std::make_unique<EncoderTempFolder>(encoderBytes, *temp);
    } catch (const Failure &failure) {
        throw Failure(failure.number(), before + failure.description());
    }
}

HeldEncoder::~HeldEncoder() = default;

QString HeldEncoder::encoderPath() const
{
    // The file in the run folder when one was made, else the in-memory program's name.
    return m_tempFolder ? m_tempFolder->encoderPath() : m_program->path();
}

const HeldProgram &HeldEncoder::program() const
{
    return m_tempFolder ? m_tempFolder->program() : *m_program;
}

RunEncoder::RunEncoder() = default;

RunEncoder::~RunEncoder() = default;

void RunEncoder::provide(const QByteArray &encoderBytes)
{
    try {
        m_held = std::make_unique<HeldEncoder>(encoderBytes, temporaryFolderSystemPath());
        m_path = m_held->encoderPath();
        // This is set only after the path exists. On a failure it is noted and rethrown, leaving
        // m_path and the launcher state as they were.
        m_launcherReady.emplace();
    } catch (const Failure &failure) {
        noteFailure(failure.description());
        throw;
    }
}

void RunEncoder::useProgram(const QString &path)
{
    m_path = path;
    m_launcherReady.emplace();
}

void RunEncoder::noteFailure(const QString &reason)
{
    // Only the first failure is kept, so a later one does not hide the cause.
    if (!m_failure)
        m_failure = reason;
}

void RunEncoder::release()
{
    m_launcherReady.reset();
    // A path given through useProgram survives release. Only a held copy's path is cleared with
    // it.
    if (!m_held)
        return;
    m_held.reset();
    m_path.clear(); // the held copy is gone with it
}

const HeldProgram *RunEncoder::heldProgram() const
{
    return m_held ? &m_held->program() : nullptr;
}

std::optional<QString> RunEncoder::missingReason() const
{
    // This returns a reason only while no path is set. Without a noted failure it falls back to
    // "unknown failure".
    if (!m_path.isEmpty())
        return std::nullopt;
    return QStringLiteral("The encoder could not be put in place: ")
           + m_failure.value_or(QStringLiteral("unknown failure"));
}

} // namespace brevanta
