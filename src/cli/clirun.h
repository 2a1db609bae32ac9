#pragma once

#include "cli/clioptions.h"
#include "cli/cliplan.h"
#include "cli/cliwalk.h"
#include "cli/progressview.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace brevanta {
class EncoderSource;
class RunEncoder;
class RunGuards;
} // namespace brevanta

namespace brevanta::cli {

// Where a command-line run writes and what it knows of its console. A write answers 0, or the
// error number when the bytes could not be written.
struct CliConsole
{
    std::function<int(const QByteArray &)> writeError;
    std::function<int(const QByteArray &)> writeOutput;
    bool terminal = false;        // standard error is a terminal: progress is redrawn in place
    std::function<int()> columns; // asked at every redraw: the terminal may have been resized
};

// One run of brevanta-cli: gathers the inputs (folders walked), decides every file's fate
// before any encode starts, keeps up to `jobs` encoder children running, reports each file as
// it ends and the summary at the end. Each file is one EncodeJob, as in the window, so the
// same guards hold; a stopped run cancels every job. A report on standard output that cannot be
// written stops the run as Ctrl-C does (status 1, or 141 for a closed pipe); a standard error
// that cannot be written only falls silent. When descriptors run
// short, fewer encodes run at once instead of files failing for want of one.
class CliRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CliRun)

public:
    CliRun(CliOptions options, const EncoderSource &encoder, CliConsole console, QObject *parent = nullptr);
    ~CliRun() override; // children still running are ended, their unfinished files removed

    // Starts the run; finished() tells its end. Call from the event loop.
    void start();
    // Ends every encoder child now, removes their unfinished files, prints the summary so far
    // and finishes with the given status.
    void stop(int exitStatus);

signals:
    void finished(int exitStatus);

private:
    struct Job;

    QList<CliSource> gatherSources();
    bool descriptorsRunShort();
    void noteWriteFailure(int error);
    void noteErrorStreamFailure(int error);
    void prepareEncoder();
    void weighFiles();
    void dispatch();
    bool startFile(qsizetype index);
    void onJobFinished(Job *job);
    void completeJob(Job *job);
    void report(const FileResult &result, const QStringList &encoderLines = {});
    void finish(int exitStatus, bool interrupted);
    void writeError(const QString &text);
    void writeOutput(const QByteArray &bytes);
    void redraw();
    void eraseProgress();
    OverallProgress overallProgress() const;
    void noteFileDone(qsizetype index, std::optional<double> encoderSeconds);

    CliOptions m_options;
    const EncoderSource &m_encoder;
    CliConsole m_console;
    bool m_drawProgress = false;

    QList<PlannedFile> m_plan;
    QList<qsizetype> m_order; // plan indexes in the order they are started or reported
    qsizetype m_next = 0;     // the next position in m_order
    int m_toEncode = 0;
    std::unique_ptr<RunGuards> m_guards;
    std::unique_ptr<RunEncoder> m_runEncoder;
    std::vector<std::unique_ptr<Job>> m_running;
    int m_jobsAllowed = 1;          // lowered when descriptors run short
    int m_writeFailure = 0;         // the error number of the first report that could not be written
    bool m_errorStreamLost = false; // standard error could not be written: nothing more is said there

    RunCounts m_counts;
    int m_reported = 0;
    // Per plan index, for the overall percent: the file's length as its header states it, as
    // the encoder reported it once it is done, and whether it is; nothing for a file decided
    // before the run.
    QList<std::optional<FileWork>> m_work;

    QElapsedTimer m_clock;
    QTimer *m_redrawTimer = nullptr;
    int m_drawnLines = 0;
    bool m_started = false;
    bool m_stopping = false;
    bool m_done = false;
};

} // namespace brevanta::cli
