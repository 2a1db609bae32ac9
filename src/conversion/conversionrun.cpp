/*
 * Drives one conversion pass over the host's list. run() checks that there are rows and a usable
 * output rule, puts the encoder in a run folder, and hands each row to convertRow(). convertRow()
 * checks the row, runs the encoder into an unfinished file, and reports or records the outcome.
 * Nearly every step goes through the ErrorTrap, whose test() and line() carry a number with the
 * step. m_busy stops a second press from nesting a run while events are let run. end() sets
 * m_ending, which the row loop and convertRow check after each event pass. RunGuards gathers the
 * listed sources and recorded outputs so outputRefusal can turn away a clashing row.
 */
#include "conversion/conversionrun.h"

#include "conversion/conversionhost.h"
#include "conversion/encodercommand.h"
#include "conversion/encoderprogress.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/encodersource.h"
#include "conversion/outputguards.h"
#include "conversion/runandwait.h"
#include "platform/childjob.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/progressdisplay.h"
#include "util/errortrap.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QScopeGuard>

#include <memory>

namespace {

const QString kLocation = QStringLiteral("in Ostrelle2021/08/31.Form1.PushButton2_Click ");
const QString kNoFiles = QStringLiteral("No files added.");
const QString kNoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
const QString kFailedToConvert = QStringLiteral("Failed to convert avi ");
const QString kDone = QStringLiteral("Done.");
const QString kProcessing = QStringLiteral("Processing: ");
constexpr int kHiddenWindow = 0;

} // namespace

ConversionRun::ConversionRun(ConversionHost &host, Dialogs &dialogs, const EncoderSource &encoder)
    : m_host(host), m_dialogs(dialogs), m_encoder(encoder)
{
}

// This can be called while run() waits on a child. Cancelling the published child ends that wait,
// and m_ending then stops the row loop and suppresses the Done box.
void ConversionRun::end()
{
    m_ending = true;
    if (m_child)
        m_child->cancel();
}

void ConversionRun::run()
{
    ErrorTrap trap(m_dialogs, kLocation);
    // Events are let run inside each row, so a press then would otherwise start a second run over
    // the same list. Once ending, no new run begins.
    if (m_busy || m_ending) // 100
        return;
    m_busy = true; // 102
    const auto notBusy = qScopeGuard([this] { m_busy = false; }); // 184, on every way out

    // An empty list gives its message and returns before the host is set busy or the encoder is
    // put in place.
    if (trap.test(104, [&] { return m_host.rowCount() == 0; })) {
        trap.line(182, [&] { m_dialogs.showMessage({kNoFiles}); });
        return;
    }
    // Option1 needs an existing folder; with neither option chosen no output rule applies.
    if (trap.test(106, [&] {
            return !(m_host.saveBesideSource() || (m_host.saveIntoFolder() && IsFolder(m_host.outputFolder())));
        })) {
        trap.line(180, [&] { m_dialogs.showMessage({kNoFolder}); });
        return;
    }
    trap.line(108, [&] { m_host.setBusy(true); });
    QByteArray encoderBytes;
    // This is cleared for each run, so an earlier run's reason never explains this run's missing
    // encoder.
    m_encoderFailure.reset();
    // The Failure is rethrown to the trap, but its description is kept so that each row's refusal
    // can say why encoderPath is empty.
    trap.line(110, [&] {
        try {
            encoderBytes = m_encoder.bytes();
        } catch (const Failure &failure) {
            m_encoderFailure = failure.description();
            throw;
        }
    });
    // The encoder lives in a folder of this run's own, removed with it at line 170 or on any
    // way out, even when the program is ending.
    std::unique_ptr<RunEncoderFolder> encoderFolder;
    trap.line(112, [&] {
        const QString temp = platform::temporaryFolder();
        // Folders left by killed runs are cleaned from the same temporary folder before this run's
        // own is made.
        removeAbandonedRunFolders(temp);
        try {
            encoderFolder = std::make_unique<RunEncoderFolder>(encoderBytes, temp);
        } catch (const Failure &failure) {
            // When reading the bytes already failed, the folder then fails on empty bytes, and the
            // earlier reason is kept.
            if (!m_encoderFailure)
                m_encoderFailure = failure.description();
            throw;
        }
    });
    // The bytes are not used once the folder exists, so they are freed before the row loop.
    encoderBytes.clear();
    // An empty path means no encoder is in place. The rows still go through, so each one is
    // refused with the kept reason rather than skipped silently.
    const QString encoderPath = encoderFolder ? encoderFolder->encoderPath() : QString();

    RunGuards guards;
    int rows = 0;
    // The count is taken once, so rows added during the run are not converted. The guard loop
    // below and the progress bar use the live count.
    trap.line(114, [&] { rows = m_host.rowCount(); });
    // Every listed file is protected from being written over, whichever row would do it.
    for (int row = 1; row <= m_host.rowCount(); ++row)
        guards.addSource(m_host.rowText(row));
    for (int row = 1; row <= rows && !m_ending; ++row)
        convertRow(trap, row, encoderPath, guards);

    trap.line(170, [&] { encoderFolder.reset(); });
    trap.line(172, [&] { m_host.setBusy(false); });
    trap.line(174, [&] { m_host.progress().setProgress(0); });
    trap.line(176, [&] { m_host.progress().setText(kIdleProgressText); });
    // A run ended through end() closes quietly, with no Done box.
    if (!m_ending)
        trap.line(178, [&] { m_dialogs.showMessage({kDone}); });
}

