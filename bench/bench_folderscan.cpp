// Walks a generated folder tree and gathers its AVI rows, alternating with `find -iname` over the
// same tree, and prints the median times, their ratio and the peak memory.

#include "benchtree.h"
#include "logic/errorreport.h"
#include "logic/folderscan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace brevanta;
using namespace brevanta::window;

namespace {

// Prints each error the scan or walk reports to standard error and counts it; any count makes the
// bench exit 1.
class StderrReporter final : public ErrorReporter
{
public:
    int count = 0;
    void reportError(const QString &description, const QString &location, int line) override
    {
        ++count;
        std::fprintf(stderr, "%s\n", qPrintable(errorReportText(description, location, line)));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const BenchTree tree(argc, argv);
    const QString &root = tree.root;
    const int rounds = tree.rounds;
    // make fails when the tree folder already exists or any folder or file in it cannot be
    // created.
    if (!tree.make()) {
        std::fprintf(stderr, "could not make the tree\n");
        return 1;
    }

    StderrReporter reporter;
    // Counts the rows the scan hands to its callback; since each round compares this with find
    // -iname, the "*.avi" pattern must also match the upper-case AVI files the tree holds.
    const auto scan = [&] {
        QStringList rows;
        addFolderTreeFiles(root, QStringLiteral("*.avi"), reporter, [&](const QString &row) { rows.append(row); });
        return rows.size();
    };
    // The folder walk without the file matching, started from the root with a trailing separator;
    // its count is not used.
    const auto walkOnly = [&] {
        QStringList folders{root + QDir::separator()};
        gatherSubfolders(folders, true, reporter);
        return folders.size();
    };
    const auto find = [&] { return tree.findAviFiles(); };

    // With the default tree, 5000 of the 50000 files are AVI files (every tenth index), so 5000 is
    // expected.
    const qsizetype expected = scan(); // warms the caches
    std::vector<qint64> scanMs;
    std::vector<qint64> findMs;
    std::vector<qint64> walkMs;
    QElapsedTimer timer;
    // Each round times the scan, the walk alone and find, in that order, each in microseconds.
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        const qsizetype rows = scan();
        scanMs.push_back(timer.nsecsElapsed() / 1000);
        timer.start();
        walkOnly();
        walkMs.push_back(timer.nsecsElapsed() / 1000);
        timer.start();
        const qsizetype found = find();
        findMs.push_back(timer.nsecsElapsed() / 1000);
        // A count that differs from the warm-up run ends the bench at once with 1.
        if (rows != expected || found != expected) {
            std::fprintf(stderr, "round %d: %lld rows, find %lld, expected %lld\n", round, (long long)rows,
                         (long long)found, (long long)expected);
            return 1;
        }
    }

    // On Linux ru_maxrss is the peak resident size in kilobytes, over the whole run including the
    // tree's creation.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const qint64 scanMedian = median(scanMs);
    const qint64 findMedian = median(findMs);
    std::printf("tree: %d folders, %d files, %lld AVI rows\n", tree.folderCount, tree.fileCount, (long long)expected);
    std::printf("rounds: %d\n", rounds);
    std::printf("walk + rows: median %.1f ms\n", scanMedian / 1000.0);
    std::printf("  of which the folder walk alone: median %.1f ms\n", median(walkMs) / 1000.0);
    std::printf("find -iname: median %.1f ms\n", findMedian / 1000.0);
    std::printf("ratio: %.2f (target at most 3)\n", double(scanMedian) / double(findMedian));
    std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
    return reporter.count == 0 ? 0 : 1;
}
