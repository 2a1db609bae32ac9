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
};

void TestOutputTail::splitsOnCarriageReturnAndNewline()
{
    OutputTail tail;
    // The encoder rewrites its status line with "\r"; chunks split lines anywhere.
    tail.append("Input #0\nframe=  1\rframe=  2\r");
    tail.append("frame=  3\r\nclip.avi: Invalid da");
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
    tail.setLineSink([&](const QString &line) { seen.append(line); });
    tail.append("frame=  1\rframe=");
    QCOMPARE(seen, QStringList({u"frame=  1"_s}));
    tail.append("  2\r\n\r\nlast words");
    tail.finish();
    QCOMPARE(seen, QStringList({u"frame=  1"_s, u"frame=  2"_s, u"last words"_s}));
    QCOMPARE(tail.lines(), seen);
}

QTEST_GUILESS_MAIN(TestOutputTail)
#include "tst_outputtail.moc"
