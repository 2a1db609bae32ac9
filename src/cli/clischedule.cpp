/*
 * Works out the order in which a run starts its files. With one job the files keep their given
 * order. With more, the files that have no estimate come first, and the encodes follow, sorted by
 * estimated work with the largest first.
 */
#include "cli/clischedule.h"

#include <algorithm>
#include <numeric>

namespace brevanta::cli {

QList<qsizetype> startOrder(const QList<std::optional<WorkEstimate>> &files, int jobs)
{
    QList<qsizetype> order(files.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    if (jobs <= 1)
        return order;

    double knownSeconds = 0.0;
    double knownBytes = 0.0;
    for (const std::optional<WorkEstimate> &file : files) {
        if (file && file->seconds) {
            knownSeconds += *file->seconds;
            knownBytes += double(std::max<qint64>(file->bytes, 0));
        }
    }
    const bool byLength = knownSeconds > 0.0 && knownBytes > 0.0;
    const auto work = [&](qsizetype index) {
        const WorkEstimate &file = *files.at(index);
        if (!byLength)
            return double(file.bytes);
        // The bytes-per-second rate comes only from files whose length is known. Example: known
        // files total 100 s over 50 MB, so an unknown 10 MB file weighs 10e6 × 100 / 50e6 = 20 s.
        return file.seconds ? *file.seconds : double(file.bytes) * knownSeconds / knownBytes;
    };

    const auto encodesBegin =
        std::stable_partition(order.begin(), order.end(), [&files](qsizetype index) { return !files.at(index); });
    // The stable sort keeps files of equal work in their given order. work() dereferences the
    // optional, and this holds only because the partition moved every empty estimate before
    // encodesBegin.
    std::stable_sort(encodesBegin, order.end(), [&work](qsizetype a, qsizetype b) { return work(a) > work(b); });
    return order;
}

} // namespace brevanta::cli
