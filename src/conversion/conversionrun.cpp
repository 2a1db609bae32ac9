#include "conversion/conversionrun.h"

#include "conversion/conversionhost.h"
#include "conversion/encodercommand.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/encodersource.h"
#include "conversion/runandwait.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/progressdisplay.h"
#include "util/errortrap.h"
#include "util/paths.h"

#include <QFileInfo>
#include <QScopeGuard>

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

void ConversionRun::run()
{
    ErrorTrap trap(m_dialogs, kLocation);
    if (m_busy) // 100
        return;
    m_busy = true; // 102
    const auto notBusy = qScopeGuard([this] { m_busy = false; }); // 184, on every way out

    if (trap.test(104, [&] { return m_host.rowCount() == 0; })) {
        trap.line(182, [&] { m_dialogs.showMessage({kNoFiles}); });
        return;
    }
    // Option1 needs an existing folder; with neither option chosen no output rule applies.
    if (trap.test(106, [&] {
            return !(m_host.saveBesideSource()
                     || (m_host.saveIntoFolder() && IsFolder(m_host.outputFolder())));
        })) {
        trap.line(180, [&] { m_dialogs.showMessage({kNoFolder}); });
        return;
    }
    trap.line(108, [&] { m_host.setBusy(true); });
    QByteArray encoderBytes;
    trap.line(110, [&] { encoderBytes = m_encoder.bytes(); });
    bool encoderReady = false;
    trap.line(112, [&] {
        provisionEncoder(encoderBytes, EncoderPath());
        encoderReady = true;
    });
    encoderBytes.clear();

    int rows = 0;
    trap.line(114, [&] { rows = m_host.rowCount(); });
    for (int row = 1; row <= rows; ++row)
        convertRow(trap, row, EncoderPath(), encoderReady);

    trap.line(170, [&] { DeleteFileQuietly(EncoderPath()); });
    trap.line(172, [&] { m_host.setBusy(false); });
    trap.line(174, [&] { m_host.progress().setProgress(0); });
    trap.line(176, [&] { m_host.progress().setText(kIdleProgressText); });
    trap.line(178, [&] { m_dialogs.showMessage({kDone}); });
}

void ConversionRun::convertRow(ErrorTrap &trap, int row, const QString &encoderPath, bool encoderReady)
{
    trap.line(116, [&] { m_host.letEventsRun(); });
    trap.line(118, [&] { m_host.setBusy(true); });
    trap.line(120, [&] { m_host.progress().setProgress(double(row) / m_host.rowCount() * 100.0); });
    // The row is read once: a row dragged elsewhere mid-row cannot mix two files' names.
    std::optional<QString> source;
    trap.line(122, [&] { source = m_host.rowText(row); });
    if (!source)
        return;
    trap.line(124, [&] { m_host.progress().setText(kProcessing + NameOfPath(*source)); });
    trap.line(126, [&] { m_host.letEventsRun(); });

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
    // No output name (no dot in the source's name), no output rule, no encoder, or an output
    // that is the source itself: nothing may run, and the row is reported as not converted.
    if (!outputName || !output || !encoderReady || platform::isSameFile(*source, *output)) {
        trap.line(166, [&] { reportFailedRow(*source); });
        return;
    }

    QStringList encoderOutput;
    int status = -1;
    trap.line(162, [&] {
        RunOptions options;
        options.outputTail = &encoderOutput;
        status = RunAndWait(encoderCommand(encoderPath, *source, *output), kHiddenWindow, &m_host.progress(),
                            m_host.progress().text(), m_host.progress().value(), m_host.rowCount(), options);
    });
    // Converted only when the encoder says so and the file is there: an output left by an
    // earlier run does not hide a failure.
    if (trap.test(164, [&] { return status != 0 || !QFileInfo(*output).isFile(); }))
        trap.line(166, [&] { reportFailedRow(*source, encoderOutput.join(QLatin1Char('\n'))); });
}

void ConversionRun::reportFailedRow(const QString &rowText, const QString &details)
{
    Message message{kFailedToConvert + rowText + QLatin1Char('.')};
    message.details = details;
    m_dialogs.showMessage(message);
}
