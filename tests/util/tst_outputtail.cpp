/*
 * Exercises OutputTail, which takes an encoder's output in chunks of any size, splits it into
 * lines at both carriage returns and newlines, and keeps a bounded number of the latest lines. It
 * can also pass each finished line to a sink. The free functions withoutEncoderNoise and
 * isEncoderNoise are tested alongside; they decide which lines are banner, status or statistics
 * rather than the reason for a failure.
 */
#include "util/outputtail.h"

#include <QTest>

using namespace brevanta;

using namespace Qt::StringLiterals;

class TestOutputTail final : public QObject
{
    Q_OBJECT

private slots:
    void splitsOnCarriageReturnAndNewline();
    void keepsOnlyTheLastLines();
    void finishedLinesGoToTheSink();
    void encoderNoiseIsLeftOut();
};

// What FFmpeg 5.1 prints around a failure: the banner and build settings first, the status
// line, the closing statistics; only its own error lines say why.
void TestOutputTail::encoderNoiseIsLeftOut()
{
    // Forty lines is more than the sample holds, so the bound drops nothing here.
    OutputTail tail(40);
    tail.append("ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2025 the FFmpeg developers\n"
                "  built with gcc 12 (Debian 12.2.0-14+deb12u1)\n"
                "  configuration: --prefix=/usr --enable-gpl --enable-libx264\n"
                "  libavutil      57. 28.100 / 57. 28.100\n"
                "  libavcodec     59. 37.100 / 59. 37.100\n"
                "Input #0, avi, from 'C:\\in\\clip.avi':\n"
                "Press [q] to stop, [?] for help\n"
                "frame=   50 fps=0.0 q=2.0 size=     256kB time=00:00:02.00 bitrate=1048.6kbits/s speed=4x\r"
                "C:\\out\\clip.wmv: No space left on device\n"
                "video:245kB audio:31kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: 2.1%\n"
                "Conversion failed!\n");
    // finish() turns any unterminated remainder into a line; this sample already ends with a
    // newline.
    tail.finish();
    QCOMPARE(withoutEncoderNoise(tail.lines()),
             QStringList({u"Input #0, avi, from 'C:\\in\\clip.avi':"_s, u"C:\\out\\clip.wmv: No space left on device"_s,
                          u"Conversion failed!"_s}));
    // The log reader asks of the bytes, the failure box of the text: both answer alike.
    for (const QString &line : tail.lines())
        QCOMPARE(isEncoderNoise(QByteArrayView(line.toUtf8())), isEncoderNoise(QStringView(line)));
    // Near misses that share a prefix or a word with a noise line must still count as real
    // messages, in both the byte and the text form.
    for (const char *near : {"lib 5", "libx264", "video:kB", "frames=1", "Copyright"})
        QVERIFY2(!isEncoderNoise(QByteArrayView(near)) && !isEncoderNoise(QString::fromUtf8(near)), near);
}

void TestOutputTail::splitsOnCarriageReturnAndNewline()
{
    OutputTail tail;
    // The encoder rewrites its status line with "\r"; chunks split lines anywhere.
    tail.append("Input #0\nframe=  1\rframe=  2\r");
    tail.append("frame=  3\r\nclip.avi: Invalid da");
    // Empty lines from the doubled newline and from the \r\n pair are dropped, so exactly five
    // lines come out.
    tail.append("ta found\n\n");
    QCOMPARE(tail.lines(), QStringList({u"Input #0"_s, u"frame=  1"_s, u"frame=  2"_s, u"frame=  3"_s,
                                        u"clip.avi: Invalid data found"_s}));
}

void TestOutputTail::keepsOnlyTheLastLines()
{
    OutputTail tail(3);
    tail.append("1\n2\n3\n4\nunfinished");
    QCOMPARE(tail.lines(), QStringList({u"3"_s, u"4"_s, u"unfinished"_s}));
}

void TestOutputTail::finishedLinesGoToTheSink()
{
    OutputTail tail;
    QStringList seen;
    tail.setLineSink([&](QByteArrayView line) { seen.append(QString::fromUtf8(line)); });
    tail.append("frame=  1\rframe=");
    // Only text ended by \r or \n reaches the sink; the trailing frame= waits for the next chunk.
    QCOMPARE(seen, QStringList({u"frame=  1"_s}));
    tail.append("  2\r\n\r\nlast words");
    // finish() hands the unterminated last words to the sink, after which lines() and the sink
    // hold the same list.
    tail.finish();
    QCOMPARE(seen, QStringList({u"frame=  1"_s, u"frame=  2"_s, u"last words"_s}));
    QCOMPARE(tail.lines(), seen);
}

QTEST_GUILESS_MAIN(TestOutputTail)
#include "tst_outputtail.moc"
