#include "conversion/encoderprovisioning.h"

#include "platform/files.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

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

} // namespace

QString EncoderPath()
{
    QString folder = platform::temporaryFolder();
    if (!folder.endsWith(nativeSeparator()))
        folder += nativeSeparator();
    return folder + QStringLiteral("ffmpeg.exe");
}

void provisionEncoder(const QByteArray &bytes, const QString &path)
{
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
