#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The path the encoder runs from: the folder followed by "ffmpeg.exe".
QString EncoderPath(const QString &folder);

// Makes the file at the path an executable copy of the bytes. A file already there is used
// only when it is the user's own and its bytes are equal; anything else is replaced (written
// beside it, then renamed over it), so nobody else's program is ever run. Throws Failure when
// the encoder cannot be put in place, and for empty bytes, which are no program.
void provisionEncoder(const QByteArray &bytes, const QString &path);

// A folder made for one run inside the temporary folder, readable by this user alone, holding
// the run's encoder: no other copy of the program and no other user can delete, replace or
// block it. Removed with everything in it when the object goes. A lock inside tells later runs
// that its run is still alive.
class RunEncoderFolder final
{
    Q_DISABLE_COPY_MOVE(RunEncoderFolder)

public:
    // Makes the folder and puts the encoder in it. Throws Failure when that cannot be done.
    RunEncoderFolder(const QByteArray &encoderBytes, const QString &temporaryFolder);
    ~RunEncoderFolder();

    QString encoderPath() const { return m_encoderPath; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QString m_encoderPath;
};

// Removes the run folders that runs of this user left behind when they were killed; a folder
// whose run is still alive (another copy of the program) is left alone.
void removeAbandonedRunFolders(const QString &temporaryFolder);
