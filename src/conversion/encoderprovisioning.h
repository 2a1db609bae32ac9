#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace platform {
class HeldProgram;
}

// The path the encoder runs from: the folder followed by "ffmpeg.exe".
QString EncoderPath(const QString &folder);

// Makes the file at the path an executable copy of the bytes. A file already there is used
// only when it is the user's own and its bytes are equal; anything else is replaced (written
// beside it, then renamed over it), so nobody else's program is ever run. Throws Failure when
// the encoder cannot be put in place, and for empty bytes, which are no program.
void provisionEncoder(const QByteArray &bytes, const QString &path);

// The encoder held for one run, so that what runs is the program's own encoder whatever is
// done to any folder meanwhile (children named by encoderPath() start from the held file). On
// Linux it is held in sealed memory, which no mount option stops from running; where the
// system refuses that, and on Windows, it is written to a folder made for the run inside the
// temporary folder, for this user alone. A temporary folder in which another user could
// rename or replace entries is not used: the system's own temporary folder is, and notice()
// says so. A lock inside the run folder tells later runs that its run is still alive; the
// folder is removed with everything in it when the object goes.
class RunEncoderFolder final
{
    Q_DISABLE_COPY_MOVE(RunEncoderFolder)

public:
    // Throws Failure, naming the folder, when the encoder cannot be held where it may run.
    RunEncoderFolder(const QByteArray &encoderBytes, const QString &temporaryFolder);
    ~RunEncoderFolder();

    QString encoderPath() const;
    // Why the temporary folder given was not used; empty when it was.
    QString notice() const { return m_notice; }

private:
    void writeIntoRunFolder(const QByteArray &encoderBytes, const QString &temporaryFolder, const QString &whyNotInMemory);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<platform::HeldProgram> m_program;
    QString m_notice;
};

// The temporary folder a run's encoder goes to: the one given, or, when another user could
// rename or replace entries in it, the system's own (notice says why). Throws Failure when
// neither is safe.
QString safeTemporaryFolder(const QString &temporaryFolder, QString *notice);

// Removes the run folders that runs of this user left behind when they were killed; a folder
// whose run is still alive (another copy of the program) is left alone.
void removeAbandonedRunFolders(const QString &temporaryFolder);
