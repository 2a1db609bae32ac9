/*
 * Tests runAndWait, which runs a child command, waits for it while events keep being handled, and
 * returns its exit status. While it waits, it animates a progress bar by appending a "Please
 * wait.. n" counter to the bar's text and by creeping the bar's value with the arithmetic of
 * creepValue. Children are /bin/sh scripts. waitForFlag makes a child that ends only when the test
 * writes a file, so each test decides when its child stops. A RecordedProgress object stands in
 * for the bar, and spying on its signals records every text and value that was set.
 */
#include "conversion/runandwait.h"
#include "support/recordedprogress.h"
#include "support/testfiles.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include "support/fetched.h"

#include <QTest>
#include <QTimer>

using namespace brevanta;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

ChildCommand shell(const QString &script, const QStringList &arguments = {})
{
    // Arguments after the script reach sh as $0, $1 and so on.
    return {u"/bin/sh"_s, QStringList{u"-c"_s, script} + arguments};
}

// A child that runs until the flag file appears, then exits with 4.
ChildCommand waitForFlag(const QString &flag)
{
    // The flag path arrives as $0. The loop checks for it every 10 ms, and exit status 4 shows
    // that the flag, and nothing else, ended the child.
    return shell(u"while [ ! -e \"$0\" ]; do sleep 0.01; done; exit 4"_s, {flag});
}

} // namespace

class TestRunAndWait final : public QObject
{
    Q_OBJECT

private slots:
    void creepArithmetic_data();
    void creepArithmetic();
    void quickChildLeavesBarText();
    void exitStatusAndOutput();
    void startFailures_data();
    void startFailures();
    void slowChildAnimatesBar_data();
    void slowChildAnimatesBar();
    void windowStaysResponsive();
};

void TestRunAndWait::creepArithmetic_data()
{
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("expected"); // -1: the bar does not move at this pass
    // Only pass 50 and every 150th pass after it move the bar, so passes 49 and 51 give no value.
    QTest::newRow("before the first creep") << 49 << 25 << 4 << -1.0;
    QTest::newRow("between creeps") << 51 << 25 << 4 << -1.0;
    QTest::newRow("4 rows, pass 50") << 50 << 25 << 4 << 25.0;
    // Each creep adds a step set by the row count: 2 for 4 rows, 5 for 2, 10 for 1 and 0 for 20.
    // Pass 200 is one creep, so 25 + 2 = 27.
    QTest::newRow("4 rows, pass 200") << 200 << 25 << 4 << 27.0;
    QTest::newRow("4 rows, pass 350") << 350 << 25 << 4 << 29.0;
    // Twelve creeps would give 25 + 24 = 49, but the value is held at 48.
    QTest::newRow("4 rows, stops at the limit") << 50 + 150 * 12 << 25 << 4 << 48.0;
    QTest::newRow("2 rows step 5") << 200 << 50 << 2 << 55.0;
    QTest::newRow("20 rows does not move") << 500 << 5 << 20 << 5.0;
    QTest::newRow("one row computes past the range") << 200 << 100 << 1 << 110.0;
}

void TestRunAndWait::creepArithmetic()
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

void TestRunAndWait::quickChildLeavesBarText()
{
    RecordedProgress bar;
    bar.setText(u"Processing: a.avi"_s);
    QSignalSpy texts(&bar, &RecordedProgress::textChanged);
    // The options leave out the output tail and use 1 ms passes. The child exits before any pass
    // changes the bar.
    QCOMPARE(runAndWait(shell(u"exit 0"_s), &bar, bar.text(), 25, 4, {nullptr, 1ms}), 0);
    QCOMPARE(bar.text(), u"Processing: a.avi"_s);
    QCOMPARE(texts.count(), 0);
}

void TestRunAndWait::exitStatusAndOutput()
{
    QStringList tail;
    RunOptions options;
    options.outputTail = &tail;
    // Standard output and standard error are both gathered, and a carriage return ends a line just
    // as a newline does. The status 3 comes back unchanged.
    QCOMPARE(runAndWait(shell(u"echo one; echo two >&2; printf 'three\\rfour'; exit 3"_s), nullptr, {}, 0, 0, options),
             3);
    QCOMPARE(tail, QStringList({u"one"_s, u"two"_s, u"three"_s, u"four"_s}));

    // A child killed by a signal has no exit status, and must never read as success.
    QVERIFY(runAndWait(shell(u"kill -9 $$"_s)) != 0);
}

