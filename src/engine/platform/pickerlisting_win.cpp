// The folder picker on Windows: names are UTF-16, which the UTF-8 of a native path holds
// exactly.

#include "platform/pickerlisting.h"

#include <QDir>
#include <QDirIterator>

namespace brevanta {

void listPickerFolderNames(const QByteArray &nativeFolder, const std::function<bool()> &cancelled,
                           const std::function<void(const SystemName &name)> &take)
{
    // Hidden and system folders are left out as the shell's browse dialog leaves them out.
    QDirIterator it(QString::fromUtf8(nativeFolder), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        take(SystemName::fromText(it.fileName()));
        if (cancelled && cancelled())
            break;
    }
}

QByteArray pickerNativePath(const QString &path)
{
    return QDir::fromNativeSeparators(path).toUtf8();
}

} // namespace brevanta
