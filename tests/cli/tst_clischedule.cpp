/*
 * Checks the order in which startOrder hands files to a run with a given number of jobs. With one
 * job the order given stands. With more, files already decided come first, in the order given, and
 * the rest go longest first, with ties left in the order given. A file without a header length is
 * weighed from its size at the bytes per second of the files whose length is known, or by size
 * alone. Each row gives the files, the job count and the expected list of indexes.
 */
#include "cli/clischedule.h"

#include <QTest>

using namespace brevanta;
using namespace brevanta::cli;

namespace {

using Files = QList<std::optional<WorkEstimate>>;

// A file whose header gives its length.
std::optional<WorkEstimate> lasting(double seconds, qint64 bytes = 1000)
{
    return WorkEstimate{seconds, bytes};
}

// A file whose length is not known.
std::optional<WorkEstimate> ofSize(qint64 bytes)
{
    // No length, so startOrder can only weigh this file through its byte count.
    return WorkEstimate{std::nullopt, bytes};
}

// A file refused or skipped before the run.
constexpr std::nullopt_t decided = std::nullopt;

} // namespace

class TestCliSchedule final : public QObject
{
    Q_OBJECT

private slots:
    void startOrder_data();
    void startOrder();
};

void TestCliSchedule::startOrder_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QList<qsizetype>>("expected");

    QTest::newRow("one at a time: as given")
        << Files{lasting(10), lasting(40), lasting(20)} << 1 << QList<qsizetype>{0, 1, 2};
    QTest::newRow("one at a time: decided files in place")
        << Files{decided, lasting(10), decided, lasting(40)} << 1 << QList<qsizetype>{0, 1, 2, 3};
    QTest::newRow("two at once: longest first")
        << Files{lasting(10), lasting(20), lasting(40)} << 2 << QList<qsizetype>{2, 1, 0};
    // The 9-second file leads, then the three 5-second files keep their places: 0, 2, 3.
    QTest::newRow("equal lengths keep the order given")
        << Files{lasting(5), lasting(9), lasting(5), lasting(5)} << 4 << QList<qsizetype>{1, 0, 2, 3};
    QTest::newRow("decided files first, in the order given")
        << Files{lasting(10), decided, lasting(40), decided} << 2 << QList<qsizetype>{1, 3, 2, 0};
    QTest::newRow("length, not size") << Files{lasting(10, 90000), lasting(40, 1000)} << 2 << QList<qsizetype>{1, 0};
    QTest::newRow("no length known: by size")
        << Files{ofSize(100), ofSize(300), ofSize(200)} << 2 << QList<qsizetype>{1, 2, 0};
    // 100 bytes a second among the known: 5,000 bytes weigh 50 s, 1,500 bytes 15 s.
    QTest::newRow("unknown length weighed at the known bytes per second")
        << Files{lasting(10, 1000), ofSize(5000), lasting(40, 4000), ofSize(1500)} << 2 << QList<qsizetype>{1, 2, 3, 0};
    // Known lengths over zero bytes give no rate to weigh sizes by; the expected order still puts
    // the 7,000- and 5,000-byte files ahead of the 10-second one.
    QTest::newRow("known lengths of no bytes: by size")
        << Files{lasting(10, 0), ofSize(5000), ofSize(7000)} << 2 << QList<qsizetype>{2, 1, 0};

    // Sixteen 10-second clips and a 40-second file last by name.
    Files mixed(16, lasting(10));
    mixed.append(lasting(40, 90000));
    // Braces make a list holding the one index 16, not sixteen elements: the 40-second file first,
    // then the clips 0 to 15 in order.
    QList<qsizetype> longFirst{16};
    for (qsizetype i = 0; i < 16; ++i)
        longFirst.append(i);
    QTest::newRow("the long file last by name starts first") << mixed << 2 << longFirst;
}

void TestCliSchedule::startOrder()
{
    QFETCH(Files, files);
    QFETCH(int, jobs);
    QFETCH(QList<qsizetype>, expected);
    QCOMPARE(brevanta::cli::startOrder(files, jobs), expected);
}

QTEST_GUILESS_MAIN(TestCliSchedule)
#include "tst_clischedule.moc"
