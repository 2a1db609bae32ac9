#pragma once

#include <QList>

#include <optional>

namespace brevanta::cli {

// What is known of a file's work before its encode starts: its length as its header states it,
// and its size in bytes.
struct WorkEstimate
{
    std::optional<double> seconds;
    qint64 bytes = 0;
};

// The order in which a run takes its files, as indexes into `files`; a file without an
// estimate was decided before the run (refused or skipped) and is only reported.
// With one encode at a time the files keep the order given. With more, the decided files come
// first, in the order given, and then the encodes, the longest first: a long file started last
// would run alone at the end while the other slots idle. A file whose length is not known is
// weighed by its size at the bytes per second of the files whose length is; when no length is
// known, the sizes alone decide. Equal work keeps the order given.
QList<qsizetype> startOrder(const QList<std::optional<WorkEstimate>> &files, int jobs);

} // namespace brevanta::cli
