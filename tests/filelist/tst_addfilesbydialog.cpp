/*
 * Tests adding files through an open-files dialog in two parts. rowsFromDialogResult turns the
 * dialog's result string into full paths: either one whole path, or a folder followed by
 * NUL-separated names. AddFilesByDialog is driven through ScriptedDialogs, whose queued answers or
 * failures take the user's place. The tests check the request it makes, the rows it appends to a
 * FileListModel and the messages it shows. Each test builds its own dialogs and model, so no state
 * carries from one test to the next.
 */
#include "filelist/addfilesbydialog.h"
#include "filelist/filelist.h"
#include "filelist/filelistmodel.h"
#include "support/scripteddialogs.h"
#include "util/failure.h"

#include "support/fetched.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestAddFilesByDialog final : public QObject
{
    Q_OBJECT

private slots:
    void rowsFromResult_data();
    void rowsFromResult();
    void dialogRequestAndRows();
    void cancelAddsNothing();
    void tooManyFiles();
    void otherFailuresAreReported();
};

void TestAddFilesByDialog::rowsFromResult_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("rows");
    // The NUL character separates the folder from each name. "one file kept exactly" holds none,
    // so the whole result is one path and is kept as given, doubled backslash included.
    const QChar nul(0);
    QTest::newRow("one file kept exactly") << u"C:\\Videos\\\\clip.avi"_s << u"\\"_s
                                           << QStringList{u"C:\\Videos\\\\clip.avi"_s};
    QTest::newRow("three files in order")
        << u"C:\\Videos"_s + nul + u"c.avi"_s + nul + u"a.avi"_s + nul + u"b.avi"_s << u"\\"_s
        << QStringList{u"C:\\Videos\\c.avi"_s, u"C:\\Videos\\a.avi"_s, u"C:\\Videos\\b.avi"_s};
    // A drive root already ends in its separator, so names join without another one: "D:\" and
    // "a.avi" give "D:\a.avi".
    QTest::newRow("drive root") << u"D:\\"_s + nul + u"a.avi"_s + nul + u"b.avi"_s << u"\\"_s
                                << QStringList{u"D:\\a.avi"_s, u"D:\\b.avi"_s};
    // A network folder does not end in a separator, so one is put between it and each name:
    // "\\srv\v" and "a.avi" give "\\srv\v\a.avi".
    QTest::newRow("network folder") << u"\\\\srv\\v"_s + nul + u"a.avi"_s + nul + u"b.avi"_s << u"\\"_s
                                    << QStringList{u"\\\\srv\\v\\a.avi"_s, u"\\\\srv\\v\\b.avi"_s};
    QTest::newRow("posix root") << u"/"_s + nul + u"a.avi"_s + nul + u"b.avi"_s << u"/"_s
                                << QStringList{u"/a.avi"_s, u"/b.avi"_s};
    QTest::newRow("posix folder") << u"/home/v"_s + nul + u"a b.avi"_s + nul + u"é.AVI"_s << u"/"_s
                                  << QStringList{u"/home/v/a b.avi"_s, u"/home/v/é.AVI"_s};
}

void TestAddFilesByDialog::rowsFromResult()
{
    QFETCH(QString, result);
    QFETCH(QString, separator);
    // The separator column holds a single character, passed on as a QChar.
    QCOMPARE(rowsFromDialogResult(result, separator.at(0)), FETCHED(QStringList, rows));
}

void TestAddFilesByDialog::dialogRequestAndRows()
{
    ScriptedDialogs dialogs;
    FileListModel list;
    // A row already in the list shows that choosing the same file again appends a new row. Rows
    // count from 1, so the two new rows are 2 and 3.
    AddFileRow(list, u"/v/a.avi"_s);
    dialogs.answerOpenFiles(u"/v"_s + QChar(0) + u"a.avi"_s + QChar(0) + u"b.avi"_s);
    AddFilesByDialog(dialogs, list);

    QCOMPARE(dialogs.shown.size(), 1);
    const FileOpenRequest &request = dialogs.shown.first().files;
    QCOMPARE(request.title, u"Add File(s) - Hold Ctrl or Shift to select multiple files"_s);
    QCOMPARE(request.filter, u"AVI Files (*.avi)|*.avi|"_s);
    QVERIFY(request.multiSelect);
    QCOMPARE(request.bufferSize, 30000);
    QVERIFY(request.fileName.isEmpty());
    // The same file again is a second row.
    QCOMPARE(FileRowCount(list), 3);
    QCOMPARE(FileRowText(list, 2), u"/v/a.avi"_s);
    QCOMPARE(FileRowText(list, 3), u"/v/b.avi"_s);
}

void TestAddFilesByDialog::cancelAddsNothing()
{
    ScriptedDialogs dialogs;
    FileListModel list;
    AddFilesByDialog(dialogs, list); // an empty queue cancels
    QCOMPARE(FileRowCount(list), 0);
    QCOMPARE(dialogs.messages().size(), 0);
}

void TestAddFilesByDialog::tooManyFiles()
{
    ScriptedDialogs dialogs;
    FileListModel list;
    AddFileRow(list, u"/v/kept.avi"_s);
    // FileNameBufferTooSmall from the dialog becomes the plain "too many files" message rather
    // than a general error report. The row already there is kept and nothing is added.
    dialogs.failOpenFiles(Failure(Failure::FileNameBufferTooSmall));
    AddFilesByDialog(dialogs, list);
    const QList<Message> messages = dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text,
             u"You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."_s);
    QVERIFY(messages.first().title.isEmpty()); // the application title
    QCOMPARE(messages.first().icon, MessageIcon::None);
    QCOMPARE(FileRowCount(list), 1);
}

void TestAddFilesByDialog::otherFailuresAreReported()
{
    ScriptedDialogs dialogs;
    FileListModel list;
    // Any other failure goes through the general error report. Its text starts with the failure's
    // description and then the location, so only that prefix is compared.
    dialogs.failOpenFiles(Failure(Failure::PathNotFound));
    AddFilesByDialog(dialogs, list);
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messageTexts().first().startsWith(
        u"Path not found\r\nin Ostrelle2021/08/31.Form1.PushButton1_Click at line 102\r\r"_s));
    QCOMPARE(FileRowCount(list), 0);
}

QTEST_MAIN(TestAddFilesByDialog)
#include "tst_addfilesbydialog.moc"
