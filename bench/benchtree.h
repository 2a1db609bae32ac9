#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// What the folder benchmarks share: the tree they walk and the median they report.

// Folders breadth-first with a fixed number of children each; files spread over all folders,
// a tenth of them AVI files (some with an upper-case extension).
inline bool makeTree(const QString &root, int folderCount, int fileCount)
{
    constexpr int kChildren = 12;
    QStringList folders{root};
    for (int i = 1; i < folderCount; ++i) {
        const QString folder = folders.at((i - 1) / kChildren) + QStringLiteral("/folder %1").arg(i);
        if (!QDir().mkdir(folder))
            return false;
        folders.append(folder);
    }
    for (int i = 0; i < fileCount; ++i) {
        const QString extension = i % 10 != 0 ? QStringLiteral("txt") : i % 20 == 0 ? QStringLiteral("AVI") : QStringLiteral("avi");
        QFile file(folders.at(i % folders.size()) + QStringLiteral("/clip %1.").arg(i) + extension);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

inline qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
