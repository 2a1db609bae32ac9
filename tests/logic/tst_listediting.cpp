/*
 * Exercises ListEditing, rowToScrollTo and clearListWithTrap against a real FileListModel that the
 * helpers below fill and read back. Rows are numbered from 1, and textsOf returns the whole list
 * so each case can compare every row after an edit. The drag tests pick a row up, call reorderStep
 * with the row under the pointer, and check both the texts and where the dragged row now sits.
 * Some of them also edit the model while a drag is in progress. The clearing cases pass the busy
 * test and the clear action as lambdas and collect any reports through RecordingReporter.
 */
#include "logic/errorreport.h"
#include "logic/filelistmodel.h"
#include "logic/listediting.h"
#include "util/failure.h"

#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// Appends each text as a new row, in order, so the first text becomes row 1.
void fill(FileListModel &rows, const QStringList &texts)
{
    for (const QString &text : texts)
        rows.addRow(text);
}

QStringList textsOf(const FileListModel &rows)
{
    QStringList texts;
    // Rows run from 1 to count(), the same numbering the editing calls use; an empty model gives
    // an empty list.
    for (int row = 1; row <= rows.count(); ++row)
        texts.append(rows.rowText(row));
    return texts;
}

// Records the reports of a trapped handler.
class RecordingReporter final : public ErrorReporter
{
public:
    struct Report
    {
        QString location;
        int line;
    };
    QList<Report> reports;

    // The message argument is ignored, because the tests only check where the failure was reported
    // and at which line.
    void reportError(const QString &, const QString &location, int line) override { reports.append({location, line}); }
};

} // namespace

class TestListEditing final : public QObject
{
    Q_OBJECT

private slots:
    void reorderStep_data();
    void reorderStep();
    void draggedTextTravelsWithThePointer();
    void draggedRowFollowsRemovalsAbove();
    void removedDraggedRowIsNotTouched();
    void removeSelectedRow_data();
    void removeSelectedRow();
    void scrollBands_data();
    void scrollBands();
    void clearList_data();
    void clearList();
    void clearListTrapsAFailingBusyTest();
    void clearListReportsEveryFailureAtItsOnlyLine();
};

// Each case gives the starting texts, the row picked up, the row under the pointer, the expected
// texts and the expected dragged row. A move is a swap, not a shift: picking row 2 and hovering
// over row 5 exchanges 2.avi and 5.avi and leaves 3 and 4 where they were. Rows 0 and 6 lie
// outside the five-row list, and picking row 0 means no drag is in progress.
void TestListEditing::reorderStep_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("picked");
    QTest::addColumn<int>("under");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("dragged"); // the dragged row afterwards

    const QStringList five{u"/a/1.avi"_s, u"/a/2.avi"_s, u"/a/3.avi"_s, u"/a/4.avi"_s, u"/a/5.avi"_s};
    QTest::newRow("row 2 straight to row 5 swaps only those")
        << five << 2 << 5 << QStringList{u"/a/1.avi"_s, u"/a/5.avi"_s, u"/a/3.avi"_s, u"/a/4.avi"_s, u"/a/2.avi"_s}
        << 5;
    QTest::newRow("upwards") << five << 4 << 1
                             << QStringList{u"/a/4.avi"_s, u"/a/2.avi"_s, u"/a/3.avi"_s, u"/a/1.avi"_s, u"/a/5.avi"_s}
                             << 1;
    // Identical texts make no visible change, so no move is reported and the drag stays on row 1.
    // The comparison is case-sensitive, which is why /X.avi and /x.avi do swap.
    QTest::newRow("equal texts do not swap") << QStringList{u"/x.avi"_s, u"/y.avi"_s, u"/x.avi"_s} << 1 << 3
                                             << QStringList{u"/x.avi"_s, u"/y.avi"_s, u"/x.avi"_s} << 1;
    QTest::newRow("texts differing in case swap")
        << QStringList{u"/X.avi"_s, u"/x.avi"_s} << 1 << 2 << QStringList{u"/x.avi"_s, u"/X.avi"_s} << 2;
    QTest::newRow("over itself") << five << 3 << 3 << five << 3;
    QTest::newRow("no row under the pointer") << five << 2 << 0 << five << 2;
    QTest::newRow("below the last row") << five << 2 << 6 << five << 2;
    QTest::newRow("nothing picked up") << five << 0 << 4 << five << 0;
}

