/*
 * Tests EncoderProgress, which is given the encoder's file names by setFileNames and is then fed
 * the encoder's log through feed() and its key=value progress report through feedReport(). It is
 * read back for duration, position, percent, end, read and write errors, and error lines. The
 * data-driven rows check recorded fixture outputs and hand-written lines against expected
 * readings. A split test checks that any cut of either output gives the same readings as feeding
 * it whole. The same file also tests parseEncoderClock, lengthNote, encodeShortfall and
 * mediaClockText, which are free functions. In the tables, -1 means no value, and readings are
 * compared within 1e-6.
 */
#include "conversion/encoderprogress.h"
#include "conversion/lengthnote.h"
#include "conversion/outputguards.h"
#include "conversion/verdict.h"
#include "support/fetched.h"

#include <QFile>
#include <QTest>

#include <cmath>

using namespace brevanta;

Q_DECLARE_METATYPE(brevanta::LengthNoteKind)

using namespace Qt::StringLiterals;

namespace {

// -1 in a table stands for "nothing".
std::optional<double> fromTable(double value)
{
    // Every real reading in the tables is zero or more, so a negative entry can only mean absent:
    // -1.0 becomes nullopt, while 0.0 stays a present zero.
    return value < 0 ? std::nullopt : std::optional<double>(value);
}

// Reads a fixture from the folder that BREVANTA_PROGRESS_FIXTURES names. An empty name gives an
// empty array, so a row with no report feeds nothing. A name that cannot be opened stops the whole
// run through qFatal instead of failing one row.
QByteArray fixture(const QString &name)
{
    if (name.isEmpty())
        return {};
    QFile file(QStringLiteral(BREVANTA_PROGRESS_FIXTURES) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return file.readAll();
}

// Two readings match when both are absent, or when both are present and differ by less than 1e-6.
// The tolerance absorbs float error in values such as 2.001 / 2.04 * 100. One present and one
// absent never match.
bool near(std::optional<double> actual, std::optional<double> expected)
{
    if (actual.has_value() != expected.has_value())
        return false;
    return !actual || std::abs(*actual - *expected) < 1e-6;
}

// Uses 12 significant digits so that a near miss is visible in the failure message; an absent
// value prints as "nothing".
QString shown(std::optional<double> value)
{
    return value ? QString::number(*value, 'g', 12) : u"nothing"_s;
}

// The names the encoder is given on Linux.
const QString kSource = u"/proc/self/fd/3"_s;
// With these names set, the rows below can check that only lines naming exactly these paths count
// as read or write errors, and that the longer fd/30 and fd/40 do not.
const QString kOutput = u"/proc/self/fd/4"_s;

// A progress that knows the names, fed a log and a report.
struct Fed
{
    // Feeds the whole log before the whole report. setFileNames comes first because log lines are
    // matched against those names as they arrive.
    EncoderProgress progress;
    Fed(QByteArrayView log, QByteArrayView report)
    {
        progress.setFileNames(kSource, kOutput);
        progress.feed(log);
        progress.feedReport(report);
    }
};

// Wraps near() so that a failure message shows both optional values, since the message is built
// from shown() for each side.
#define COMPARE_READING(actual, expected)                                                                              \
    QVERIFY2(near(actual, expected), qPrintable(shown(actual) + u" != "_s + shown(expected)))

} // namespace

class TestEncoderProgress final : public QObject
{
    Q_OBJECT

private slots:
    void realOutput_data();
    void realOutput();
    // Reuses realOutput's rows, so every fixture is also fed in pieces and its readings are
    // compared with the whole feed.
    void realOutputSplitAnywhere_data() { realOutput_data(); }
    void realOutputSplitAnywhere();
    void logLines_data();
    void logLines();
    void reportLines_data();
    void reportLines();
    void overlongLinesAreDropped();
    void clock_data();
    void clock();
    void errorLines_data();
    void errorLines();
    void lengthRule();
    void lengthNotes_data();
    void lengthNotes();
    void shortfall_data();
    void shortfall();
    void clockText_data();
    void clockText();
};

void TestEncoderProgress::realOutput_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("report");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("percent");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("readError");
    QTest::addColumn<QString>("writeError");
    // The expected percent is position / duration * 100, here 2.001 / 2.04 * 100 ≈ 98.09. The
    // report's progress=end makes ended true.
    QTest::newRow("2 s") << u"conv-2s.txt"_s << u"conv-2s.report"_s << 2.04 << 2.001 << 2.001 / 2.04 * 100 << true
                         << QString() << QString();
    // With no report there is no position, yet percent reads a present 0 rather than nothing,
    // because the duration is known.
    QTest::newRow("12 s, the log alone") << u"conv-12s-720p.txt"_s << QString() << 12.04 << -1.0 << 0.0 << false
                                         << QString() << QString();
    QTest::newRow("interrupted, no report")
        << u"interrupted-20s-1080p.txt"_s << QString() << 20.04 << -1.0 << 0.0 << false << QString() << QString();
    // With no duration, the percent is absent too, not 0.
    QTest::newRow("live input, no duration")
        << u"live-no-duration.txt"_s << QString() << -1.0 << -1.0 << -1.0 << false << QString() << QString();
    // A header length kept exactly as the encoder printed it; the clock parse of this text is
    // checked on its own in the "long hours" row of clock_data.
    const double bogus = 11930 * 3600.0 + 27 * 60 + 52.96;
    QTest::newRow("streamed avi, bogus duration")
        << u"streamed-avi-bogus-duration.txt"_s << QString() << bogus << -1.0 << 0.0 << false << QString() << QString();
    // The duration is 18 * 60 + 21.24 = 1101.24 s, so 3.018 s is about 0.274 percent, even though
    // the report ended.
    QTest::newRow("streamed avi read by descriptor")
        << u"streamed-fd.log"_s << u"streamed-fd.report"_s << 18 * 60 + 21.24 << 3.018
        << 3.018 / (18 * 60 + 21.24) * 100 << true << QString() << QString();
    // FFmpeg ends with status 0 after each of these two.
    QTest::newRow("source unreadable past 100 kB")
        << u"read-error-fd.log"_s << u"read-error-fd.report"_s << 6.04 << 0.047 << 0.047 / 6.04 * 100 << true
        << u"Input/output error"_s << QString();
    // The write error comes from the log and the end from the report, so a row can have both.
    QTest::newRow("disk full at the closing index")
        << u"trailer-full-fd.log"_s << u"trailer-full-fd.report"_s << 6.04 << 6.001 << 6.001 / 6.04 * 100 << true
        << QString() << u"No space left on device"_s;
}

