/*
 * Runs one encode as a signal-driven job. prepare() checks the source, output and encoder and
 * makes the unfinished output, and begin() starts the child. When the child finishes, conclude()
 * judges the result, records the output in the shared RunGuards and fills m_result. start() is
 * prepare() and begin() in that order. endWith() sets m_ended, which stops conclude() from judging
 * twice, while the child's lines feed the progress reader and are passed on.
 */
#include "conversion/encodejob.h"

#include "conversion/encodercommand.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/outputguards.h"
#include "util/failure.h"

EncodeJob::EncodeJob(RunGuards &guards, QObject *parent) : QObject(parent), m_guards(guards)
{
    connect(&m_child, &ChildJob::lineRead, this, [this](const QString &line) {
        m_progress.feedLine(line);
        emit lineRead(line);
    });
    connect(&m_child, &ChildJob::finished, this, [this] {
        conclude();
        emit finished();
    });
}

EncodeJob::~EncodeJob()
{
    // Disconnecting first keeps the cancel below from concluding a job that is being destroyed and
    // emitting finished from it.
    m_child.disconnect(this);
    m_child.cancel();
    m_unfinished.reset(); // removed only once the encoder can no longer write to it
}

bool EncodeJob::prepare(const QString &source, const QString &output, const RunEncoder &encoder, const QString &label)
{
    m_source = source;
    m_output = output;
    // An empty label falls back to the source path, which is what conclude records the output
    // under.
    m_label = label.isEmpty() ? source : label;
    // Whatever may not run is refused before any file is touched.
    std::optional<QString> refusal = sourceRefusal(source);
    if (!refusal)
        refusal = outputNameRefusal(output);
    if (!refusal)
        refusal = m_guards.outputRefusal(source, output);
    if (refusal) {
        endWith(EncodeOutcome::Refused, EncodeStep::Checks, *refusal);
        return false;
    }
    // A missing encoder is a failure rather than a refusal, since the row itself passed every
    // check.
    if (const std::optional<QString> missing = encoder.missingReason()) {
        endWith(EncodeOutcome::Failed, EncodeStep::Checks, *missing);
        return false;
    }
    m_encoderPath = encoder.path();
    try {
        m_unfinished = std::make_unique<UnfinishedOutput>(output);
    } catch (const Failure &cannot) {
        endWith(EncodeOutcome::Failed, EncodeStep::MakingOutput, cannot.description());
        return false;
    }
    return true;
}

bool EncodeJob::begin()
{
    // Only a prepared job that has neither ended nor begun can start, so a job refused in prepare
    // never runs.
    if (!m_unfinished || m_ended || m_began)
        return false;
    m_began = true;
    if (m_child.start(encoderCommand(m_encoderPath, m_source, m_unfinished->path())))
        return true;
    // When the child cannot be started, the job is concluded at once, so the unfinished file is
    // removed and the result filled.
    conclude();
    return false;
}

bool EncodeJob::start(const QString &source, const QString &output, const RunEncoder &encoder, const QString &label)
{
    return prepare(source, output, encoder, label) && begin();
}

void EncodeJob::cancel()
{
    if (m_child.isRunning())
        m_child.cancel(); // its end concludes the job
    else if (m_unfinished && !m_ended)
        conclude();
}

void EncodeJob::conclude()
{
    if (m_ended || !m_unfinished)
        return;
    const ChildEnd end = m_child.end();
    // An encoder that never began has no status of its own.
    const int status = m_began ? m_child.exitStatus() : -1;
    const std::optional<QString> failure = m_unfinished->finish(end, status, m_progress, m_guards, m_source);
    m_unfinished.reset(); // an unfinished file is removed here
    m_result.encoderLines = m_child.outputTail();
    // Which step is blamed follows from how the child ended: FailedToStart marks Starting, and
    // anything else marks Encoding.
    if (failure) {
        endWith(EncodeOutcome::Failed, end == ChildEnd::FailedToStart ? EncodeStep::Starting : EncodeStep::Encoding,
                *failure);
        return;
    }
    // Only a successful output is recorded in the shared guards, under this job's label.
    m_guards.recordOutput(m_source, m_output, m_label);
    endWith(EncodeOutcome::Converted, EncodeStep::Encoding, {});
}

void EncodeJob::endWith(EncodeOutcome outcome, EncodeStep step, const QString &reason)
{
    m_ended = true;
    m_result.outcome = outcome;
    m_result.step = step;
    m_result.reason = reason;
}
