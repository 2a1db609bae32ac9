#include "platform/leftovers.h"

#include "platform/files.h"

#include <QDir>
#include <QDirIterator>

#include <windows.h>

namespace brevanta {

int removeLeftovers(const QString &folder, const std::function<bool(const QString &name)> &isLeftover)
{
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (!isLeftover(it.fileName()))
            continue;
        const std::wstring path = QDir::toNativeSeparators(it.filePath()).toStdWString();
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)
            || (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0
            || (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) || !isOwnedByCurrentUser(it.filePath()))
            continue;
        // A live run's encoder has the file open without sharing its deletion: refused then.
        if (DeleteFileW(path.c_str()))
            ++removed;
    }
    return removed;
}

} // namespace brevanta
