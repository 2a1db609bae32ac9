#include "cli/clirun.h"

#include "cli/clischedule.h"
#include "conversion/aviheader.h"
#include "conversion/encodejob.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/encodersource.h"
#include "conversion/outputguards.h"
#include "platform/files.h"
#include "platform/stopsignals.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace brevanta::cli {

using namespace Qt::StringLiterals;

namespace {

constexpr int kRedrawMilliseconds = 200;
constexpr int kEncoderLinesShown = 3;
constexpr int kDefaultColumns = 80;
constexpr qsizetype kFilesWeighedBetweenEvents = 256;

// The last of the encoder's error lines, which the job keeps with the user's names.
QStringList lastEncoderLines(const QStringList &lines)
{
    return lines.mid(std::max<qsizetype>(lines.size() - kEncoderLinesShown, 0));
}

// Descriptors one more encode takes while it starts: its pipes, the process watch, its source
// and output.
constexpr int kDescriptorsPerStart = 15;

} // namespace

struct CliRun::Job
{
    qsizetype index = 0;
    EncodeJob *encode = nullptr; // owned by the run, deleted later: it may be the signal's sender
    QElapsedTimer clock;
};

CliRun::CliRun(CliOptions options, const EncoderSource &encoder, CliConsole console, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_encoder(encoder), m_console(std::move(console)),
      m_guards(std::make_unique<RunGuards>()), m_runEncoder(std::make_unique<RunEncoder>())
{
    m_jobsAllowed = std::max(m_options.jobs, 1);
    m_drawProgress = m_console.terminal && !m_options.quiet;
    m_clock.start();
}

CliRun::~CliRun()
{
    for (const std::unique_ptr<Job> &job : m_running) {
        job->encode->disconnect(this);
        delete job->encode; // its encoder ended, its unfinished file removed
    }
    m_running.clear();
}

void CliRun::start()
{
    if (m_started || m_done)
        return;
    m_started = true;

    const QList<CliSource> sources = gatherSources();
    if (m_stopping) // the walk let a stop request run
        return;
    m_plan = planFiles(sources, m_options.outputDir, m_options.skipExisting, *m_guards);
    m_toEncode =
        int(std::count_if(m_plan.cbegin(), m_plan.cend(), [](const PlannedFile &file) { return !file.verdict; }));
    weighFiles();
    if (m_stopping) // reading the headers let a stop request run
        return;
    if (m_toEncode > 0)
        prepareEncoder();

    if (m_drawProgress) {
        m_redrawTimer = new QTimer(this);
        connect(m_redrawTimer, &QTimer::timeout, this, &CliRun::redraw);
        m_redrawTimer->start(kRedrawMilliseconds);
    }
    dispatch();
}

QList<CliSource> CliRun::gatherSources()
{
    QList<CliSource> sources;
    const auto keepGoing = [this] {
        QCoreApplication::processEvents(); // a Ctrl-C during a long walk is heard
        return !m_stopping;
    };
    for (qsizetype i = 0; i < m_options.inputs.size() && !m_stopping; ++i) {
        const CliInput &given = m_options.inputs.at(i);
        const QString input = QDir::toNativeSeparators(given.path);
        if (given.refusal) {
            sources.append({input, given.refusal});
            continue;
        }
        if (fileKind(input) != FileKind::Folder) {
            sources.append({input, {}}); // a missing or odd input is refused with its reason
            continue;
        }
        walkCliFolder(
            withoutTrailingSeparator(input), m_options.pattern,
            [&sources](const CliSource &found) { sources.append(found); }, keepGoing);
    }
    return sources;
}

void CliRun::prepareEncoder()
{
    if (!m_options.encoder.isEmpty()) {
        m_runEncoder->useProgram(m_options.encoder);
        return;
    }
    try {
        m_runEncoder->provide(m_encoder.bytes());
    } catch (const Failure &failure) {
        m_runEncoder->noteFailure(failure.description());
    }
}

void CliRun::weighFiles()
{
    // Headers are read only where they serve: to order parallel encodes, or to weigh the
    // progress shown.
    const bool weigh = m_jobsAllowed > 1 || m_drawProgress;
    QList<std::optional<WorkEstimate>> estimates;
    estimates.reserve(m_plan.size());
    m_work.resize(m_plan.size());
    for (qsizetype i = 0; i < m_plan.size(); ++i) {
        if (weigh && i % kFilesWeighedBetweenEvents == kFilesWeighedBetweenEvents - 1) {
            QCoreApplication::processEvents(); // a Ctrl-C while a slow share answers is heard
            if (m_stopping)
                return;
        }
        const PlannedFile &file = m_plan.at(i);
        if (file.verdict) {
            estimates.append(std::nullopt);
            continue;
        }
        WorkEstimate estimate;
        if (weigh) {
            estimate.seconds = aviHeaderSeconds(file.input);
            estimate.bytes = QFileInfo(file.input).size();
        }
        m_work[i] = FileWork{estimate.seconds, 0.0};
        estimates.append(estimate);
    }
    m_order = startOrder(estimates, m_jobsAllowed);
}

void CliRun::dispatch()
{
    if (m_stopping || m_done)
        return;
    while (int(m_running.size()) < m_jobsAllowed && m_next < m_order.size() && !m_stopping) {
        const qsizetype index = m_order.at(m_next);
        if (!m_plan.at(index).verdict && descriptorsRunShort())
            break;
        ++m_next;
        if (!startFile(index)) {
            --m_next; // it waits for a running encode to end
            break;
        }
    }
    if (m_running.empty() && m_next >= m_order.size() && !m_stopping) {
        const bool failed = m_counts.failed + m_counts.refused > 0;
        finish(failed ? CliExit::failure : CliExit::success, false);
    }
}

bool CliRun::descriptorsRunShort()
{
    // With nothing running there is nothing to wait for: the start is tried, and its failure
    // says why.
    if (m_running.empty() || !fewerDescriptorsThan(kDescriptorsPerStart))
        return false;
    const int allowed = int(m_running.size());
    if (allowed < m_jobsAllowed) {
        // Said once, when it first happens; lowered further without a word.
        const bool first = m_jobsAllowed == std::max(m_options.jobs, 1);
        m_jobsAllowed = allowed;
        if (first)
            writeError(u"%1: too many open files: running at most %2 at once\n"_s.arg(cliProgramName).arg(allowed));
    }
    return true;
}

bool CliRun::startFile(qsizetype index)
{
    const PlannedFile &file = m_plan.at(index);
    FileResult result{file.input, file.output, FileStatus::refused, 0.0, file.reason, {}};
    if (file.verdict) {
        result.status = *file.verdict;
        report(result);
        return true;
    }
    // The files may have changed since the plan was made: the job checks them again, and opens
    // the source once, for its encode.
    auto job = std::make_unique<Job>();
    job->index = index;
    job->clock.start();
    job->encode = new EncodeJob(*m_guards, this);
    EncodeJob *encode = job->encode;
    if (encode->start(file.input, file.output, *m_runEncoder)) {
        Job *raw = job.get();
        connect(encode, &EncodeJob::finished, this, [this, raw] { onJobFinished(raw); });
        m_running.push_back(std::move(job));
        return true;
    }
    const EncodeResult ended = encode->result();
    delete encode; // it never ran: no signal of its own is under way
    const bool setUp = ended.step == EncodeStep::MakingOutput || ended.step == EncodeStep::Starting;
    if (setUp && !m_running.empty() && fewerDescriptorsThan(kDescriptorsPerStart)) {
        // Not the file's fault: it waits for a running encode to end.
        descriptorsRunShort();
        return false;
    }
    result.status = ended.outcome == EncodeOutcome::Refused ? FileStatus::refused : FileStatus::failed;
    result.reason = ended.reason;
    if (ended.step == EncodeStep::Starting) // an encode that ended at once
        result.seconds = job->clock.elapsed() / 1000.0;
    if (setUp && fewerDescriptorsThan(kDescriptorsPerStart))
        result.reason += u" (too many open files)"_s;
    noteFileDone(index, std::nullopt);
    report(result, lastEncoderLines(ended.encoderLines));
    return true;
}

void CliRun::onJobFinished(Job *job)
{
    // A child that ended from the same Ctrl-C as the program is no failure of its own: stop()
    // is on its way and removes its unfinished file.
    if (m_stopping || m_done || StopSignals::pending())
        return;
    completeJob(job);
    dispatch(); // the next file starts at once, in the slot just freed
}

void CliRun::completeJob(Job *job)
{
    const auto found = std::find_if(m_running.begin(), m_running.end(),
                                    [job](const std::unique_ptr<Job> &running) { return running.get() == job; });
    if (found == m_running.end())
        return;
    std::unique_ptr<Job> ended = std::move(*found);
    m_running.erase(found);

    const PlannedFile &file = m_plan.at(ended->index);
    noteFileDone(ended->index, ended->encode->progress().duration());

    const EncodeResult &outcome = ended->encode->result();
    FileResult result{file.input, file.output, FileStatus::converted, ended->clock.elapsed() / 1000.0, {}, {}};
    QStringList encoderLines;
    if (outcome.outcome != EncodeOutcome::Converted) {
        result.status = FileStatus::failed;
        encoderLines = lastEncoderLines(outcome.encoderLines);
        result.reason = outcome.reason;
    }
    result.note = outcome.note;
    ended->encode->disconnect(this);
    ended->encode->deleteLater();
    report(result, encoderLines);
}

void CliRun::report(const FileResult &result, const QStringList &encoderLines)
{
    ++m_reported;
    switch (result.status) {
    case FileStatus::converted: ++m_counts.converted; break;
    case FileStatus::failed: ++m_counts.failed; break;
    case FileStatus::refused: ++m_counts.refused; break;
    case FileStatus::skipped: ++m_counts.skipped; break;
    }
    if (m_options.json) {
        FileResult withWords = result;
        if (!encoderLines.isEmpty())
            withWords.reason += u' ' + encoderLines.constLast();
        writeOutput(fileResultJsonLine(withWords));
    }
    const bool failure = result.status == FileStatus::failed || result.status == FileStatus::refused;
    if (failure) {
        QString text = finishedFileLine(result) + u'\n';
        for (const QString &line : encoderLines)
            text += u"    "_s + terminalSafe(line) + u'\n';
        writeError(text);
    } else if (!m_options.quiet && (!m_console.terminal || !result.note.isEmpty())) {
        // A note is said on a terminal too, where converted files are otherwise not listed.
        writeError(finishedFileLine(result) + u'\n');
    }
}

void CliRun::stop(int exitStatus)
{
    if (m_done || m_stopping)
        return;
    m_stopping = true;
    for (const std::unique_ptr<Job> &job : m_running) {
        job->encode->cancel(); // its unfinished file is removed
        job->encode->disconnect(this);
        job->encode->deleteLater();
    }
    m_running.clear();
    finish(exitStatus, true);
}

void CliRun::finish(int exitStatus, bool interrupted)
{
    if (m_done)
        return;
    m_done = true;
    if (m_redrawTimer)
        m_redrawTimer->stop();
    eraseProgress();
    m_runEncoder->release();
    if (!m_options.quiet || interrupted)
        writeError(summaryLine(m_counts, m_clock.elapsed() / 1000.0, interrupted) + u'\n');
    if (m_writeFailure != 0)
        exitStatus = m_writeFailure == EPIPE ? CliExit::brokenPipe : CliExit::failure;
    emit finished(exitStatus);
}

void CliRun::noteWriteFailure(int error)
{
    if (error == 0 || m_writeFailure != 0)
        return;
    m_writeFailure = error;
    m_drawnLines = 0;
    m_drawProgress = false;
    // Said on standard error where it can be.
    if (!m_errorStreamLost)
        m_console.writeError(u"%1: the report could not be written (%2); the run was stopped\n"_s
                                 .arg(cliProgramName, QString::fromLocal8Bit(std::strerror(error)))
                                 .toUtf8());
    // Ended as Ctrl-C ends it: encoders ended, unfinished outputs removed, finished ones kept.
    stop(CliExit::failure);
}

void CliRun::noteErrorStreamFailure(int error)
{
    if (error == 0)
        return;
    // Diagnostics that cannot be written end nothing: the files go on, standard output (the
    // JSON report) stays whole, and the exit status says how the files went.
    m_errorStreamLost = true;
    m_drawnLines = 0;
    m_drawProgress = false;
}

void CliRun::writeError(const QString &text)
{
    if (m_errorStreamLost)
        return;
    const bool redrawAfter = m_drawnLines > 0 && !m_done;
    eraseProgress();
    noteErrorStreamFailure(m_console.writeError(text.toUtf8()));
    if (redrawAfter)
        redraw();
}

void CliRun::writeOutput(const QByteArray &bytes)
{
    const bool redrawAfter = m_drawnLines > 0 && !m_done;
    eraseProgress();
    noteWriteFailure(m_console.writeOutput(bytes));
    if (redrawAfter)
        redraw();
}

void CliRun::eraseProgress()
{
    if (m_drawnLines == 0)
        return;
    const int error = m_console.writeError(eraseSequence(m_drawnLines).toUtf8());
    m_drawnLines = 0;
    noteErrorStreamFailure(error);
}

void CliRun::redraw()
{
    if (!m_drawProgress || m_done)
        return;
    ProgressState state;
    for (const std::unique_ptr<Job> &job : m_running)
        state.jobs.append({m_plan.at(job->index).input, job->encode->progress().percent()});
    state.overall = overallProgress();
    const QStringList lines = progressLines(state, m_console.columns ? m_console.columns() : kDefaultColumns);
    const int error = m_console.writeError(redrawSequence(lines, m_drawnLines).toUtf8());
    m_drawnLines = error == 0 ? int(lines.size()) : 0;
    noteErrorStreamFailure(error);
}

void CliRun::noteFileDone(qsizetype index, std::optional<double> encoderSeconds)
{
    std::optional<FileWork> &work = m_work[index];
    if (!work)
        return;
    if (encoderSeconds)
        work->seconds = encoderSeconds;
    work->done = 1.0;
}

OverallProgress CliRun::overallProgress() const
{
    // The running encodes as far as they got; the encoder's length, once reported, over the
    // header's.
    QList<std::optional<FileWork>> work = m_work;
    for (const std::unique_ptr<Job> &job : m_running) {
        std::optional<FileWork> &file = work[job->index];
        if (!file)
            continue;
        const EncoderProgress &progress = job->encode->progress();
        if (const std::optional<double> duration = progress.duration())
            file->seconds = duration;
        if (const std::optional<double> percent = progress.percent())
            file->done = *percent / 100.0;
    }
    QList<FileWork> files;
    files.reserve(m_toEncode);
    for (const std::optional<FileWork> &file : std::as_const(work)) {
        if (file)
            files.append(*file);
    }
    return estimateOverall(files, m_reported, int(m_plan.size()), m_clock.elapsed() / 1000.0);
}

} // namespace brevanta::cli
