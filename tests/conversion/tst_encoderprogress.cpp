#include "conversion/encoderprogress.h"
#include "conversion/outputguards.h"

#include "support/fetched.h"

#include <QFile>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// -1 in a table stands for "nothing".
std::optional<double> fromTable(double value)
{
    return value < 0 ? std::nullopt : std::optional<double>(value);
}

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(BREVANTA_PROGRESS_FIXTURES) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return file.readAll();
}

bool near(std::optional<double> actual, std::optional<double> expected)
{
    if (actual.has_value() != expected.has_value())
        return false;
    return !actual || std::abs(*actual - *expected) < 1e-6;
}

QString shown(std::optional<double> value)
{
    return value ? QString::number(*value, 'g', 12) : u"nothing"_s;
}

#define COMPARE_READING(actual, expected) \
    QVERIFY2(near(actual, expected), qPrintable(shown(actual) + u" != "_s + shown(expected)))

} // namespace

class TestEncoderProgress final : public QObject
{
    Q_OBJECT

private slots:
    void realOutput_data();
    void realOutput();
    void realOutputSplitAnywhere_data() { realOutput_data(); }
    void realOutputSplitAnywhere();
    void progressMidRun();
    void lines_data();
    void lines();
    void overlongLineIsDropped();
    void clock_data();
    void clock();
    void wholeEncode_data();
    void wholeEncode();
    void clockText_data();
    void clockText();
};

void TestEncoderProgress::realOutput_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("percent");
    // The last status line stops short of the reported duration: the encoder's own figures.
    QTest::newRow("2 s") << u"conv-2s.txt"_s << 2.04 << 2.00 << 2.00 / 2.04 * 100;
    QTest::newRow("12 s, several status lines") << u"conv-12s-720p.txt"_s << 12.04 << 12.02 << 12.02 / 12.04 * 100;
    QTest::newRow("interrupted") << u"interrupted-20s-1080p.txt"_s << 20.04 << 3.90 << 3.90 / 20.04 * 100;
    QTest::newRow("live input, no duration") << u"live-no-duration.txt"_s << -1.0 << 5.99 << -1.0;
    const double bogus = 11930 * 3600.0 + 27 * 60 + 52.96;
    QTest::newRow("streamed avi, bogus duration") << u"streamed-avi-bogus-duration.txt"_s << bogus << 12.02
                                                  << 12.02 / bogus * 100;
    QTest::newRow("time N/A") << u"time-na.txt"_s << 2.04 << -1.0 << 0.0;
    QTest::newRow("negative time") << u"negative-time.txt"_s << 2.04 << 0.0 << 0.0;
}

void TestEncoderProgress::realOutput()
{
    QFETCH(QString, file);
    QFETCH(double, duration);
    QFETCH(double, position);
    QFETCH(double, percent);
    EncoderProgress progress;
    progress.feed(fixture(file));
    COMPARE_READING(progress.duration(), fromTable(duration));
    COMPARE_READING(progress.position(), fromTable(position));
    COMPARE_READING(progress.percent(), fromTable(percent));
}

void TestEncoderProgress::realOutputSplitAnywhere()
{
    QFETCH(QString, file);
    QFETCH(double, duration);
    QFETCH(double, position);
    QFETCH(double, percent);
    const QByteArray bytes = fixture(file);
    // Every cut, mid-line and mid-field included, and one byte at a time.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        EncoderProgress progress;
        progress.feed(QByteArrayView(bytes).first(cut));
        progress.feed(QByteArrayView(bytes).sliced(cut));
        COMPARE_READING(progress.duration(), fromTable(duration));
        COMPARE_READING(progress.position(), fromTable(position));
        COMPARE_READING(progress.percent(), fromTable(percent));
    }
    EncoderProgress bytewise;
    for (const char c : bytes)
        bytewise.feed(QByteArrayView(&c, 1));
    COMPARE_READING(bytewise.percent(), fromTable(percent));
}

void TestEncoderProgress::progressMidRun()
{
    const QByteArray bytes = fixture(u"conv-12s-720p.txt"_s);
    const QByteArray secondStatus = "time=00:00:04.69";
    const qsizetype at = bytes.indexOf(secondStatus);
    QVERIFY(at > 0);
    EncoderProgress progress;
    // Up to the middle of the second status line: only the first one counts yet.
    progress.feed(QByteArrayView(bytes).first(at + 8));
    COMPARE_READING(progress.position(), std::optional<double>(0.04));
    progress.feed(QByteArrayView(bytes).sliced(at + 8, bytes.indexOf('\r', at) + 1 - (at + 8)));
    COMPARE_READING(progress.position(), std::optional<double>(4.69));
    COMPARE_READING(progress.percent(), std::optional<double>(4.69 / 12.04 * 100));
}