void TestListEditing::reorderStep()
{
    QFETCH(QStringList, rows);
    QFETCH(int, picked);
    QFETCH(int, under);
    QFETCH(QStringList, after);
    QFETCH(int, dragged);

    FileListModel list;
    fill(list, rows);
    ListEditing editing(list);
    editing.pickUp(picked);
    const std::optional<int> moved = editing.reorderStep(under);
    QCOMPARE(textsOf(list), after);
    QCOMPARE(editing.draggedRow(), dragged);
    // A move is reported exactly when the texts changed, and the reported row is the one under the
    // pointer, where the dragged text now sits.
    QCOMPARE(moved.has_value(), after != rows);
    if (moved)
        QCOMPARE(*moved, under);
}

void TestListEditing::draggedTextTravelsWithThePointer()
{
    FileListModel list;
    fill(list, {u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    ListEditing editing(list);
    editing.pickUp(1);
    // Each step swaps the dragged text one row down: a,b,c,d becomes b,a,c,d, then b,c,a,d, then
    // b,c,d,a, and the returned row follows the pointer.
    for (int row = 2; row <= 4; ++row)
        QCOMPARE(editing.reorderStep(row), std::optional<int>(row));
    QCOMPARE(textsOf(list), (QStringList{u"b"_s, u"c"_s, u"d"_s, u"a"_s}));
    QCOMPARE(editing.draggedRow(), 4);
}

void TestListEditing::draggedRowFollowsRemovalsAbove()
{
    FileListModel list;
    fill(list, {u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    ListEditing editing(list);
    editing.pickUp(3);
    // Removing a shifts c from row 3 to row 2. The editing object must follow it there, so the
    // next step swaps c with d instead of acting on the old index.
    list.removeRow(1);
    QCOMPARE(editing.draggedRow(), 2);
    QVERIFY(editing.reorderStep(3));
    QCOMPARE(textsOf(list), (QStringList{u"b"_s, u"d"_s, u"c"_s}));
}

void TestListEditing::removedDraggedRowIsNotTouched()
{
    FileListModel list;
    fill(list, {u"a"_s, u"b"_s, u"c"_s});
    ListEditing editing(list);
    editing.pickUp(2);
    // Removing the dragged row itself ends the drag: draggedRow drops to 0 and a later step
    // changes nothing.
    list.removeRow(2);
    QCOMPARE(editing.draggedRow(), 0);
    QVERIFY(!editing.reorderStep(1));
    QCOMPARE(textsOf(list), (QStringList{u"a"_s, u"c"_s}));

    editing.pickUp(1);
    // Clearing and refilling the list also drops the pickup, so a step over the new rows leaves x
    // and y in place.
    list.clear();
    fill(list, {u"x"_s, u"y"_s});
    QVERIFY(!editing.reorderStep(2));
    QCOMPARE(textsOf(list), (QStringList{u"x"_s, u"y"_s}));
}

void TestListEditing::removeSelectedRow_data()
{
    // Rows hold the texts 1 to rowCount. Each of these leaves the list unchanged: the busy flag, a
    // selection of 0, or any selection in an empty list.
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("the selected row only") << 3 << 2 << false << QStringList{u"1"_s, u"3"_s};
    QTest::newRow("the last row") << 3 << 3 << false << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("busy") << 3 << 2 << true << QStringList{u"1"_s, u"2"_s, u"3"_s};
    QTest::newRow("no selected row") << 3 << 0 << false << QStringList{u"1"_s, u"2"_s, u"3"_s};
    QTest::newRow("empty list") << 0 << 0 << false << QStringList{};
    QTest::newRow("empty list, stale selection") << 0 << 1 << false << QStringList{};
}

void TestListEditing::removeSelectedRow()
{
    QFETCH(int, rowCount);
    QFETCH(int, selected);
    QFETCH(bool, busy);
    QFETCH(QStringList, after);

    FileListModel list;
    for (int row = 1; row <= rowCount; ++row)
        list.addRow(QString::number(row));
    ListEditing editing(list);
    const bool removed = editing.removeSelectedRow(selected, busy);
    // The return value must be true exactly when a row really disappeared.
    QCOMPARE(removed, list.count() != rowCount);
    QCOMPARE(textsOf(list), after);
}

void TestListEditing::scrollBands_data()
{
    // The table expects the following for a ten-row list. At screen heights up to 304 the result
    // is the row above. From 305 to 364 the result is 0. From 365 on it is the row below. Row 1
    // has no row above and row 10 has no row below, so those cases give 0.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("screenY");
    QTest::addColumn<int>("scrollTo");

    // Ten rows in the list.
    QTest::newRow("above, first row") << 1 << 304 << 0;
    QTest::newRow("above, row 4") << 4 << 304 << 3;
    QTest::newRow("top of the screen, row 4") << 4 << 0 << 3;
    QTest::newRow("band top") << 4 << 305 << 0;
    QTest::newRow("band bottom") << 4 << 364 << 0;
    QTest::newRow("below, row 4") << 4 << 365 << 5;
    QTest::newRow("far below, row 9") << 9 << 2000 << 10;
    QTest::newRow("below, last row") << 10 << 365 << 0;
}

void TestListEditing::scrollBands()
{
    QFETCH(int, row);
    QFETCH(int, screenY);
    // QTEST compares the result with the scrollTo column of the current data row.
    QTEST(rowToScrollTo(row, 10, screenY), "scrollTo");
}

void TestListEditing::clearList_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("left");

    // None of these cases may report anything; busy keeps all four rows, and an empty list stays
    // empty.
    QTest::newRow("clears") << 4 << false << 0;
    QTest::newRow("busy keeps the rows") << 4 << true << 4;
    QTest::newRow("empty") << 0 << false << 0;
}

void TestListEditing::clearList()
{
    QFETCH(int, rowCount);
    QFETCH(bool, busy);
    FileListModel list;
    for (int row = 1; row <= rowCount; ++row)
        list.addRow(u"/clip %1.avi"_s.arg(row));
    RecordingReporter reporter;
    // The rows are cleared only when the busy test returns false.
    clearListWithTrap([&] { return busy; }, [&] { list.clear(); }, reporter);
    QTEST(list.count(), "left");
    QVERIFY(reporter.reports.isEmpty());
}

void TestListEditing::clearListTrapsAFailingBusyTest()
{
    FileListModel list;
    list.addRow(u"/a.avi"_s);
    RecordingReporter reporter;
    clearListWithTrap([]() -> bool { throw Failure(Failure::Overflow); }, [&] { list.clear(); }, reporter);
    QCOMPARE(reporter.reports.size(), 1);
    QCOMPARE(reporter.reports.first().location, u"in Ostrelle2021/08/31.Form1.PushButton5_Click "_s);
    QCOMPARE(reporter.reports.first().line, 100);
    QCOMPARE(list.count(), 1); // the test's failure takes the way out, as the busy case does
}

void TestListEditing::clearListReportsEveryFailureAtItsOnlyLine()
{
    RecordingReporter reporter;
    // A failure raised by the clear action itself is reported at the same location and line as a
    // failing busy test.
    clearListWithTrap([] { return false; }, [] { throw Failure(7, u"Out of memory"_s); }, reporter);
    QCOMPARE(reporter.reports.size(), 1);
    QCOMPARE(reporter.reports.first().location, u"in Ostrelle2021/08/31.Form1.PushButton5_Click "_s);
    QCOMPARE(reporter.reports.first().line, 100);
}

QTEST_GUILESS_MAIN(TestListEditing)
#include "tst_listediting.moc"