void TestEncoderProgress::realOutput()
{
    QFETCH(QString, log);
    QFETCH(QString, report);
    const Fed fed(fixture(log), fixture(report));
    COMPARE_READING(fed.progress.duration(), fromTable(FETCHED(double, duration)));
    COMPARE_READING(fed.progress.position(), fromTable(FETCHED(double, position)));
    COMPARE_READING(fed.progress.percent(), fromTable(FETCHED(double, percent)));
    QCOMPARE(fed.progress.reachedEnd(), FETCHED(bool, ended));
    // value_or(QString()) lets an absent error compare equal to the table's empty string.
    QCOMPARE(fed.progress.readError().value_or(QString()), FETCHED(QString, readError));
    QCOMPARE(fed.progress.writeError().value_or(QString()), FETCHED(QString, writeError));
}

void TestEncoderProgress::realOutputSplitAnywhere()
{
    QFETCH(QString, log);
    QFETCH(QString, report);
    const QByteArray logBytes = fixture(log);
    const QByteArray reportBytes = fixture(report);
    // Reference readings from feeding both outputs whole, against which every split feed is
    // compared.
    const Fed whole(logBytes, reportBytes);
    // Every cut of either output, mid-line and mid-field included, and one byte at a time.
    for (const bool cuttingLog : {true, false}) {
        const QByteArray &bytes = cuttingLog ? logBytes : reportBytes;
        // The cut runs from 0 to size inclusive, so an empty first piece and an empty second piece
        // are both fed.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            EncoderProgress progress;
            progress.setFileNames(kSource, kOutput);
            const auto feed = [&](QByteArrayView piece) {
                cuttingLog ? progress.feed(piece) : progress.feedReport(piece);
            };
            feed(QByteArrayView(bytes).first(cut));
            feed(QByteArrayView(bytes).sliced(cut));
            // When the report is the one being cut, it is fed before the log. The readings must
            // therefore also not depend on which output arrives first.
            cuttingLog ? progress.feedReport(reportBytes) : progress.feed(logBytes);
            COMPARE_READING(progress.duration(), whole.progress.duration());
            COMPARE_READING(progress.position(), whole.progress.position());
            QCOMPARE(progress.reachedEnd(), whole.progress.reachedEnd());
            // Compares the optionals directly, so here an absent error and an empty one would not
            // count as equal.
            QCOMPARE(progress.readError(), whole.progress.readError());
            QCOMPARE(progress.writeError(), whole.progress.writeError());
        }
    }
    // One byte per call is the smallest possible piece. Only the percent and the write error are
    // checked against the table here.
    EncoderProgress bytewise;
    bytewise.setFileNames(kSource, kOutput);
    for (const char c : logBytes)
        bytewise.feed(QByteArrayView(&c, 1));
    for (const char c : reportBytes)
        bytewise.feedReport(QByteArrayView(&c, 1));
    COMPARE_READING(bytewise.percent(), fromTable(FETCHED(double, percent)));
    QCOMPARE(bytewise.writeError().value_or(QString()), FETCHED(QString, writeError));
}

