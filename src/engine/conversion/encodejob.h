#pragma once

#include "conversion/aviheader.h"
#include "conversion/encoderprogress.h"
#include "conversion/lengthnote.h"
#include "platform/childjob.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace brevanta {

class HeldProgram;
class OpenRegularFile;
class RunEncoder;
class RunGuards;
class UnfinishedOutput;

enum class EncodeOutcome {
    Converted,
    Failed,
    Refused, // turned down before any file was touched
};

// How far a job got.
enum class EncodeStep {
    Checks,       // refused, or there was no encoder to run
    MakingOutput, // the file the encoder writes could not be made
    Starting,     // the encoder could not be started
    Encoding,     // the encoder ran and ended
};

struct EncodeResult
{
    EncodeOutcome outcome = EncodeOutcome::Failed;
    EncodeStep step = EncodeStep::Checks;
    QString reason; // empty when converted
    QString note;   // what a converted file's user should know (a source cut short)
    LengthNoteKind noteKind = LengthNoteKind::None;
    QStringList encoderLines; // the encoder's own error lines, with the user's names
};

// One file's encode, the same in the window and on the command line. The source and output
// are checked before any file is touched; the encoder writes an unfinished file beside the
// output, and only a proven whole encode is renamed over the output's name, so a failure never
// harms an earlier output or a source. The unfinished file is removed however the job ends,
// also when it is cancelled or destroyed.
class EncodeJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EncodeJob)

public:
    // The guards are the run's: what it has listed and written.
    explicit EncodeJob(RunGuards &guards, QObject *parent = nullptr);
    ~EncodeJob() override; // a running encoder is ended

    // Checks the source, the output and the encoder and makes the unfinished file. True when
    // begin() may start the encoder; false when the job has ended already (result() says why).
    // `label` names the file in a later job's refusal to write over its output (by default the
    // source).
    bool prepare(const QString &source, const QString &output, const RunEncoder &encoder, const QString &label = {});
    // Starts the encoder. True when it runs: finished() follows its end. False when it could
    // not be started: the job has ended (result()) without finished().
    bool begin();
    // prepare() and begin().
    bool start(const QString &source, const QString &output, const RunEncoder &encoder, const QString &label = {});

    // Ends the encoder now, and with it the job (finished() is emitted as usual). A prepared
    // job whose encoder never began ends here too, without finished().
    void cancel();

    bool isRunning() const { return m_child.isRunning(); }
    bool hasEnded() const { return m_ended; }
    const EncodeResult &result() const { return m_result; }
    const EncoderProgress &progress() const { return m_progress; }
    const ChildJob &child() const { return m_child; }

signals:
    void finished();

private:
    void conclude();
    void endWith(EncodeOutcome outcome, EncodeStep step, const QString &reason);
    // Reads the source's header (through the open source where there is one) and tells the
    // progress which lengths to believe.
    void readSourceHeader();
    // The source, open for reading here: the one handed to the encoder, else by its name.
    bool openSource(QFile &file) const;
    LengthNote noteOnLength();

    RunGuards &m_guards;
    QString m_source;
    QString m_output;
    QString m_label;
    ChildJob m_child;
    EncoderProgress m_progress;
    std::unique_ptr<OpenRegularFile> m_openSource; // handed to the encoder where files can be
    std::unique_ptr<UnfinishedOutput> m_unfinished;
    QString m_encoderPath;
    const HeldProgram *m_heldEncoder = nullptr; // the run's, which outlives its jobs
    std::optional<AviHeaderFacts> m_sourceHeader;
    bool m_began = false;
    bool m_ended = false;
    EncodeResult m_result;
};

} // namespace brevanta