void TestEncoderProgress::lines_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("percent");
    const QByteArray input = "Input #0, avi, from 'a.avi':\n  Duration: 00:00:10.00, start: 0.000000, bitrate: 1 kb/s\n";
    QTest::newRow("N/A after a time keeps the percent")
        << input + "frame=  1 size= 1kB time=00:00:05.00 bitrate=1\rframe=  2 size= 1kB time=N/A bitrate=1\r"
        << 10.0 << -1.0 << 50.0;
    QTest::newRow("past the end stops at 100")
        << input + "frame= 9 size= 1kB time=00:00:12.50 bitrate=1\n" << 10.0 << 12.5 << 100.0;
    QTest::newRow("huge negative time before the first packet")
        << input + "frame= 0 size= 0kB time=-577014:32:22.77 bitrate=-0.0kbits/s\r" << 10.0 << 0.0 << 0.0;
    QTest::newRow("audio-only status line")
        << input + "size=     105kB time=00:00:07.50 bitrate=  71.1kbits/s speed=71.6x    \r" << 10.0 << 7.5 << 75.0;
    QTest::newRow("windows line ends")
        << QByteArray(input).replace("\n", "\r\n") + "frame= 1 time=00:00:02.50 bitrate=1\r\n" << 10.0 << 2.5 << 25.0;
    QTest::newRow("zero duration is unknown")
        << QByteArray("  Duration: 00:00:00.00, start: 0.0\nframe= 1 time=00:00:01.00 x\r") << -1.0 << 1.0 << -1.0;
    QTest::newRow("second input's duration ignored")
        << QByteArray("Input #0, lavfi:\n  Duration: N/A, start: 0\nInput #1, avi:\n  Duration: 00:00:10.00, start: 0\n")
        << -1.0 << -1.0 << -1.0;
    QTest::newRow("duration after the input report ignored")
        << QByteArray("Output #0, asf, to 'o.wmv':\n  Duration: 00:00:10.00\n") << -1.0 << -1.0 << -1.0;
    QTest::newRow("duration in a file name ignored")
        << QByteArray("Input #0, avi, from '  Duration: 00:00:10.00.avi':\n") << -1.0 << -1.0 << -1.0;
    QTest::newRow("time in an error line ignored")
        << input + "/v/frame time=00:00:09.00.avi: No such file or directory\n" << 10.0 << -1.0 << 0.0;
    QTest::newRow("unfinished last line not read yet")
        << input + "frame= 1 time=00:00:05.00 bitrate=1" << 10.0 << -1.0 << 0.0;
    QTest::newRow("out_time is not time")
        << input + "frame= 1 out_time=00:00:05.00\r" << 10.0 << -1.0 << 0.0;
}

void TestEncoderProgress::lines()
{
    QFETCH(QByteArray, output);
    QFETCH(double, duration);
    QFETCH(double, position);
    QFETCH(double, percent);
    EncoderProgress progress;
    progress.feed(output);
    COMPARE_READING(progress.duration(), fromTable(duration));
    COMPARE_READING(progress.position(), fromTable(position));
    COMPARE_READING(progress.percent(), fromTable(percent));
}

void TestEncoderProgress::overlongLineIsDropped()
{
    EncoderProgress progress;
    progress.feed("  Duration: 00:00:10.00, start: 0\n");
    // A status line longer than the bound, in pieces: dropped whole, the next one read.
    progress.feed("frame= 1 time=00:00:05.00 ");
    progress.feed(QByteArray(EncoderProgress::maxLineLength, 'x'));
    progress.feed("x\rframe= 2 time=00:00:");
    QCOMPARE(progress.position(), std::nullopt);
    progress.feed("06.00 x\r");
    COMPARE_READING(progress.position(), std::optional<double>(6.0));
}