void TestEncoderProgress::logLines_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("readError");
    QTest::addColumn<QString>("writeError");
    // The two lines the encoder prints for its first input: a 10 s duration that the rows below
    // build on.
    const QByteArray input =
        "Input #0, avi, from '/proc/self/fd/3':\n  Duration: 00:00:10.00, start: 0.000000, bitrate: 1 kb/s\n";
    // The \r before each \n must not spoil the clock or the line's shape.
    QTest::newRow("windows line ends") << QByteArray(input).replace("\n", "\r\n") << 10.0 << QString() << QString();
    // A 00:00:00.00 length is read as unknown, not as zero.
    QTest::newRow("zero duration is unknown")
        << QByteArray("  Duration: 00:00:00.00, start: 0.0\n") << -1.0 << QString() << QString();
    // Only Input #0's duration counts. Its N/A leaves the length unknown, even though Input #1
    // states 10 s.
    QTest::newRow("second input's duration ignored") << QByteArray(
        "Input #0, lavfi:\n  Duration: N/A, start: 0\nInput #1, avi:\n  Duration: 00:00:10.00, start: 0\n")
                                                     << -1.0 << QString() << QString();
    // Once the output report starts, a Duration line no longer counts as the source's length.
    QTest::newRow("duration after the input report ignored")
        << QByteArray("Output #0, asf, to 'o.wmv':\n  Duration: 00:00:10.00\n") << -1.0 << QString() << QString();
    // The Duration text sits inside the quoted file name on the Input line, not at the start of a
    // line, so it is not read.
    QTest::newRow("duration in a file name ignored")
        << QByteArray("Input #0, avi, from '  Duration: 00:00:10.00.avi':\n") << -1.0 << QString() << QString();
    // FFmpeg indents every further line of a metadata value; nothing but its own line has the
    // input report's shape.
    QTest::newRow("duration in a metadata value ignored")
        << QByteArray("Input #0, avi, from '/proc/self/fd/3':\n  Metadata:\n    title           : a\n"
                      "                    :   Duration: 01:00:00.00,\n  Duration: 00:00:10.00, start: 0\n")
        << 10.0 << QString() << QString();
    // Only the two-space indent of the input report counts; the same text indented by four spaces
    // is not read.
    QTest::newRow("duration indented otherwise ignored")
        << QByteArray("    Duration: 01:00:00.00, start: 0\n") << -1.0 << QString() << QString();
    // A read error is a line that starts with the source name and a colon; the message after ": "
    // becomes the reading.
    QTest::newRow("read error") << input + "/proc/self/fd/3: Input/output error\n"
                                << 10.0 << u"Input/output error"_s << QString();
    // Once a read error is set, later ones do not replace it.
    QTest::newRow("the first read error counts")
        << input + "/proc/self/fd/3: Input/output error\n/proc/self/fd/3: Connection timed out\n"
        << 10.0 << u"Input/output error"_s << QString();
    // Corruption messages that name the source do not set a read error.
    QTest::newRow("damaged data read past is no read error")
        << input
               + "/proc/self/fd/3: corrupt input packet in stream 0\n/proc/self/fd/3: corrupt decoded frame in stream "
                 "0\n"
        << 10.0 << QString() << QString();
    // fd/30 starts with fd/3, so the name must match in full, up to the colon.
    QTest::newRow("another descriptor's error") << input + "/proc/self/fd/30: Input/output error\n"
                                                << 10.0 << QString() << QString();
    // A component prefix such as "[avi] " before the name stops the line from counting. Level
    // marks are handled separately, as the "marked lines" row shows.
    QTest::newRow("read error inside a line") << input + "[avi] /proc/self/fd/3: Input/output error\n"
                                              << 10.0 << QString() << QString();
    // The \r ends the status line, so the trailer message after it is read as a line of its own.
    QTest::newRow("trailer after a status line")
        << input
               + "frame=    1 fps=0.0 q=4.7 size=       7kB time=00:00:00.04 bitrate=1235.9kbits/s    "
                 "\rError writing trailer of /proc/self/fd/4: No space left on device\n"
        << 10.0 << QString() << u"No space left on device"_s;
    // Both "Error writing trailer of" and "Error closing file" with the output's name give the
    // write error.
    QTest::newRow("closing") << input + "Error closing file /proc/self/fd/4: Disk quota exceeded\n"
                             << 10.0 << QString() << u"Disk quota exceeded"_s;
    QTest::newRow("another output's trailer") << input + "Error writing trailer of /proc/self/fd/40: No space\n"
                                              << 10.0 << QString() << QString();
    // Lines as the encoder writes them when asked to mark their level.
    QTest::newRow("marked lines") << QByteArray(
        "[info] Input #0, avi, from '/proc/self/fd/3':\n"
        "[info]   Duration: 00:00:10.00, start: 0.000000, bitrate: 1 kb/s\n"
        "[error] /proc/self/fd/3: Input/output error\n"
        "[asf @ 0x55d0] [error] Error writing trailer of /proc/self/fd/4: No space\n")
                                  << 10.0 << u"Input/output error"_s << u"No space"_s;
}

