/*
 * Tests adding files through a dialog that answers with a list of paths, together with the rule
 * that refuses too many of them. pathsTaking builds path lists whose dialog result would take an
 * exact number of characters. With it, tooManyFilesChosen is checked at 30000 characters, which
 * are accepted, and at 30001, which are refused, for plain folders, drive roots and the POSIX
 * root. The command tests then check the request the dialog receives, that a repeated file gets a
 * second row, that cancelling adds nothing, that the "too many files" message replaces any rows,
 * and how other failures are reported.
 */
#include "logic/addfilesbydialog.h"
#include "logic/filelist.h"
#include "logic/filelistmodel.h"
#include "support/fetched.h"
#include "support/scripteddialogs.h"
#include "util/failure.h"

#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

class TestAddFilesByDialog final : public QObject
{
    Q_OBJECT

private slots:
    void tooManyFilesRule_data();
    void tooManyFilesRule();
    void dialogRequestAndRows();
    void cancelAddsNothing();
    void tooManyFiles();
    void otherFailuresAreReported();
};

namespace {

// Paths in one folder whose dialog result takes exactly `characters`: the counted folder, then
// names of eight characters each after a NUL, the last one filling up, then two terminators.
QStringList pathsTaking(const QString &countedFolder, const QString &prefix, int characters)
{
    QStringList paths;
    // Starts from the target count, less the folder and the two terminators. Each name then costs
    // its length plus one NUL.
    int left = characters - int(countedFolder.size()) - 2;
    for (int i = 0; left > 0; ++i) {
        // Names take 8 characters unless that would leave between 1 and 8 characters over; the
        // last name then takes everything left but its NUL. Example: "/v" with 30 gives left 26, a
        // first name of 8 (left 17), then one of 16 (left 0), and 2+9+17+2 = 30.
        const int length = left - 9 >= 9 || left - 9 == 0 ? 8 : left - 1;
        // The index is zero-padded to the name's length, so every name differs and has exactly
        // that many characters.
        const QString name = u"%1"_s.arg(i, length, 10, QLatin1Char('0'));
        paths.append(prefix + name);
        left -= 1 + length;
    }
    return paths;
}

} // namespace

void TestAddFilesByDialog::tooManyFilesRule_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("tooMany");
    QTest::newRow("nothing") << QStringList() << u"/"_s << false;
    // A 29999-character path is accepted; one character more is refused.
    QTest::newRow("one file that fits") << QStringList{u"/"_s + QString(29998, u'a')} << u"/"_s << false;
    QTest::newRow("one file too long") << QStringList{u"/"_s + QString(29999, u'a')} << u"/"_s << true;
    QTest::newRow("folder, exactly full") << pathsTaking(u"/v"_s, u"/v/"_s, 30000) << u"/"_s << false;
    QTest::newRow("folder, one over") << pathsTaking(u"/v"_s, u"/v/"_s, 30001) << u"/"_s << true;
    QTest::newRow("drive folder, one over")
        << pathsTaking(u"C:\\Videos"_s, u"C:\\Videos\\"_s, 30001) << u"\\"_s << true;
    // A root keeps its separator, so the same names take one character more.
    QTest::newRow("drive root, exactly full") << pathsTaking(u"D:\\"_s, u"D:\\"_s, 30000) << u"\\"_s << false;
    QTest::newRow("drive root, one over") << pathsTaking(u"D:\\"_s, u"D:\\"_s, 30001) << u"\\"_s << true;
    QTest::newRow("posix root, one over") << pathsTaking(u"/"_s, u"/"_s, 30001) << u"/"_s << true;
}

void TestAddFilesByDialog::tooManyFilesRule()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, separator);
    QCOMPARE(tooManyFilesChosen(paths, separator.at(0)), FETCHED(bool, tooMany));
}

void TestAddFilesByDialog::dialogRequestAndRows()
{
    ScriptedDialogs dialogs;
    FileListModel list;
    addFileRow(list, u"/v/a.avi"_s);
    // Here the dialog answers with a list of paths, not a NUL-separated string.
    dialogs.answerOpenFiles({u"/v/a.avi"_s, u"/v/b.avi"_s});
    addFilesByDialog(dialogs, list);

    QCOMPARE(dialogs.shown.size(), 1);
    const FileOpenRequest &request = dialogs.shown.first().files;
    QCOMPARE(request.title, u"Add File(s) - Hold Ctrl or Shift to select multiple files"_s);
    QCOMPARE(request.filter, u"AVI Files (*.avi)|*.avi|"_s);
    QVERIFY(request.multiSelect);
    QVERIFY(request.fileName.isEmpty());
    // The same file again is a second row.
    QCOMPARE(fileRowCount(list), 3);
    QCOMPARE(fileRowText(list, 2), u"/v/a.avi"_s);
    QCOMPARE(fileRowText(list, 3), u"/v/b.avi"_s);
}

void TestAddFilesByDialog::cancelAddsNothing()
{
    ScriptedDialogs dialogs;
    FileListModel list;
    addFilesByDialog(dialogs, list); // an empty queue cancels
    QCOMPARE(fileRowCount(list), 0);
    QCOMPARE(dialogs.messages().size(), 0);
}

void TestAddFilesByDialog::tooManyFiles()
{
    ScriptedDialogs dialogs;
    FileListModel list;
    addFileRow(list, u"/v/kept.avi"_s);
    // One character more than the rule accepts.
    dialogs.answerOpenFiles(pathsTaking(u"/v"_s, u"/v/"_s, 30001));
    addFilesByDialog(dialogs, list);
    const QList<Message> messages = dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text,
             u"You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."_s);
    QVERIFY(messages.first().title.isEmpty()); // the application title
    QCOMPARE(messages.first().icon, MessageIcon::None);
    // The row already there stays and no chosen file is added.
    QCOMPARE(fileRowCount(list), 1);
}

void TestAddFilesByDialog::otherFailuresAreReported()
{
    ScriptedDialogs dialogs;
    FileListModel list;
    // Failures other than too many files still go through the general error report.
    dialogs.failOpenFiles(Failure(Failure::PathNotFound));
    addFilesByDialog(dialogs, list);
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messageTexts().first().startsWith(
        u"Path not found\r\nin Ostrelle2021/08/31.Form1.PushButton1_Click at line 102\r\r"_s));
    QCOMPARE(fileRowCount(list), 0);
}

QTEST_MAIN(TestAddFilesByDialog)
#include "tst_addfilesbydialog.moc"
