#pragma once

#include "cli/cliwalk.h"
#include "cli/progressview.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace brevanta {
class RunGuards;
}

namespace brevanta::cli {

// One source of a command-line run and what was decided for it before any encode starts.
struct PlannedFile
{
    QString input;  // as given or as the folder walk found it
    QString output; // where its output goes; empty when it gives no output name
    // Set when the file is not to be encoded: refused (with the reason) or skipped.
    std::optional<FileStatus> verdict;
    QString reason;
};

// Why the source cannot be read ("The file cannot be read: Permission denied."), or nothing
// when it can. Only for a regular file: nothing is left open.
Refusal readRefusal(const QString &source);

// Decides, in the order given, what each source may do, so that parallel encodes never race:
// a source already refused, one that is no regular file, cannot be read or whose output would
// write over a source (by file identity) is refused; a later source whose output is an earlier
// one's is refused naming the earlier (outputs in one folder are one output when their names
// are equal after Unicode NFC and case folding, as a case-folding file system sees them); the
// same file given twice is converted once; a source the walk skipped and, with `skipExisting`,
// a source whose output is already there are skipped. Every verdict is checked again just before its encode,
// by the encode's own guards: the run's guards, given here, protect every source from the start.
QList<PlannedFile> planFiles(const QList<CliSource> &sources, const QString &outputDir, bool skipExisting,
                             RunGuards &guards);

} // namespace brevanta::cli