void TestEncoderProgress::logLines()
{
    QFETCH(QByteArray, log);
    // No report is fed, so only the log's readings are checked.
    const Fed fed(log, {});
    COMPARE_READING(fed.progress.duration(), fromTable(FETCHED(double, duration)));
    QCOMPARE(fed.progress.readError().value_or(QString()), FETCHED(QString, readError));
    QCOMPARE(fed.progress.writeError().value_or(QString()), FETCHED(QString, writeError));
}

void TestEncoderProgress::reportLines_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("percent"); // of a 10 s source
    QTest::addColumn<bool>("ended");
    // out_time_us is in microseconds: 5000000 is 5.0 s, which is 50 percent of the 10 s source.
    QTest::newRow("a block") << QByteArray(
        "frame=50\nout_time_us=5000000\nout_time=00:00:05.000000\nprogress=continue\n")
                             << 5.0 << 50.0 << false;
    // The later block's time replaces the earlier one, and its progress=end sets ended.
    QTest::newRow("the last block") << QByteArray(
        "out_time_us=5000000\nprogress=continue\nout_time_us=9960000\nprogress=end\n")
                                    << 9.96 << 99.6 << true;
    // N/A clears the position, but the percent keeps its last known 50 instead of dropping.
    QTest::newRow("N/A after a time keeps the percent")
        << QByteArray("out_time_us=5000000\nprogress=continue\nout_time_us=N/A\nprogress=continue\n") << -1.0 << 50.0
        << false;
    // 12.5 s of a 10 s source keeps a position of 12.5, while the percent is clamped at 100.
    QTest::newRow("past the end stops at 100") << QByteArray("out_time_us=12500000\n") << 12.5 << 100.0 << false;
    // -20000 microseconds is clamped to a position of 0 and a percent of 0.
    QTest::newRow("before the start counts as 0") << QByteArray("out_time_us=-20000\n") << 0.0 << 0.0 << false;
    QTest::newRow("windows line ends") << QByteArray("out_time_us=2500000\r\nprogress=end\r\n") << 2.5 << 25.0 << true;
    // The unfinished "progress=en" is held back until its line end arrives, so ended stays false.
    QTest::newRow("unfinished last line not read yet")
        << QByteArray("out_time_us=5000000\nprogress=en") << 5.0 << 50.0 << false;
    // Keys and values must match exactly: out_time_ms, out_time and "endless" are none of them
    // read.
    QTest::newRow("other keys are not the time")
        << QByteArray("out_time_ms=5000000\nout_time=00:00:05.000000\nprogress=endless\n") << -1.0 << 0.0 << false;
}

