/*
 * Starts one of the tests' FUSE helpers as a child process, waits until its mount point appears,
 * and otherwise records in m_whyNot why it could not mount. The destructor unmounts with
 * fusermount3 and reaps the helper. The subclasses only choose the helper path, which comes from a
 * build macro, and its arguments.
 */
#include "support/fusemount.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace brevanta {

namespace {

// A mount point lies on another device than its parent folder, so differing st_dev values mean
// something is mounted there; a failed stat counts as not mounted.
bool isMountPoint(const QString &path)
{
    struct stat inner = {}, outer = {};
    return ::stat(QFile::encodeName(path).constData(), &inner) == 0
           && ::stat(QFile::encodeName(path + QStringLiteral("/..")).constData(), &outer) == 0
           && inner.st_dev != outer.st_dev;
}

} // namespace

FuseMount::FuseMount(const QString &name, const QString &program, const QStringList &arguments,
                     const QString &mountPoint)
    : m_mountPoint(mountPoint)
{
    if (program.isEmpty()) {
#ifdef Q_OS_WIN
        m_whyNot = name + QStringLiteral(" is not built for Windows, which has no FUSE");
#else
        m_whyNot = name + QStringLiteral(" was not built (libfuse3-dev missing)");
#endif
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_whyNot = QStringLiteral("/dev/fuse is missing, so no FUSE file system can be mounted here");
        return;
    }
    // The helper's error output reaches the test log directly.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(program, arguments);
    if (!m_server.waitForStarted()) {
        m_whyNot = name + QStringLiteral(" could not be started: ") + m_server.errorString();
        return;
    }
    // The wait also ends when the helper exits, so the second check tells a real mount from a
    // helper that quit; both failures give one message.
    if (!QTest::qWaitFor([&] { return isMountPoint(mountPoint) || m_server.state() == QProcess::NotRunning; }, 20000)
        || !isMountPoint(mountPoint))
        m_whyNot = name + QStringLiteral(" could not mount (no permission to mount FUSE here?)");
}

FuseMount::~FuseMount()
{
    // A helper that never started or has already exited has nothing mounted.
    if (m_server.state() == QProcess::NotRunning)
        return;
    // Unmounting makes the foreground fuse_main return, so the helper exits; after 20 s it is
    // killed, and the last wait reaps it.
    QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), m_mountPoint});
    if (!m_server.waitForFinished(20000))
        m_server.kill();
    m_server.waitForFinished();
}

// "-o ro" is handed on to FUSE after the folder, limit and mount point.
FailingReadMount::FailingReadMount(const QString &folder, qint64 limit, const QString &mountPoint)
    : FuseMount(QStringLiteral("failingreadfs"), QStringLiteral(BREVANTA_FAILINGREADFS),
                {folder, QString::number(limit), mountPoint, QStringLiteral("-o"), QStringLiteral("ro")}, mountPoint)
{}

LowerCaseMount::LowerCaseMount(const QString &folder, const QString &mountPoint)
    : FuseMount(QStringLiteral("lowercasefs"), QStringLiteral(BREVANTA_LOWERCASEFS), {folder, mountPoint}, mountPoint)
{}

} // namespace brevanta
