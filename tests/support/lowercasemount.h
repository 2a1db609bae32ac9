#pragma once

#include <QProcess>
#include <QString>

// A folder shown through lowercasefs at a mount point of the test's own: names there fold
// letter case, as on vfat, exFAT or an SMB share. Unmounted when the object goes.
class LowerCaseMount final
{
    Q_DISABLE_COPY_MOVE(LowerCaseMount)

public:
    LowerCaseMount(const QString &folder, const QString &mountPoint);
    ~LowerCaseMount();

    // Empty when mounted, else why not (for QSKIP: no /dev/fuse, no helper built, ...).
    QString whyNot() const { return m_whyNot; }

private:
    QString m_mountPoint;
    QProcess m_server;
    QString m_whyNot;
};