void TestEncoderProgress::reportLines()
{
    QFETCH(QByteArray, report);
    // A 10 s duration, so each row's percent is its position times 10.
    const Fed fed("  Duration: 00:00:10.00, start: 0\n", report);
    COMPARE_READING(fed.progress.position(), fromTable(FETCHED(double, position)));
    COMPARE_READING(fed.progress.percent(), fromTable(FETCHED(double, percent)));
    QCOMPARE(fed.progress.reachedEnd(), FETCHED(bool, ended));
}

void TestEncoderProgress::overlongLinesAreDropped()
{
    EncoderProgress progress;
    progress.setFileNames(kSource, kOutput);
    // A line longer than the bound, in pieces: dropped whole, the next one read.
    progress.feed("/proc/self/fd/3: ");
    progress.feed(QByteArray(EncoderProgress::maxLineLength, 'x'));
    // The \r ends the overlong line. The following duration line is incomplete, so it gives no
    // reading until the rest arrives.
    progress.feed("x\r  Duration: 00:00:");
    QCOMPARE(progress.readError(), std::nullopt);
    progress.feed("10.00, start: 0\n");
    COMPARE_READING(progress.duration(), std::optional<double>(10.0));

    // "out_time_us=1" followed by maxLineLength zeros would be a huge time if the line were kept.
    // It is dropped, and the next line is read only once "000000\n" completes it, giving 6000000
    // microseconds, which is 6 s.
    progress.feedReport("out_time_us=1");
    progress.feedReport(QByteArray(EncoderProgress::maxLineLength, '0'));
    progress.feedReport("\nout_time_us=6");
    QCOMPARE(progress.position(), std::nullopt);
    progress.feedReport("000000\n");
    COMPARE_READING(progress.position(), std::optional<double>(6.0));
}

void TestEncoderProgress::clock_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("seconds"); // NaN: not a clock
    // A NaN in the table marks rows where parsing must fail, since the test compares against an
    // optional built from it.
    const double none = std::nan("");
    QTest::newRow("plain") << QByteArray("00:00:02.04") << 2.04;
    // 1 * 3600 + 2 * 60 + 3.5 = 3723.5 s.
    QTest::newRow("hours and minutes") << QByteArray("01:02:03.5") << 3723.5;
    QTest::newRow("no fraction") << QByteArray("00:01:00") << 60.0;
    QTest::newRow("long hours") << QByteArray("11930:27:52.96") << 11930 * 3600.0 + 27 * 60 + 52.96;
    // A leading minus is accepted; the "plus sign" row shows that + is not.
    QTest::newRow("negative") << QByteArray("-00:00:00.02") << -0.02;
    QTest::newRow("N/A") << QByteArray("N/A") << none;
    QTest::newRow("empty") << QByteArray() << none;
    // Minutes and seconds need two digits each, while hours may have more, as "long hours" shows.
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
    // Each row's parse result is compared with its table value, or with absent where the table
    // holds NaN.
    COMPARE_READING(parsed, std::isnan(seconds) ? std::nullopt : std::optional<double>(seconds));
}

