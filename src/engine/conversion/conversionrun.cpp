#include "conversion/conversionrun.h"

#include "conversion/conversionhost.h"
#include "conversion/encodejob.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/encodersource.h"
#include "conversion/outputguards.h"
#include "conversion/verdict.h"
#include "conversion/outputrule.h"
#include "conversion/runandwait.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/progressdisplay.h"
#include "util/errorreport.h"
#include "util/errortrap.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QScopeGuard>

namespace brevanta {

using namespace Qt::StringLiterals;

namespace {

const QString kLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click"));
const QString kNoFiles = QStringLiteral("No files added.");
const QString kNoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
const QString kFailedToConvert = QStringLiteral("Failed to convert avi ");
const QString kDone = QStringLiteral("Done.");
const QString kNotesHeading = QStringLiteral("Converted, with a note:");

// "Done.", with what the user should know of the converted files in its details: the box
// stays the plain success it is, and the notes are one click away.
Message doneMessage(const QStringList &notes)
{
    Message message{kDone};
    if (!notes.isEmpty())
        message.details = kNotesHeading + u"\n\n"_s + notes.join(u"\n\n"_s);
    return message;
}

} // namespace

ConversionRun::ConversionRun(ConversionHost &host, Dialogs &dialogs, const EncoderSource &encoder)
    : m_host(host), m_dialogs(dialogs), m_encoder(encoder)
{}

void ConversionRun::end()
{
    m_ending = true;
    if (m_job)
        m_job->cancel();
}

void ConversionRun::run()
{
    ErrorTrap trap(m_dialogs, kLocation);
    if (m_busy || m_ending) // 100
        return;
    m_busy = true;                                                // 102
    const auto notBusy = qScopeGuard([this] { m_busy = false; }); // 184, on every way out

    if (trap.test(104, [&] { return m_host.rowCount() == 0; })) {
        trap.line(182, [&] { m_dialogs.showMessage({kNoFiles}); });
        return;
    }
    // Saving into a folder needs an existing folder; with neither option chosen no output rule applies.
    if (trap.test(106, [&] {
            return !(m_host.saveBesideSource() || (m_host.saveIntoFolder() && isFolder(m_host.outputFolder())));
        })) {
        trap.line(180, [&] { m_dialogs.showMessage({kNoFolder}); });
        return;
    }
    trap.line(108, [&] { m_host.setBusy(true); });
    QByteArray encoderBytes;
    // The encoder lives in a folder of this run's own, removed with it at line 170 or on any
    // way out, even when the program is ending.
    RunEncoder encoder;
    trap.line(110, [&] {
        try {
            encoderBytes = m_encoder.bytes();
        } catch (const Failure &failure) {
            encoder.noteFailure(failure.description());
            throw;
        }
    });
    trap.line(112, [&] { encoder.provide(encoderBytes); });
    encoderBytes.clear();

    RunGuards guards;
    m_notes.clear();
    int rows = 0;
    trap.line(114, [&] { rows = m_host.rowCount(); });
    // Every listed file is protected from being written over, whichever row would do it.
    for (int row = 1; row <= m_host.rowCount(); ++row)
        guards.addSource(m_host.rowText(row));
    for (int row = 1; row <= rows && !m_ending; ++row)
        convertRow(trap, row, encoder, guards);

    trap.line(170, [&] { encoder.release(); });
    trap.line(172, [&] { m_host.setBusy(false); });
    trap.line(174, [&] { m_host.progress().setProgress(0); });
    trap.line(176, [&] { m_host.progress().setText(kIdleProgressText); });
    if (!m_ending)
        trap.line(178, [&] { m_dialogs.showMessage(doneMessage(m_notes)); });
}

void ConversionRun::convertRow(ErrorTrap &trap, int row, const RunEncoder &encoder, RunGuards &guards)
{
    trap.line(116, [&] { m_host.letEventsRun(); });
    if (m_ending)
        return;
    trap.line(118, [&] { m_host.setBusy(true); });
    trap.line(120, [&] { m_host.progress().setProgress(double(row) / m_host.rowCount() * 100.0); });
    // The row is read once: a row dragged elsewhere mid-row cannot mix two files' names.
    std::optional<QString> source;
    trap.line(122, [&] { source = m_host.rowText(row); });
    if (!source)
        return;
    trap.line(124, [&] { m_host.progress().setText(kProcessingProgressText + nameOfPath(*source)); });
    trap.line(126, [&] { m_host.letEventsRun(); });
    if (m_ending)
        return;
    guards.addSource(*source); // a row added or changed during the run is protected too

    OutputPlace place;
    trap.line(146, [&] {
        if (m_host.saveIntoFolder())
            place = {OutputPlace::IntoFolder, m_host.outputFolder()};
        else if (m_host.saveBesideSource())
            place = {OutputPlace::BesideSource, {}};
    });
    // Whatever may not run is refused before any file is touched, and the box says why.
    const OutputTarget output = outputTarget(*source, place, OutputJoin::Collapsed);
    if (!output.refusal.isEmpty()) {
        trap.line(166, [&] { reportFailedRow(*source, output.refusal); });
        return;
    }
    EncodeJob job(guards);
    if (!job.prepare(*source, output.path, encoder, QStringLiteral("row %1 (%2)").arg(row).arg(*source))
        && job.result().outcome == EncodeOutcome::Refused) {
        trap.line(166, [&] { reportFailedRow(*source, job.result().reason); });
        return;
    }
    if (!job.hasEnded()) {
        m_job = &job;
        trap.line(162, [&] {
            runAndWait(job, &m_host.progress(), m_host.progress().text(), m_host.progress().value(), m_host.rowCount());
        });
        m_job = nullptr;
        job.cancel(); // ends the job when its wait was cut short
    }
    if (m_ending)
        return;
    const EncodeResult &result = job.result();
    if (result.outcome == EncodeOutcome::Converted && !result.note.isEmpty())
        m_notes.append(*source + u": "_s + result.note);
    if (trap.test(164, [&] { return result.outcome != EncodeOutcome::Converted; }))
        trap.line(166, [&] { reportFailedRow(*source, failureDetails(result.reason, result.encoderLines)); });
}

void ConversionRun::reportFailedRow(const QString &rowText, const QString &details)
{
    Message message{kFailedToConvert + rowText + QLatin1Char('.')};
    message.details = details;
    m_dialogs.showMessage(message);
}

} // namespace brevanta
