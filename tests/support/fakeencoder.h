#pragma once

#include "conversion/encodersource.h"
#include "logic/conversionhost.h"
#include "support/recordedprogress.h"

#include <QStringList>

namespace brevanta {

// An encoder the tests write: a shell script handed to the run as the encoder's bytes, so the
// run's own decisions (proof of success, clean-up, refusals) are tested without FFmpeg. It is
// called as FFmpeg is: "-i SOURCE ... -y OUTPUT".
class FakeEncoder final : public EncoderSource
{
public:
    // The script's body; "$out" is the output path, "$src" the source path.
    explicit FakeEncoder(const QString &body);

    QByteArray bytes() const override { return m_script; }

    // Writes a small real ASF file with "video of SOURCE" after it (so a test can tell whose
    // output it is), reports an encode as FFmpeg does (by default a whole one of 1 s) and
    // exits 0.
    static QString writesOutput(const QString &duration = QStringLiteral("00:00:01.00"),
                                const QString &reached = QStringLiteral("00:00:00.90"));
    // What writesOutput() writes for this source.
    static QByteArray outputFor(const QString &source);
    // FFmpeg's report of an encode: to standard error the input report with its "Duration:"
    // and frame rate, then one status line whose "time=" is the position reached; to standard
    // output the machine-readable report of that position and the encode's end.
    static QString reports(const QString &duration, const QString &reached, int framesPerSecond = 10);
    // The machine-readable report alone: a position ("HH:MM:SS.ss" or "N/A"), and whether the
    // encode ended.
    static QString reportOf(const QString &reached, bool ended);

private:
    // A real ASF file of 1 s, made once per test program with the system's FFmpeg.
    static const QString &sampleOutput();

    QByteArray m_script;
};

} // namespace brevanta

namespace brevanta::window {

// The window as a conversion run sees it, without widgets.
class TestConversionHost final : public ConversionHost
{
public:
    QStringList rows;
    bool intoFolder = false;
    bool besideSource = true;
    QString folder;
    RecordedProgress bar;
    bool busy = false;

    int rowCount() const override { return int(rows.size()); }
    QString rowText(int row) const override;
    bool saveIntoFolder() const override { return intoFolder; }
    bool saveBesideSource() const override { return besideSource; }
    QString outputFolder() const override { return folder; }
    ProgressDisplay &progress() override { return bar; }
    void setBusy(bool value) override { busy = value; }
};

class ConversionRun;

// Presses "Start Converting" and waits for the run's end (the run is driven by the event loop);
// false when it had not ended after two minutes.
bool runToEnd(ConversionRun &run);

} // namespace brevanta::window