void TestEncoderProgress::errorLines_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("lines");
    // Error lines show the names given to setShownNames in place of the descriptor paths.
    QTest::newRow("the user's names, not the descriptors")
        << QByteArray("[info] Input #0, avi, from '/proc/self/fd/3':\n"
                      "[error] /proc/self/fd/3: Invalid data found when processing input\n")
        << QStringList{u"/videos/my clip.avi: Invalid data found when processing input"_s};
    // Only error- and fatal-level lines are kept, with their "[mpeg4 @ …] [error] " prefix
    // stripped. The repeated marker line appears once, and the info and warning lines are left
    // out.
    QTest::newRow("only errors, without the reporting part, a repeat said once")
        << QByteArray("[info] Stream mapping:\n[mpeg4 @ 0x5565] [error] Error at MB: 68\n"
                      "[mpeg4 @ 0x5565] [error] marker does not match f_code\n"
                      "[mpeg4 @ 0x5565] [error] marker does not match f_code\n"
                      "[warning] Please use -b:a or -b:v\n[info] video:20kB audio:10kB muxing overhead: 2%\n"
                      "[fatal] Conversion failed!\n")
        << QStringList{u"Error at MB: 68"_s, u"marker does not match f_code"_s, u"Conversion failed!"_s};
    // At most the last four error lines are kept, so the oldest one, "one", drops out.
    QTest::newRow("the last four") << QByteArray(
        "[error] one\n[error] two\n[error] three\n[error] four\n[error] five\n")
                                   << QStringList{u"two"_s, u"three"_s, u"four"_s, u"five"_s};
    // An encoder that marks no levels (not FFmpeg): its last lines, less FFmpeg's banner and status.
    QTest::newRow("unmarked") << QByteArray(
        "ffmpeg version 5.1\n  built with gcc 12\n  configuration: --a\nframe=  1 fps=0\r"
        "/proc/self/fd/4: Permission denied\n")
                              << QStringList{u"/out/my clip.wmv: Permission denied"_s};
    // A single marked line switches reading to marks only, so the unmarked line earlier in the log
    // is not kept either.
    QTest::newRow("once one line is marked, unmarked lines are no errors")
        << QByteArray("something unmarked\n[info] Stream mapping:\n") << QStringList{};
}

void TestEncoderProgress::errorLines()
{
    QFETCH(QByteArray, log);
    EncoderProgress progress;
    progress.setFileNames(kSource, kOutput);
    progress.setShownNames(u"/videos/my clip.avi"_s, u"/out/my clip.wmv"_s);
    progress.feed(log);
    QCOMPARE(progress.errorLines(), FETCHED(QStringList, lines));
}

void TestEncoderProgress::lengthRule()
{
    // A length read from a header that cannot be believed gives way to the rule's own.
    const QByteArray log = "  Duration: 119304:38:49.50, start: 0.000000, bitrate: N/A\n";
    EncoderProgress progress;
    // The rule accepts up to 86400 s. The header's length fails it, so the given 20 s is used, and
    // 5 s of 20 s is 25 percent.
    progress.setLengthRule([](double seconds) { return seconds <= 86400.0; }, 20.0);
    progress.feed(log);
    progress.feedReport("out_time_us=5000000\n");
    COMPARE_READING(progress.duration(), std::optional<double>(20.0));
    COMPARE_READING(progress.percent(), std::optional<double>(25.0));

    EncoderProgress believing;
    // With no fallback given, a length the rule accepts is kept as read.
    believing.setLengthRule([](double seconds) { return seconds <= 86400.0; });
    believing.feed("  Duration: 00:00:10.00, start: 0.000000\n");
    COMPARE_READING(believing.duration(), std::optional<double>(10.0));
}

