#pragma once

#include <QString>

class ConversionHost;
class Dialogs;
class EncoderSource;
class ErrorTrap;

// "Start Converting": converts every row of the list with the encoder, one child per row.
class ConversionRun final
{
    Q_DISABLE_COPY_MOVE(ConversionRun)

public:
    ConversionRun(ConversionHost &host, Dialogs &dialogs, const EncoderSource &encoder);

    // PushButton2_Click. A press while a run is under way does nothing.
    void run();
    bool isBusy() const { return m_busy; }

private:
    void convertRow(ErrorTrap &trap, int row, const QString &encoderPath, bool encoderReady);
    void reportFailedRow(const QString &rowText, const QString &details = {});

    ConversionHost &m_host;
    Dialogs &m_dialogs;
    const EncoderSource &m_encoder;
    bool m_busy = false; // ConversionBusy
};
