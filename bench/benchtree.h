#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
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
        const QString extension = i % 10 != 0   ? QStringLiteral("txt")
                                  : i % 20 == 0 ? QStringLiteral("AVI")
                                                : QStringLiteral("avi");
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

// The tree a folder benchmark runs on, from its arguments [folders] [files] [rounds], and the
// system tool it is measured against.
struct BenchTree
{
    BenchTree(int argc, char *argv[])
        : folderCount(argc > 1 ? std::atoi(argv[1]) : 2000), fileCount(argc > 2 ? std::atoi(argv[2]) : 50000),
          rounds(std::max(3, argc > 3 ? std::atoi(argv[3]) : 5))
    {}

    bool make() const { return QDir().mkdir(root) && makeTree(root, folderCount, fileCount); }

    // The AVI files `find` sees, letter case ignored.
    int findAviFiles() const
    {
        QProcess process;
        process.start(QStringLiteral("find"), {root, QStringLiteral("-iname"), QStringLiteral("*.avi")});
        process.waitForFinished(-1);
        return int(process.readAllStandardOutput().count('\n'));
    }

    const int folderCount;
    const int fileCount;
    const int rounds;
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/tree");
};
