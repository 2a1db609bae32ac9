#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace brevanta {

class ConversionHost;
class Dialogs;
class EncodeJob;
class EncoderSource;
class ErrorTrap;
class RunEncoder;
class RunGuards;

// "Start Converting": converts every row of the list with the encoder, one child per row.
class ConversionRun final
{
    Q_DISABLE_COPY_MOVE(ConversionRun)

public:
    ConversionRun(ConversionHost &host, Dialogs &dialogs, const EncoderSource &encoder);

    // onStartClicked. A press while a run is under way does nothing.
    void run();
    bool isBusy() const { return m_busy; }

    // Ends a run under way at once, as the program is ending: the running encoder is ended,
    // its unfinished output removed, no further row starts and no further box appears.
    void end();

private:
    void convertRow(ErrorTrap &trap, int row, const RunEncoder &encoder, RunGuards &guards);
    void reportFailedRow(const QString &rowText, const QString &details);

    ConversionHost &m_host;
    Dialogs &m_dialogs;
    const EncoderSource &m_encoder;
    bool m_busy = false; // ConversionBusy
    bool m_ending = false;
    EncodeJob *m_job = nullptr; // the encode while its encoder runs
    QStringList m_notes;        // of the converted rows, for the closing box
};

} // namespace brevanta
