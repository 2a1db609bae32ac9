#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace brevanta::cli {

// What brevanta-cli shows, as text: the block of progress lines redrawn in place on a terminal,
// the plain line per finished file, the JSON line per file and the closing summary. Nothing
// here writes anywhere or reads a clock.

struct JobProgress
{
    QString input;                 // the name shown
    std::optional<double> percent; // nothing: unknown (no duration yet, live input)
};

struct OverallProgress
{
    int filesDone = 0;
    int filesTotal = 0;
    std::optional<double> percent; // of the total duration
    double elapsedSeconds = 0.0;
    std::optional<double> secondsLeft;
};

// One file to encode, for the overall line: its length as the encoder reported it, else as its
// header stated it (nothing when neither is known), and the part of it done, 0 to 1.
struct FileWork
{
    std::optional<double> seconds;
    double done = 0.0;
};

// The overall line of a run: the percent of the total length done, a file whose length is not
// known counted as the mean of those whose length is, and the time left at the pace so far.
// Lengths known before a file starts weigh it from the start, so a batch begun with its longest
// files is not taken for one of long files only.
OverallProgress estimateOverall(const QList<FileWork> &files, int filesDone, int filesTotal, double elapsedSeconds);

struct ProgressState
{
    QList<JobProgress> jobs; // the running ones, in the order shown
    OverallProgress overall;
};

// One line per running job, then the overall line. No line holds a control character, and
// each stays below `columns` columns: a line that filled the last column would make
// some terminals wrap at once and throw the redraw off by a line.
QStringList progressLines(const ProgressState &state, int columns);

// Redraws the block: moves up over the `previousLineCount` lines drawn last, writes `lines`
// over them, each ending with "\n", and clears what is left of the old block below.
QString redrawSequence(const QStringList &lines, int previousLineCount);
// Clears the block drawn last and leaves the cursor where it began, so a message can be
// written there before the block is drawn again.
QString eraseSequence(int previousLineCount);

enum class FileStatus { converted, failed, refused, skipped };

// The status word used everywhere: "converted", "failed", "refused", "skipped".
QString fileStatusName(FileStatus status);

struct FileResult
{
    QString input;
    QString output; // the output path, also the one that would have been written
    FileStatus status = FileStatus::converted;
    double seconds = 0.0;
    QString reason; // why it failed, was refused or skipped; empty when converted
    QString note;   // what the user should know of a converted file, or empty
};

// The line for a finished file when standard error is not a terminal, without a line end:
// "converted a.avi -> a.wmv (1.2 s)", "failed b.avi: reason (0.4 s)", "refused c.avi: reason",
// "skipped d.avi: reason". Control characters in names and reasons are shown as "?".
QString finishedFileLine(const FileResult &result);

// {"input","output","status","seconds","reason"}; seconds to the millisecond.
QJsonObject fileResultJson(const FileResult &result);
// The same, compact, as one UTF-8 line ending with "\n".
QByteArray fileResultJsonLine(const FileResult &result);

struct RunCounts
{
    int converted = 0;
    int failed = 0;
    int refused = 0;
    int skipped = 0;
};

// "30 converted, 2 failed, 1 refused, 3 skipped in 14.2 s": the converted count always, every
// other count when it is not zero; a note in parentheses follows
// when the run was interrupted or there was nothing to convert.
QString summaryLine(const RunCounts &counts, double seconds, bool interrupted = false);

// Text made safe to write to a terminal on one line: control characters (a newline, escape
// sequences) and bidirectional overrides become "?".
QString terminalSafe(QStringView text);
// Columns a terminal gives the text: 2 for wide East Asian letters, 0 for combining marks.
int terminalColumns(QStringView text);

} // namespace brevanta::cli