void TestEncoderProgress::clock_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("seconds"); // NaN: not a clock
    const double none = std::nan("");
    QTest::newRow("plain") << QByteArray("00:00:02.04") << 2.04;
    QTest::newRow("hours and minutes") << QByteArray("01:02:03.5") << 3723.5;
    QTest::newRow("no fraction") << QByteArray("00:01:00") << 60.0;
    QTest::newRow("long hours") << QByteArray("11930:27:52.96") << 11930 * 3600.0 + 27 * 60 + 52.96;
    QTest::newRow("negative") << QByteArray("-00:00:00.02") << -0.02;
    QTest::newRow("N/A") << QByteArray("N/A") << none;
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("single-digit minutes") << QByteArray("1:2:03") << none;
    QTest::newRow("trailing text") << QByteArray("00:00:02.04x") << none;
    QTest::newRow("dot without digits") << QByteArray("00:00:02.") << none;
    QTest::newRow("plus sign") << QByteArray("+00:00:02") << none;
}

void TestEncoderProgress::clock()
{
    QFETCH(QByteArray, text);
    QFETCH(double, seconds);
    const std::optional<double> parsed = parseEncoderClock(text);
    COMPARE_READING(parsed, std::isnan(seconds) ? std::nullopt : std::optional<double>(seconds));
}

void TestEncoderProgress::wholeEncode_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("shortfall"); // empty: the encode is whole
    QTest::newRow("2 s, a few hundredths short") << fixture(u"conv-2s.txt"_s) << QString();
    QTest::newRow("12 s") << fixture(u"conv-12s-720p.txt"_s) << QString();
    QTest::newRow("audio shorter than the video: a frame short")
        << fixture(u"short-audio-6s.txt"_s) << QString();
    QTest::newRow("source unreadable halfway, exit 0")
        << fixture(u"read-error-6s.txt"_s) << u"it stopped at 0:01.5 of 0:06"_s;
    QTest::newRow("disk full") << fixture(u"disk-full-20s.txt"_s) << u"it stopped at 0:05.8 of 0:20"_s;
    QTest::newRow("interrupted") << fixture(u"interrupted-20s-1080p.txt"_s) << u"it stopped at 0:03.9 of 0:20"_s;
    QTest::newRow("no duration: cannot be measured") << fixture(u"live-no-duration.txt"_s) << QString();
    QTest::newRow("header claims more than the file holds")
        << fixture(u"streamed-avi-bogus-duration.txt"_s) << u"it stopped at 0:12 of 11930:27:52.9"_s;
    QTest::newRow("no position") << fixture(u"time-na.txt"_s) << u"it reported no position in the source's 0:02"_s;
    // A slow frame rate: the last frame's time trails the end by a whole frame.
    const QByteArray input = "Input #0, avi, from 'a.avi':\n  Duration: 00:00:06.00, start: 0.000000, bitrate: 1 kb/s\n"
                             "  Stream #0:0: Video: mpeg4, yuv420p, 160x120, %1 fps, %1 tbr, %1 tbn\n"
                             "Output #0, asf, to 'a.wmv':\n"
                             "  Stream #0:0: Video: wmv2, yuv420p, 160x120, q=2-31, 1000 kb/s, 25 fps, 1k tbn\n"
                             "frame=    6 fps=0.0 q=2.0 Lsize=  54kB time=00:00:05.00 bitrate= 1kbits/s speed=16x\n";
    QTest::newRow("1 fps, a frame short") << QByteArray(input).replace("%1", "1") << QString();
    QTest::newRow("25 fps, a second short")
        << QByteArray(input).replace("%1", "25") << u"it stopped at 0:05 of 0:06"_s;
    QTest::newRow("rate in thousands: the least tolerance")
        << QByteArray(input).replace("%1", "1k") << u"it stopped at 0:05 of 0:06"_s;
}

void TestEncoderProgress::wholeEncode()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, shortfall);
    EncoderProgress progress;
    progress.feed(output);
    QCOMPARE(encodeShortfall(progress).value_or(QString()), shortfall);
}

void TestEncoderProgress::clockText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("under a second") << 0.8 << u"0:00.8"_s;
    QTest::newRow("whole seconds") << 6.0 << u"0:06"_s;
    QTest::newRow("cut, never rounded up") << 5.99 << u"0:05.9"_s;
    QTest::newRow("tenths the binary fraction falls short of") << 2.3 << u"0:02.3"_s;
    QTest::newRow("minutes") << 600.0 << u"10:00"_s;
    QTest::newRow("hours") << 3723.5 << u"1:02:03.5"_s;
    QTest::newRow("below zero") << -0.02 << u"0:00"_s;
}

void TestEncoderProgress::clockText()
{
    QFETCH(double, seconds);
    QCOMPARE(::clockText(seconds), FETCHED(QString, text));
}

QTEST_GUILESS_MAIN(TestEncoderProgress)
#include "tst_encoderprogress.moc"
