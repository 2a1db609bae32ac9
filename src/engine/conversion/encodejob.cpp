#include "conversion/encodejob.h"

#include "conversion/encodercommand.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/outputguards.h"
#include "conversion/verdict.h"
#include "platform/files.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QFile>

namespace brevanta {

using namespace Qt::StringLiterals;

namespace {

// Where the encoder finds the files handed to it.
constexpr int kSourceDescriptor = 3;
constexpr int kOutputDescriptor = 4;

} // namespace

EncodeJob::EncodeJob(RunGuards &guards, QObject *parent) : QObject(parent), m_guards(guards)
{
    connect(&m_child, &ChildJob::outputRead, this, [this](const QByteArray &piece) { m_progress.feed(piece); });
    connect(&m_child, &ChildJob::reportRead, this, [this](const QByteArray &piece) { m_progress.feedReport(piece); });
    connect(&m_child, &ChildJob::finished, this, [this] {
        conclude();
        emit finished();
    });
}

EncodeJob::~EncodeJob()
{
    m_child.disconnect(this);
    m_child.cancel();
    m_unfinished.reset(); // removed only once the encoder can no longer write to it
    m_openSource.reset();
}

bool EncodeJob::prepare(const QString &source, const QString &output, const RunEncoder &encoder, const QString &label)
{
    m_source = source;
    m_output = output;
    m_label = label.isEmpty() ? source : label;
    // Whatever may not run is refused before any file is touched.
    if (const Refusal refusal = m_guards.refusal(source, output)) {
        endWith(EncodeOutcome::Refused, EncodeStep::Checks, refusal.reason());
        return false;
    }
    if (const std::optional<QString> missing = encoder.missingReason()) {
        endWith(EncodeOutcome::Failed, EncodeStep::Checks, *missing);
        return false;
    }
    m_encoderPath = encoder.path();
    m_heldEncoder = encoder.heldProgram();
    // Where it can be, the encoder is handed the very files checked here, open, and knows
    // them by names that hold nothing of the user's.
    const bool handOn = !handedFileName(kSourceDescriptor).isEmpty();
    if (handOn) {
        m_openSource = std::make_unique<OpenRegularFile>(source, OpenRegularFile::Reading);
        if (m_openSource->descriptor() < 0) {
            endWith(EncodeOutcome::Failed, EncodeStep::MakingOutput,
                    u"The source cannot be read: %1."_s.arg(m_openSource->why()));
            m_openSource.reset();
            return false;
        }
    }
    readSourceHeader();
    m_guards.removeLeftoversBeside(output);
    try {
        m_unfinished = std::make_unique<UnfinishedOutput>(output, handOn);
    } catch (const Failure &cannot) {
        m_openSource.reset();
        endWith(EncodeOutcome::Failed, EncodeStep::MakingOutput, cannot.description());
        return false;
    }
    return true;
}

bool EncodeJob::begin()
{
    if (!m_unfinished || m_ended || m_began)
        return false;
    m_began = true;
    ChildCommand command;
    if (m_openSource) {
        command = encoderCommand(m_encoderPath, handedFileName(kSourceDescriptor), handedFileName(kOutputDescriptor));
        command.handedFiles = {{kSourceDescriptor, m_openSource->descriptor()},
                               {kOutputDescriptor, m_unfinished->descriptor()}};
    } else {
        command = encoderCommand(m_encoderPath, m_source, m_unfinished->path());
    }
    command.heldProgram = m_heldEncoder;
    // The names as the encoder was given them, which its lines about the files start with.
    const qsizetype named = command.arguments.indexOf(QStringLiteral("-i")) + 1;
    m_progress.setFileNames(command.arguments.at(named), command.arguments.constLast());
    m_progress.setShownNames(shownPath(m_source), shownPath(m_output));
    if (m_child.start(command))
        return true;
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
    std::optional<QString> failure = m_unfinished->encodeFailure(end, status, m_progress, m_child.startFailure());
    // The encoder's words belong to a failure of its own, not to a rename or a folder gone.
    if (failure)
        m_result.encoderLines = m_progress.errorLines();
    else
        failure = m_unfinished->putInPlace(m_guards, m_source);
    m_unfinished.reset(); // an unfinished file is removed here
    if (failure) {
        m_openSource.reset();
        endWith(EncodeOutcome::Failed, end == ChildEnd::FailedToStart ? EncodeStep::Starting : EncodeStep::Encoding,
                *failure);
        return;
    }
    m_guards.recordOutput(m_source, m_output, m_label);
    endWith(EncodeOutcome::Converted, EncodeStep::Encoding, {});
    const LengthNote note = noteOnLength();
    m_openSource.reset();
    m_result.note = note.text;
    m_result.noteKind = note.kind;
}

bool EncodeJob::openSource(QFile &file) const
{
    if (m_openSource && m_openSource->descriptor() >= 0)
        return file.open(m_openSource->descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    if (fileKind(m_source) != FileKind::Regular)
        return false; // a pipe is never opened
    file.setFileName(m_source);
    return file.open(QIODevice::ReadOnly);
}

void EncodeJob::readSourceHeader()
{
    QFile file;
    if (openSource(file))
        m_sourceHeader = readAviHeader(file);
    if (!m_sourceHeader) {
        const qint64 bytes = file.isOpen() ? file.size() : 0;
        m_progress.setLengthRule([bytes](double seconds) { return isPlausibleLength(seconds, bytes, std::nullopt); });
        return;
    }
    // The encoder reads the length from the same header: where the header cannot be believed,
    // neither can the encoder's reading of it.
    const std::optional<double> believed = plausibleSeconds(*m_sourceHeader);
    if (!believed) {
        m_progress.setLengthRule([](double) { return false; });
        return;
    }
    m_progress.setLengthRule([bytes = m_sourceHeader->fileBytes, interval = m_sourceHeader->frameInterval](
                                 double seconds) { return isPlausibleLength(seconds, bytes, interval); },
                             believed);
}

LengthNote EncodeJob::noteOnLength()
{
    SourceLengthFacts facts;
    facts.header = m_sourceHeader;
    facts.statedByEncoder = m_progress.duration();
    facts.streamsEnd = m_progress.position();
    facts.tolerance = lengthTolerance(m_progress);
    facts.indexedSeconds = [this]() -> std::optional<double> {
        QFile file;
        if (!m_sourceHeader || !openSource(file))
            return std::nullopt;
        return aviIndexedSeconds(file, *m_sourceHeader);
    };
    return lengthNote(facts);
}

void EncodeJob::endWith(EncodeOutcome outcome, EncodeStep step, const QString &reason)
{
    m_ended = true;
    m_result.outcome = outcome;
    m_result.step = step;
    m_result.reason = reason;
}

} // namespace brevanta
