/*
 * Tests ListControl through the file-list helpers (SetUpFileList, AddFileRow, FileRowCount,
 * FileRowText) and through its own row methods, and tests ProgressBar. Rows are numbered from 1.
 * The value 0 from selectedRow or rowAt means no row. A row number outside the valid range makes
 * FileRowText throw a Failure with IndexOutOfBounds. ProgressBar keeps its text exactly as given
 * and shows progress as a whole number.
 */
#include "filelist/filelist.h"
#include "platform/listcontrol.h"
#include "platform/progressbar.h"
#include "util/failure.h"

#include <QHeaderView>
#include <QSignalSpy>
#include "support/fetched.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestListControl final : public QObject
{
    Q_OBJECT

private slots:
    void setUpGivesOneColumn();
    void rowsKeepOrderTextAndDuplicates();
    void rowNumbersOutOfRangeFail();
    void editingRows();
    void hitTestAndSelection();
    void progressBarShowsTextAsGiven();
    void progressBarValues_data();
    void progressBarValues();
};

void TestListControl::setUpGivesOneColumn()
{
    ListControl list;
    SetUpFileList(list);
    QCOMPARE(list.model()->columnCount(), 1);
    QCOMPARE(list.model()->headerData(0, Qt::Horizontal).toString(), u"AVI File(s)"_s);
    QCOMPARE(list.header()->sectionSize(0), 467); // 7000 twips
    QCOMPARE(FileRowCount(list), 0);
}

void TestListControl::rowsKeepOrderTextAndDuplicates()
{
    ListControl list;
    SetUpFileList(list);
    // The list holds blanks, a null string, an exact duplicate and a case-only variant. All must
    // come back unchanged, in the order added, with none merged.
    const QStringList texts{u"C:\\a.avi"_s, u"  odd text  "_s, QString(), u"C:\\a.avi"_s, u"C:\\A.avi"_s};
    for (const QString &text : texts)
        AddFileRow(list, text);
    QCOMPARE(FileRowCount(list), texts.size());
    // Rows count from 1, so row r holds texts[r - 1].
    for (int row = 1; row <= texts.size(); ++row)
        QCOMPARE(FileRowText(list, row), texts.at(row - 1));
}

void TestListControl::rowNumbersOutOfRangeFail()
{
    ListControl list;
    AddFileRow(list, u"a"_s);
    // With one row the only valid number is 1; 0, 2 and -1 must each throw.
    for (int row : {0, 2, -1}) {
        try {
            FileRowText(list, row);
            QFAIL("a row out of range must fail");
        } catch (const Failure &failure) {
            QCOMPARE(failure.number(), int(Failure::IndexOutOfBounds));
        }
    }
}

void TestListControl::editingRows()
{
    ListControl list;
    for (const char *text : {"a", "b", "c", "d"})
        list.addRow(QString::fromLatin1(text));
    // Trace: a b c d becomes a B c d, then removing row 1 leaves B c d. Row 1 is then "B", row 3
    // is "d", and there are 3 rows.
    list.setRowText(2, u"B"_s);
    list.removeRow(1);
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.rowText(1), u"B"_s);
    QCOMPARE(list.rowText(3), u"d"_s);
    list.clear();
    QCOMPARE(list.rowCount(), 0);
}

void TestListControl::hitTestAndSelection()
{
    ListControl list;
    SetUpFileList(list);
    list.resize(400, 300);
    for (int i = 1; i <= 3; ++i)
        list.addRow(u"row %1"_s.arg(i));
    list.show();
    // Waits until the window is on screen, so rows are laid out before visualRect and rowAt are
    // used.
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    // 0 means nothing is selected yet. selectRow(2) selects "row 2".
    QCOMPARE(list.selectedRow(), 0);
    list.selectRow(2);
    QCOMPARE(list.selectedRow(), 2);

    // Hit tests use the list's own coordinates, header included.
    const QRect second = list.visualRect(list.model()->index(1, 0));
    // visualRect gives viewport coordinates. mapTo adds the header's offset, so the point is in
    // the list's coordinates, which rowAt expects.
    const QPoint inList = list.viewport()->mapTo(&list, second.center());
    QCOMPARE(list.rowAt(inList), 2);
    // A point near the bottom of a 300-pixel list lies below the three rows, so it hits none.
    QCOMPARE(list.rowAt(QPoint(5, list.height() - 5)), 0);
}

void TestListControl::progressBarShowsTextAsGiven()
{
    ProgressBar bar;
    QSignalSpy changes(&bar, &ProgressBar::textChanged);
    // The %v and %p are kept as written, not replaced by values, and textChanged fires exactly
    // once.
    bar.setText(u"Processing: 100%v %p.avi"_s);
    QCOMPARE(bar.text(), u"Processing: 100%v %p.avi"_s);
    QCOMPARE(changes.count(), 1);
}

void TestListControl::progressBarValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("shown");
    // 100/3 rounds to 33 and 2.5 rounds to the even 2. 190 is clamped to 100 and -4 to 0.
    QTest::newRow("share of rows") << 100.0 / 3 << 33;
    QTest::newRow("tie rounds to even") << 2.5 << 2;
    QTest::newRow("above the range") << 190.0 << 100;
    QTest::newRow("below the range") << -4.0 << 0;
}

void TestListControl::progressBarValues()
{
    ProgressBar bar;
    QFETCH(double, value);
    bar.setProgress(value);
    QCOMPARE(bar.value(), FETCHED(int, shown));
}

QTEST_MAIN(TestListControl)
#include "tst_listcontrol.moc"
