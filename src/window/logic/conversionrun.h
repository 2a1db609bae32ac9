#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace brevanta {
class EncodeJob;
class EncoderSource;
class RunEncoder;
class RunGuards;
} // namespace brevanta

namespace brevanta::window {

class ConversionHost;
class Dialogs;
class ErrorTrap;
class WaitingBar;

// "Start Converting": converts every row of the list with the encoder, one child per row. The
// run is driven by the encodes' own ends, as the command line's is: run() returns at once, the
// window's events run between and during the rows, and finished() tells the end.
class ConversionRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversionRun)

public:
    ConversionRun(ConversionHost &host, Dialogs &dialogs, const EncoderSource &encoder, QObject *parent = nullptr);
    ~ConversionRun() override;

    // onStartClicked. A press while a run is under way does nothing.
    void run();
    bool isBusy() const { return m_busy; }

    // Ends a run under way at once, as the program is ending: the running encoder is ended,
    // its unfinished output removed, no further row starts and no further box appears.
    void end();

signals:
    // The run is over, "Done." answered (or it was refused at its start, or ended).
    void finished();

private:
    void nextRow();
    void convertRow(int row);
    void onEncodeEnded();
    void finish();
    void reportFailedRow(const QString &rowText, const QString &details);

    ConversionHost &m_host;
    Dialogs &m_dialogs;
    const EncoderSource &m_encoder;
    bool m_busy = false; // ConversionBusy
    bool m_ending = false;
    // One run's state, from the press to its end.
    std::unique_ptr<ErrorTrap> m_trap;
    std::unique_ptr<RunEncoder> m_runEncoder;
    std::unique_ptr<RunGuards> m_guards;
    std::unique_ptr<EncodeJob> m_job; // the row's encode, until the next row starts
    std::unique_ptr<WaitingBar> m_waiting;
    int m_row = 0;
    int m_rows = 0;
    QString m_source;    // the row's file, as read once when it started
    QStringList m_notes; // of the converted rows, for the closing box
};

} // namespace brevanta::window