void TestEncoderProgress::lengthNotes_data()
{
    QTest::addColumn<int>("header");     // 0: no AVI, 1: finished, 2: never finished
    QTest::addColumn<double>("stated");  // the header's, or the encoder's for no AVI; -1: none
    QTest::addColumn<double>("indexed"); // -1: no index
    QTest::addColumn<double>("end");
    QTest::addColumn<LengthNoteKind>("kind");
    QTest::addColumn<QString>("text");
    using Kind = LengthNoteKind;
    // Streams ending at 19.9 s of a 20 s header count as reaching the end, so no note is given.
    QTest::newRow("ends where the header says") << 1 << 20.0 << 20.0 << 19.9 << Kind::None << QString();
    QTest::newRow("never finished")
        << 2 << -1.0 << -1.0 << 20.0 << Kind::Unfinished
        << u"the source's header was never finished (as when a program writes AVI to a pipe); its streams end at 0:20"_s;
    QTest::newRow("cut: no index")
        << 1 << 20.0 << -1.0 << 10.2 << Kind::EndsEarly
        << u"the source ends early: its streams end at 0:10.2 of the 0:20 its header gives; it may be cut short or damaged"_s;
    QTest::newRow("damaged: the index lists more")
        << 1 << 20.0 << 20.0 << 16.1 << Kind::EndsEarly
        << u"the source ends early: its streams end at 0:16.1 of the 0:20 its header gives; it may be cut short or damaged"_s;
    // A 200 s header prints as 3:20.
    QTest::newRow("header overstates: the index agrees with the streams")
        << 1 << 200.0 << 20.0 << 20.0 << Kind::HeaderWrong
        << u"the source's header gives 3:20, but its streams and its index end at 0:20: the header is wrong, and nothing is missing"_s;
    QTest::newRow("header understates")
        << 1 << 0.1 << 20.0 << 20.0 << Kind::HeaderWrong
        << u"the source's header gives 0:00.1, but its streams run on to 0:20: the header is wrong, and the whole source was converted"_s;
    // 4.0e8 s is 111111 h plus 400 s, so it prints as 111111:06:40.
    QTest::newRow("more than the file can hold")
        << 1 << 4.0e8 << 20.0 << 20.0 << Kind::Ignored
        << u"the source's header gives 111111:06:40, more than this file can hold, so that length was ignored; its streams end at 0:20"_s;
    QTest::newRow("no AVI, ends early")
        << 0 << 40.0 << -1.0 << 25.0 << Kind::EndsEarly
        << u"the source ends early: its streams end at 0:25 of the 0:40 the source states; it may be cut short or damaged"_s;
    // 39.8 s of the encoder's 40 s counts as whole, so no note is given.
    QTest::newRow("no AVI, whole") << 0 << 40.0 << -1.0 << 39.8 << Kind::None << QString();
    QTest::newRow("no AVI, no length") << 0 << -1.0 << -1.0 << 39.8 << Kind::None << QString();
}

void TestEncoderProgress::lengthNotes()
{
    QFETCH(int, header);
    QFETCH(double, indexed);
    SourceLengthFacts facts;
    if (header > 0) {
        AviHeaderFacts avi;
        avi.statedSeconds = fromTable(FETCHED(double, stated));
        avi.unfinished = header == 2;
        // Every AVI row shares this frame interval and file size, so only the stated length, the
        // index and the streams' end vary.
        avi.frameInterval = 0.1;
        avi.fileBytes = 10 * 1024 * 1024;
        facts.header = avi;
    } else {
        facts.statedByEncoder = fromTable(FETCHED(double, stated));
    }
    facts.streamsEnd = FETCHED(double, end);
    bool indexRead = false;
    // The index is passed as a callback that records whether it was called, so the test can check
    // when lengthNote reads it.
    facts.indexedSeconds = [&] {
        indexRead = true;
        return fromTable(indexed);
    };
    const LengthNote note = lengthNote(facts);
    QCOMPARE(note.kind, FETCHED(LengthNoteKind, kind));
    QCOMPARE(note.text, FETCHED(QString, text));
    // The index is read only to tell an AVI cut short from one whose header overstates.
    const bool toldApart = note.kind == LengthNoteKind::EndsEarly || note.text.contains(u"index"_s);
    QCOMPARE(indexRead, header > 0 && toldApart);
}

