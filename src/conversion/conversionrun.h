#pragma once

#include <QString>

class Dialogs;
class EncoderSource;
class ErrorTrap;
class ListControl;
class ProgressBar;
class QAbstractButton;
class QLineEdit;
class QWidget;

// The controls a conversion run reads and writes.
struct ConversionWindow
{
    QWidget &window;          // its pointer shows the hourglass during a run
    ListControl &list;        // the files, in the order they are converted
    ProgressBar &bar;
    QAbstractButton &option1; // save into the folder of outputFolder
    QAbstractButton &option2; // save beside each source
    QLineEdit &outputFolder;
};

// "Start Converting": converts every row of the list with the encoder, one child per row.
class ConversionRun final
{
    Q_DISABLE_COPY_MOVE(ConversionRun)

public:
    ConversionRun(ConversionWindow window, Dialogs &dialogs, const EncoderSource &encoder);

    // PushButton2_Click. A press while a run is under way does nothing.
    void run();
    bool isBusy() const { return m_busy; }

private:
    void convertRow(ErrorTrap &trap, int row, const QString &encoderPath, bool encoderReady);
    void reportFailedRow(const QString &rowText, const QString &details = {});

    ConversionWindow m_window;
    Dialogs &m_dialogs;
    const EncoderSource &m_encoder;
    bool m_busy = false; // ConversionBusy
};
