#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace brevanta {

// A folder shown through one of the tests' own FUSE file systems at a mount point of the test's
// own; unmounted when the object goes. The tests skip, saying why, where it cannot be mounted.
class FuseMount
{
    Q_DISABLE_COPY_MOVE(FuseMount)

public:
    // Empty when mounted, else why not (for QSKIP: no /dev/fuse, no helper built, ...).
    QString whyNot() const { return m_whyNot; }

protected:
    // `program` is empty when the helper was not built.
    FuseMount(const QString &name, const QString &program, const QStringList &arguments, const QString &mountPoint);
    ~FuseMount();

private:
    QString m_mountPoint;
    QProcess m_server;
    QString m_whyNot;
};

// Its files cannot be read past `limit` bytes (reads fail with EIO).
class FailingReadMount final : public FuseMount
{
public:
    FailingReadMount(const QString &folder, qint64 limit, const QString &mountPoint);
};

// Names there fold letter case, as on vfat, exFAT or an SMB share.
class LowerCaseMount final : public FuseMount
{
public:
    LowerCaseMount(const QString &folder, const QString &mountPoint);
};

} // namespace brevanta
