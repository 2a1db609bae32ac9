/*
 * Tests ListControl over a FileListModel, covering its single column, row selection and hit tests,
 * together with ProgressBar's text, its value rounding and clamping, and how it coalesces and
 * holds back paints; rows are numbered from 1, and 0 stands for none.
 */
#include "logic/filelist.h"
#include "logic/filelistmodel.h"
#include "support/fetched.h"
#include "widgets/listcontrol.h"
#include "widgets/progressbar.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

class TestListControl final : public QObject
{
    Q_OBJECT

private slots:
    void setUpGivesOneColumn();
    void hitTestAndSelection();
    void progressBarShowsTextAsGiven();
    void progressBarValues_data();
    void progressBarValues();
    void progressBarPaintsOnceForValueAndText();
};

void TestListControl::setUpGivesOneColumn()
{
    FileListModel rows;
    ListControl list(rows);
    setUpFileList(rows);
    // The width given for column 1 appears on header section 0.
    list.setColumnWidthTwips(1, kFileListColumnTwips);
    QCOMPARE(list.model()->columnCount(), 1);
    QCOMPARE(list.model()->headerData(0, Qt::Horizontal).toString(), u"AVI File(s)"_s);
    // 467 is 7000 twips at 15 twips a pixel (96 dots per inch), 466.7 rounded up.
    QCOMPARE(list.header()->sectionSize(0), 467); // 7000 twips
    QCOMPARE(fileRowCount(rows), 0);
}

void TestListControl::hitTestAndSelection()
{
    FileListModel rows;
    ListControl list(rows);
    setUpFileList(rows);
    list.resize(400, 300);
    for (int i = 1; i <= 3; ++i)
        rows.addRow(u"row %1"_s.arg(i));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    // No row is selected yet, which reads as 0.
    QCOMPARE(list.selectedRow(), 0);
    list.selectRow(2);
    QCOMPARE(list.selectedRow(), 2);

    // Hit tests use the list's own coordinates, header included.
    const QRect second = list.visualRect(list.model()->index(1, 0));
    // The viewport's rect is mapped into list coordinates, which adds the header's height; the
    // second row answers as row 2.
    const QPoint inList = list.viewport()->mapTo(&list, second.center());
    QCOMPARE(list.rowAt(inList), 2);
    QCOMPARE(list.rowAt(QPoint(5, list.height() - 5)), 0);
}

void TestListControl::progressBarShowsTextAsGiven()
{
    ProgressBar bar;
    QSignalSpy changes(&bar, &ProgressBar::textChanged);
    // "%v" and "%p" stay as written rather than being replaced by the value, and the text changes
    // once.
    bar.setText(u"Processing: 100%v %p.avi"_s);
    QCOMPARE(bar.text(), u"Processing: 100%v %p.avi"_s);
    QCOMPARE(changes.count(), 1);
}

void TestListControl::progressBarValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("shown");
    // 33.33 rounds to 33, 2.5 rounds to the even 2, and values outside 0 to 100 clamp to the
    // nearer end.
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

namespace {

// Counts paint events reaching the watched widget and lets every event through.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// A row sets the value, then the text: the bar is painted once, at the next event pass.
void TestListControl::progressBarPaintsOnceForValueAndText()
{
    ProgressBar bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Flushes the first paints after showing, so only paints caused below are counted.
    QCoreApplication::processEvents();
    PaintCounter counter;
    bar.installEventFilter(&counter);

    bar.setProgress(40);
    bar.setText(u"Processing: a.avi"_s);
    // Neither call paints at once; both only ask for a paint later.
    QCOMPARE(counter.paints, 0);
    // Painted once, when the bar paints next (no sooner than its interval after the last).
    QTRY_COMPARE(counter.paints, 1);
    // Two intervals pass with no second paint, so value and text came in one paint.
    QTest::qWait(2 * int(ProgressBar::kPaintInterval.count()));
    QCOMPARE(counter.paints, 1);
    QCOMPARE(bar.value(), 40);

    counter.paints = 0; // an unchanged value asks for no paint
    // 40.2 rounds to 40, the value already shown.
    bar.setProgress(40.2);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);

    bar.setUpdatesEnabled(false); // whoever held the painting back keeps it held back
    bar.setProgress(70);
    QVERIFY(!bar.updatesEnabled());
    QCOMPARE(bar.value(), 70);
}

QTEST_MAIN(TestListControl)
#include "tst_listcontrol.moc"