void ConversionRun::convertRow(ErrorTrap &trap, int row, const QString &encoderPath, RunGuards &guards)
{
    // Events are let run before each row so an end request or list edit takes effect. A row
    // reached after end() is skipped.
    trap.line(116, [&] { m_host.letEventsRun(); });
    if (m_ending)
        return;
    trap.line(118, [&] { m_host.setBusy(true); });
    // Progress is shown before the row converts: with 4 rows, row 1 shows 25 and row 4 shows 100.
    // Rows added mid-run lower the value, since the live count divides.
    trap.line(120, [&] { m_host.progress().setProgress(double(row) / m_host.rowCount() * 100.0); });
    // The row is read once: a row dragged elsewhere mid-row cannot mix two files' names.
    std::optional<QString> source;
    trap.line(122, [&] { source = m_host.rowText(row); });
    // When no text was read for the row, it is skipped without a message.
    if (!source)
        return;
    trap.line(124, [&] { m_host.progress().setText(kProcessing + NameOfPath(*source)); });
    trap.line(126, [&] { m_host.letEventsRun(); });
    if (m_ending)
        return;
    guards.addSource(*source); // a row added or changed during the run is protected too

    // For example, a source named "a.b.avi" gives "a.b.wmv". The folder option is tested first, so
    // with both options set the chosen folder wins.
    const std::optional<QString> outputName = outputNameFor(NameOfPath(*source));
    std::optional<QString> output;
    trap.line(146, [&] {
        if (!outputName)
            return;
        if (m_host.saveIntoFolder())
            output = outputPathFor(m_host.outputFolder(), *outputName);
        else if (m_host.saveBesideSource())
            output = outputPathFor(FolderOfPath(*source), *outputName);
    });

    // Whatever may not run is refused before any file is touched, and the box says why.
    std::optional<QString> refusal;
    // The first rule that applies is shown, in this order: no output name, no place, no encoder,
    // then the source, then the output name, and last a clash found by the guards.
    if (!outputName)
        refusal = QStringLiteral("The file name has no extension, so it gives no output name.");
    else if (!output)
        refusal = QStringLiteral("No output location is chosen.");
    else if (encoderPath.isEmpty())
        refusal = QStringLiteral("The encoder could not be put in place: ")
                  + m_encoderFailure.value_or(QStringLiteral("unknown failure"));
    else if (!(refusal = sourceRefusal(*source)) && !(refusal = outputNameRefusal(*output)))
        refusal = guards.outputRefusal(*source, *output);
    if (refusal) {
        trap.line(166, [&] { reportFailedRow(*source, *refusal); });
        return;
    }

    // The encoder writes an unfinished file beside the output; only a proven success is
    // renamed over the output's name, so a failure never harms an earlier output.
    std::unique_ptr<UnfinishedOutput> unfinished;
    std::optional<QString> failure;
    try {
        // If the unfinished file cannot be made, the encoder is not started, and that reason
        // becomes the row's failure.
        unfinished = std::make_unique<UnfinishedOutput>(*output);
    } catch (const Failure &cannot) {
        failure = cannot.description();
    }
    QStringList encoderLines;
    EncoderProgress progress;
    ChildEnd end = ChildEnd::NotEnded;
    int status = -1;
    if (unfinished) {
        // onRunning hands over the child so end() can cancel it mid-wait. end receives how the
        // child stopped, and encoderLines keeps its output tail for the failure details.
        trap.line(162, [&] {
            RunOptions options;
            options.outputTail = &encoderLines;
            options.onLine = [&progress](const QString &line) { progress.feedLine(line); };
            options.onRunning = [this](ChildJob *child) { m_child = child; };
            options.end = &end;
            status = RunAndWait(encoderCommand(encoderPath, *source, unfinished->path()), kHiddenWindow,
                                &m_host.progress(), m_host.progress().text(), m_host.progress().value(),
                                m_host.rowCount(), options);
        });
        // This is cleared right after the wait, so end() never cancels a child that has already
        // gone.
        m_child = nullptr;
        // finish judges the encode from how it ended, its status, the progress read and the
        // guards, and gives a reason when it did not succeed.
        failure = unfinished->finish(end, status, progress, guards, *source);
        unfinished.reset(); // an unfinished file is removed here
    }
    // A program ending mid-row reports nothing, even when the cancel made the encode fail.
    if (m_ending)
        return;
    if (trap.test(164, [&] { return failure.has_value(); })) {
        trap.line(166, [&] { reportFailedRow(*source, failureDetails(failure.value_or(QString()), encoderLines)); });
        return;
    }
    // Only a converted row's output is recorded. Its label reads like "row 2 (C:\clips\a.avi)".
    guards.recordOutput(*source, *output, QStringLiteral("row %1 (%2)").arg(row).arg(*source));
}

void ConversionRun::reportFailedRow(const QString &rowText, const QString &details)
{
    // For example, the row text "C:\a.avi" gives "Failed to convert avi C:\a.avi.", with the
    // details attached apart.
    Message message{kFailedToConvert + rowText + QLatin1Char('.')};
    message.details = details;
    m_dialogs.showMessage(message);
}
