#include "logic/conversionrun.h"

#include "conversion/encodejob.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/encodersource.h"
#include "conversion/outputguards.h"
#include "conversion/outputrule.h"
#include "conversion/verdict.h"
#include "logic/conversionhost.h"
#include "logic/dialogs.h"
#include "logic/errorreport.h"
#include "logic/errortrap.h"
#include "logic/progressdisplay.h"
#include "logic/waitingbar.h"
#include "platform/files.h"
#include "util/failure.h"
#include "util/paths.h"

namespace brevanta::window {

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

ConversionRun::ConversionRun(ConversionHost &host, Dialogs &dialogs, const EncoderSource &encoder, QObject *parent)
    : QObject(parent), m_host(host), m_dialogs(dialogs), m_encoder(encoder)
{}

ConversionRun::~ConversionRun()
{
    blockSignals(true); // whoever listens may be going too
    end();
}

void ConversionRun::end()
{
    m_ending = true;
    if (m_busy)
        finish();
}

void ConversionRun::run()
{
    if (m_busy || m_ending) // 100
        return;
    m_trap = std::make_unique<ErrorTrap>(m_dialogs, kLocation);
    ErrorTrap &trap = *m_trap;
    m_busy = true; // 102; from here every way out clears it (184)
    // A run that cannot start says why in a box, and is over.
    const auto refuse = [&](int line, const QString &text) {
        trap.line(line, [&] { m_dialogs.showMessage({text}); });
        m_busy = false;
        emit finished();
    };
    if (trap.test(104, [&] { return m_host.rowCount() == 0; }))
        return refuse(182, kNoFiles);
    // Saving into a folder needs an existing folder; with neither option chosen no output rule applies.
    if (trap.test(106, [&] {
            return !(m_host.saveBesideSource() || (m_host.saveIntoFolder() && isFolder(m_host.outputFolder())));
        }))
        return refuse(180, kNoFolder);
    trap.line(108, [&] { m_host.setBusy(true); });
    QByteArray encoderBytes;
    // The encoder lives in a folder of this run's own, removed with it at line 170 or on any
    // way out, even when the program is ending.
    m_runEncoder = std::make_unique<RunEncoder>();
    trap.line(110, [&] {
        try {
            encoderBytes = m_encoder.bytes();
        } catch (const Failure &failure) {
            m_runEncoder->noteFailure(failure.description());
            throw;
        }
    });
    trap.line(112, [&] { m_runEncoder->provide(encoderBytes); });
    encoderBytes.clear();

    m_guards = std::make_unique<RunGuards>();
    m_waiting = std::make_unique<WaitingBar>(m_host.progress());
    m_notes.clear();
    m_row = 0;
    m_rows = 0;
    trap.line(114, [&] { m_rows = m_host.rowCount(); });
    // Every listed file is protected from being written over, whichever row would do it.
    for (int row = 1; row <= m_host.rowCount(); ++row)
        m_guards->addSource(m_host.rowText(row));
    nextRow();
}

// The next row starts from the event loop, so the window's events run between rows (116).
void ConversionRun::nextRow()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_busy)
                return;
            m_job.reset();
            if (m_ending || m_trap->ended() || ++m_row > m_rows) {
                finish();
                return;
            }
            convertRow(m_row);
        },
        Qt::QueuedConnection);
}

void ConversionRun::convertRow(int row)
{
    ErrorTrap &trap = *m_trap;
    trap.line(118, [&] { m_host.setBusy(true); });
    trap.line(120, [&] { m_host.progress().setProgress(double(row) / m_host.rowCount() * 100.0); });
    // The row is read once: a row dragged elsewhere mid-row cannot mix two files' names.
    std::optional<QString> source;
    trap.line(122, [&] { source = m_host.rowText(row); });
    if (!source)
        return nextRow();
    m_source = *source;
    trap.line(124, [&] { m_host.progress().setText(kProcessingProgressText + nameOfPath(m_source)); });
    m_guards->addSource(m_source); // a row added or changed during the run is protected too

    OutputPlace place;
    trap.line(146, [&] {
        if (m_host.saveIntoFolder())
            place = {OutputPlace::IntoFolder, m_host.outputFolder()};
        else if (m_host.saveBesideSource())
            place = {OutputPlace::BesideSource, {}};
    });
    // Whatever may not run is refused before any file is touched, and the box says why.
    const OutputTarget output = outputTarget(m_source, place, OutputJoin::Collapsed);
    if (output.refusal) {
        trap.line(166, [&] { reportFailedRow(m_source, output.refusal.reason()); });
        return nextRow();
    }
    m_job = std::make_unique<EncodeJob>(*m_guards);
    if (!m_job->prepare(m_source, output.path, *m_runEncoder, QStringLiteral("row %1 (%2)").arg(row).arg(m_source))
        && m_job->result().outcome == EncodeOutcome::Refused) {
        trap.line(166, [&] { reportFailedRow(m_source, m_job->result().reason); });
        return nextRow();
    }
    if (m_job->hasEnded())
        return onEncodeEnded();
    // The end is taken from the event loop: the failure box it may show is not opened from
    // inside the encoder's own end.
    connect(m_job.get(), &EncodeJob::finished, this, &ConversionRun::onEncodeEnded, Qt::QueuedConnection);
    trap.line(162, [&] {
        m_waiting->start(m_host.progress().text(), m_host.progress().value(), m_host.rowCount());
        if (!m_job->begin())
            onEncodeEnded();
    });
}

void ConversionRun::onEncodeEnded()
{
    if (!m_job || !m_busy || m_ending)
        return;
    m_waiting->stop();
    const EncodeResult result = m_job->result();
    const QString source = m_source;
    if (result.outcome == EncodeOutcome::Converted && !result.note.isEmpty())
        m_notes.append(source + u": "_s + result.note);
    ErrorTrap &trap = *m_trap;
    if (trap.test(164, [&] { return result.outcome != EncodeOutcome::Converted; }))
        trap.line(166, [&] { reportFailedRow(source, failureDetails(result.reason, result.encoderLines)); });
    // The box may have let the program end meanwhile.
    if (m_busy)
        nextRow();
}

void ConversionRun::finish()
{
    if (!std::exchange(m_busy, false))
        return;
    if (m_waiting)
        m_waiting->stop();
    m_job.reset(); // a running encoder is ended, its unfinished output removed
    ErrorTrap &trap = *m_trap;
    trap.line(170, [&] { m_runEncoder->release(); });
    trap.line(172, [&] { m_host.setBusy(false); });
    trap.line(174, [&] { m_host.progress().setProgress(0); });
    trap.line(176, [&] { m_host.progress().setText(kIdleProgressText); });
    if (!m_ending)
        trap.line(178, [&] { m_dialogs.showMessage(doneMessage(m_notes)); });
    m_guards.reset();
    m_runEncoder.reset();
    emit finished();
}

void ConversionRun::reportFailedRow(const QString &rowText, const QString &details)
{
    Message message{kFailedToConvert + rowText + QLatin1Char('.')};
    message.details = details;
    m_dialogs.showMessage(message);
}

} // namespace brevanta::window