void TestRunAndWait::startFailures_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing program") << u"no/such/encoder.exe"_s << -2147221451;
    // "plain" holds text rather than a program. Neither start failure may return a status that a
    // finished child could give.
    QTest::newRow("not executable") << u"plain"_s << -2147221504 + 70;
}

void TestRunAndWait::startFailures()
{
    QTemporaryDir dir;
    QVERIFY(testfiles::writeFile(dir.filePath(u"plain"_s), "not a program"));
    QFETCH(QString, program);
    RecordedProgress bar;
    bar.setText(u"before"_s);
    bar.setProgress(40);
    // A child that never starts leaves both the bar's text and its value as they were.
    QCOMPARE(runAndWait({dir.filePath(program), {}}, &bar, bar.text(), 40, 1), FETCHED(int, expected));
    QCOMPARE(bar.text(), u"before"_s);
    QCOMPARE(bar.value(), 40);
}

void TestRunAndWait::slowChildAnimatesBar_data()
{
    QTest::addColumn<QString>("barText");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstWaitingText");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("finalText");
    // The counter follows the text after a comma. Values 27 and 29 are the creeps at passes 200
    // and 350 for 4 rows starting at 25.
    QTest::newRow("row 1 of 4") << u"Processing: a.avi"_s << 25 << 4 << u"Processing: a.avi, Please wait.. 0"_s
                                << QList<int>{27, 29} << u"Processing: a.avi"_s;
    // One row started at 100 computes 110 at pass 200: the bar stays at 100.
    QTest::newRow("empty text, held at 100")
        << QString() << 100 << 1 << u"Please wait.. 0"_s << QList<int>{} << u"Progress Bar"_s;
}

void TestRunAndWait::slowChildAnimatesBar()
{
    QFETCH(QString, barText);
    QFETCH(int, start);
    QTemporaryDir dir;
    const QString flag = dir.filePath(u"flag"_s);
    RecordedProgress bar;
    bar.setText(barText);
    bar.setProgress(start);
    QStringList texts;
    // Passes are 2 ms here instead of 100; the child ends once the counter reached 300
    // (pass 350, the third creep), so the run is never cut short by timing.
    connect(&bar, &RecordedProgress::textChanged, this, [&](const QString &text) {
        texts.append(text);
        if (text.endsWith(u"wait.. 300"_s))
            testfiles::writeFile(flag, {});
    });
    QSignalSpy valueChanges(&bar, &RecordedProgress::valueChanged);

    // Status 4 shows the child ended because the flag was written, not because the run stopped it.
    QCOMPARE(runAndWait(waitForFlag(flag), &bar, barText, start, FETCHED(int, rows), {nullptr, 2ms}), 4);

    // Counters 0 to 300 plus the restored text come to more than 300 changes.
    QVERIFY(texts.size() > 300);
    QCOMPARE(texts.first(), FETCHED(QString, firstWaitingText));
    QVERIFY(texts.at(1).endsWith(u"Please wait.. 1"_s));
    QCOMPARE(texts.last(), FETCHED(QString, finalText));
    QCOMPARE(bar.text(), FETCHED(QString, finalText));
    // The child may take a few passes to notice the flag; a slow machine may let one more
    // creep through, which must still follow the rule.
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

void TestRunAndWait::windowStaysResponsive()
{
    QTemporaryDir dir;
    const QString flag = dir.filePath(u"flag"_s);
    // Only an event handled during the wait can end this child.
    QTimer::singleShot(20ms, this, [&] { testfiles::writeFile(flag, {}); });
    // This uses no bar and default options. The status 4 can only come after the timer has fired
    // and written the flag.
    QCOMPARE(runAndWait(waitForFlag(flag)), 4);
}

QTEST_MAIN(TestRunAndWait)
#include "tst_runandwait.moc"