void TestEncoderProgress::shortfall_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("shortfall"); // for an encoder that failed; empty: none
    // %1 stands for the stream's frame rate, filled in per row. The duration is 6 s.
    const QByteArray input =
        "Input #0, avi, from '/proc/self/fd/3':\n  Duration: 00:00:06.00, start: 0.000000, bitrate: 1 kb/s\n"
        "  Stream #0:0: Video: mpeg4, yuv420p, 160x120, %1 fps, %1 tbr, %1 tbn\n"
        "Output #0, asf, to '/proc/self/fd/4':\n";
    // Builds a final report block at the given time in microseconds.
    const auto at = [](const char *microseconds) {
        return "out_time_us=" + QByteArray(microseconds) + "\nprogress=end\n";
    };
    const QByteArray tenFps = QByteArray(input).replace("%1", "10");
    QTest::newRow("2 s, a few hundredths short")
        << fixture(u"conv-2s.txt"_s) << fixture(u"conv-2s.report"_s) << QString();
    QTest::newRow("audio shorter than the video: a frame short")
        << fixture(u"short-audio-6s.txt"_s) << at("5900000") << QString();
    // At 10 fps, stopping at 1.5 s of 6 s is reported as a shortfall.
    QTest::newRow("stopped early") << tenFps << at("1500000") << u"it stopped at 0:01.5 of 0:06"_s;
    // With no known duration, no shortfall can be measured, so none is reported.
    QTest::newRow("no duration: cannot be measured")
        << fixture(u"live-no-duration.txt"_s) << at("5990000") << QString();
    QTest::newRow("header claims more than the file holds")
        << fixture(u"streamed-fd.log"_s) << fixture(u"streamed-fd.report"_s) << u"it stopped at 0:03 of 18:21.2"_s;
    // A position past the stated length (9 s of 6 s) is no shortfall.
    QTest::newRow("streams run past the header") << tenFps << at("9000000") << QString();
    QTest::newRow("no position") << tenFps << QByteArray("out_time_us=N/A\n")
                                 << u"it reported no position in the source's 0:06"_s;
    // A slow frame rate: the last frame's time trails the end by a whole frame.
    QTest::newRow("1 fps, a frame short") << QByteArray(input).replace("%1", "1") << at("5000000") << QString();
    QTest::newRow("25 fps, a second short")
        << QByteArray(input).replace("%1", "25") << at("5000000") << u"it stopped at 0:05 of 0:06"_s;
    // A rate written with a "1k" suffix gets the least tolerance, so a 1 s gap is reported.
    QTest::newRow("rate in thousands: the least tolerance")
        << QByteArray(input).replace("%1", "1k") << at("5000000") << u"it stopped at 0:05 of 0:06"_s;
}

void TestEncoderProgress::shortfall()
{
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, report);
    const Fed fed(log, report);
    // An empty text in the table means encodeShortfall must give nothing.
    QCOMPARE(encodeShortfall(fed.progress).value_or(QString()), FETCHED(QString, shortfall));
}

void TestEncoderProgress::clockText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("under a second") << 0.8 << u"0:00.8"_s;
    QTest::newRow("whole seconds") << 6.0 << u"0:06"_s;
    // 5.99 is truncated to tenths, so it becomes 0:05.9, not 0:06.
    QTest::newRow("cut, never rounded up") << 5.99 << u"0:05.9"_s;
    // 2.3 is stored a little below 2.3, yet it must still show the tenth as 3.
    QTest::newRow("tenths the binary fraction falls short of") << 2.3 << u"0:02.3"_s;
    QTest::newRow("minutes") << 600.0 << u"10:00"_s;
    QTest::newRow("hours") << 3723.5 << u"1:02:03.5"_s;
    // Negative times show as 0:00.
    QTest::newRow("below zero") << -0.02 << u"0:00"_s;
}

void TestEncoderProgress::clockText()
{
    QFETCH(double, seconds);
    QCOMPARE(::brevanta::mediaClockText(seconds), FETCHED(QString, text));
}

QTEST_GUILESS_MAIN(TestEncoderProgress)
#include "tst_encoderprogress.moc"
