#include "util/outputtail.h"

#include <QTest>

class TestOutputTail final : public QObject
{
    Q_OBJECT

private slots:
    void splitsOnCarriageReturnAndNewline();
    void keepsOnlyTheLastLines();
};

void TestOutputTail::splitsOnCarriageReturnAndNewline()
{
    OutputTail tail;
    // The encoder rewrites its status line with "\r"; chunks split lines anywhere.
    tail.append("Input #0\nframe=  1\rframe=  2\r");
    tail.append("frame=  3\r\nclip.avi: Invalid da");
    tail.append("ta found\n\n");
    QCOMPARE(tail.lines(), QStringList({"Input #0", "frame=  1", "frame=  2", "frame=  3",
                                        "clip.avi: Invalid data found"}));
}

void TestOutputTail::keepsOnlyTheLastLines()
{
    OutputTail tail(3);
    tail.append("1\n2\n3\n4\nunfinished");
    QCOMPARE(tail.lines(), QStringList({"3", "4", "unfinished"}));
}

QTEST_GUILESS_MAIN(TestOutputTail)
#include "tst_outputtail.moc"
