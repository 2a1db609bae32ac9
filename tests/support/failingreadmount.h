#pragma once

#include <QProcess>
#include <QString>

// A folder shown through failingreadfs at a mount point of the test's own: its files cannot be
// read past `limit` bytes (reads fail with EIO). Unmounted when the object goes.
class FailingReadMount final
{
    Q_DISABLE_COPY_MOVE(FailingReadMount)

public:
    FailingReadMount(const QString &folder, qint64 limit, const QString &mountPoint);
    ~FailingReadMount();

    // Empty when mounted, else why not (for QSKIP: no /dev/fuse, no helper built, ...).
    QString whyNot() const { return m_whyNot; }

private:
    QString m_mountPoint;
    QProcess m_server;
    QString m_whyNot;
};
