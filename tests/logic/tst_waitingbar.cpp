// The bar's life while an encode runs: its counter and creep, from the waiting bar's timer.

#include "logic/waitingbar.h"
#include "support/fetched.h"
#include "support/recordedprogress.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestWaitingBar final : public QObject
{
    Q_OBJECT

private slots:
    void creepArithmetic_data();
    void creepArithmetic();
    void shortWaitLeavesBarText();
    void longWaitAnimatesBar_data();
    void longWaitAnimatesBar();
};

void TestWaitingBar::creepArithmetic_data()
{
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("expected"); // -1: the bar does not move at this pass
    QTest::newRow("before the first creep") << 49 << 25 << 4 << -1.0;
    QTest::newRow("between creeps") << 51 << 25 << 4 << -1.0;
    QTest::newRow("4 rows, pass 50") << 50 << 25 << 4 << 25.0;
    QTest::newRow("4 rows, pass 200") << 200 << 25 << 4 << 27.0;
    QTest::newRow("4 rows, pass 350") << 350 << 25 << 4 << 29.0;
    QTest::newRow("4 rows, stops at the limit") << 50 + 150 * 12 << 25 << 4 << 48.0;
    QTest::newRow("2 rows step 5") << 200 << 50 << 2 << 55.0;
    QTest::newRow("20 rows does not move") << 500 << 5 << 20 << 5.0;
    QTest::newRow("one row computes past the range") << 200 << 100 << 1 << 110.0;
}

void TestWaitingBar::creepArithmetic()
{
    QFETCH(int, passes);
    QFETCH(int, start);
    QFETCH(int, rows);
    QFETCH(double, expected);
    const std::optional<double> value = creepValue(passes, start, rows);
    if (expected < 0)
        QVERIFY(!value);
    else
        QCOMPARE(value.value_or(-1), expected);
}

void TestWaitingBar::shortWaitLeavesBarText()
{
    RecordedProgress bar;
    bar.setText(u"Processing: a.avi"_s);
    QSignalSpy texts(&bar, &RecordedProgress::textChanged);
    WaitingBar waiting(bar, 1ms);
    waiting.start(bar.text(), 25, 4);
    waiting.stop(); // before the first pass that shows
    QTest::qWait(100);
    QCOMPARE(bar.text(), u"Processing: a.avi"_s);
    QCOMPARE(texts.count(), 0);
}

void TestWaitingBar::longWaitAnimatesBar_data()
{
    QTest::addColumn<QString>("barText");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstWaitingText");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("finalText");
    QTest::newRow("row 1 of 4") << u"Processing: a.avi"_s << 25 << 4 << u"Processing: a.avi, Please wait.. 0"_s
                                << QList<int>{27, 29} << u"Processing: a.avi"_s;
    // One row started at 100 computes 110 at pass 200: the bar stays at 100.
    QTest::newRow("empty text, held at 100")
        << QString() << 100 << 1 << u"Please wait.. 0"_s << QList<int>{} << u"Progress Bar"_s;
}

void TestWaitingBar::longWaitAnimatesBar()
{
    QFETCH(QString, barText);
    QFETCH(int, start);
    RecordedProgress bar;
    bar.setText(barText);
    bar.setProgress(start);
    QStringList texts;
    // Passes are 2 ms here instead of 100; the wait ends once the counter reached 300 (pass
    // 350, the third creep), as an encode that ends then would, so timing never cuts it short.
    WaitingBar waiting(bar, 2ms);
    connect(&bar, &RecordedProgress::textChanged, this, [&](const QString &text) {
        texts.append(text);
        if (text.endsWith(u"wait.. 300"_s))
            QTimer::singleShot(0, &waiting, &WaitingBar::stop);
    });
    QSignalSpy valueChanges(&bar, &RecordedProgress::valueChanged);

    waiting.start(barText, start, FETCHED(int, rows));
    QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty() && texts.last() == FETCHED(QString, finalText), 120000);

    QVERIFY(texts.size() > 300);
    QCOMPARE(texts.first(), FETCHED(QString, firstWaitingText));
    QVERIFY(texts.at(1).endsWith(u"Please wait.. 1"_s));
    QCOMPARE(bar.text(), FETCHED(QString, finalText));
    // The stop comes from the event loop; a slow machine may let one more creep through, which
    // must still follow the rule.
    QFETCH(QList<int>, values);
    QList<int> seen;
    for (const QList<QVariant> &change : std::as_const(valueChanges))
        seen.append(change.first().toInt());
    QCOMPARE(seen.mid(0, values.size()), values);
    if (values.isEmpty())
        QVERIFY(seen.isEmpty());
    else
        QVERIFY(seen.size() <= values.size() + 1);
}

QTEST_MAIN(TestWaitingBar)
#include "tst_waitingbar.moc"
