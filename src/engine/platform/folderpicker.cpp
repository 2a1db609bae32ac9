#include "platform/folderpicker.h"

#include "platform/files.h"

#include <QDir>

namespace brevanta {

QString pickerStartFolder(const QString &startFolder)
{
    return !startFolder.isEmpty() && isFolder(startFolder) ? startFolder : QString();
}

QString pickedFolder(const QString &chosen)
{
    if (chosen.isEmpty() || !isFolder(chosen))
        return {};
    return withoutTrailingSeparator(QDir::toNativeSeparators(chosen));
}

} // namespace brevanta
