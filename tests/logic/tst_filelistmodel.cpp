/*
 * Checks FileListModel, a Qt item model holding one text per row, and the free functions that set
 * it up and read and add its rows by one-based row number. Setup gives a single headed column.
 * Rows keep their insertion order and their exact text, including blanks, empty text and
 * duplicates that are exact or differ only in case. A row number outside 1..count throws Failure
 * IndexOutOfBounds. The model's own edit methods renumber the rows that follow.
 */
#include "logic/filelist.h"
#include "logic/filelistmodel.h"
#include "util/failure.h"

#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

class TestFileListModel final : public QObject
{
    Q_OBJECT

private slots:
    void setUpGivesOneColumn();
    void rowsKeepOrderTextAndDuplicates();
    void rowNumbersOutOfRangeFail();
    void editingRows();
};

void TestFileListModel::setUpGivesOneColumn()
{
    FileListModel list;
    setUpFileList(list);
    // The call goes through the QAbstractItemModel interface, as a view would make it with a
    // default parent index.
    QCOMPARE(static_cast<const QAbstractItemModel &>(list).columnCount(), 1);
    QCOMPARE(list.headerData(0, Qt::Horizontal).toString(), u"AVI File(s)"_s);
    QCOMPARE(fileRowCount(list), 0);
}

void TestFileListModel::rowsKeepOrderTextAndDuplicates()
{
    FileListModel list;
    setUpFileList(list);
    // Untrimmed text, an empty string, an exact duplicate and a case-only duplicate must all stay
    // separate rows, unchanged.
    const QStringList texts{u"C:\\a.avi"_s, u"  odd text  "_s, QString(), u"C:\\a.avi"_s, u"C:\\A.avi"_s};
    for (const QString &text : texts)
        addFileRow(list, text);
    QCOMPARE(fileRowCount(list), texts.size());
    for (int row = 1; row <= texts.size(); ++row)
        QCOMPARE(fileRowText(list, row), texts.at(row - 1));
}

void TestFileListModel::rowNumbersOutOfRangeFail()
{
    FileListModel list;
    addFileRow(list, u"a"_s);
    // Rows are numbered from 1: 0 and -1 are below the range, and 2 is past the only row.
    for (int row : {0, 2, -1}) {
        try {
            fileRowText(list, row);
            QFAIL("a row out of range must fail");
        } catch (const Failure &failure) {
            QCOMPARE(failure.number(), int(Failure::IndexOutOfBounds));
        }
    }
}

void TestFileListModel::editingRows()
{
    FileListModel list;
    for (const char *text : {"a", "b", "c", "d"})
        list.addRow(QString::fromLatin1(text));
    list.setRowText(2, u"B"_s);
    // Removing row 1 moves "B" up to row 1 and "d" up to row 3.
    list.removeRow(1);
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.rowText(1), u"B"_s);
    QCOMPARE(list.rowText(3), u"d"_s);
    list.clear();
    QCOMPARE(list.count(), 0);
}

QTEST_GUILESS_MAIN(TestFileListModel)
#include "tst_filelistmodel.moc"
