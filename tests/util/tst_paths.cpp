/*
 * Checks the path helpers that take the separator as an argument, so both Windows and POSIX forms
 * run on any host. Covered are splitting a path into folder and name, collapsing doubled
 * separators, and dropping a trailing separator. It also checks the file queries against a
 * temporary folder, the form of the desktop path, and whole-row search in a FileListModel.
 */
#include "logic/filelist.h"
#include "logic/filelistmodel.h"
#include "platform/files.h"
#include "support/fetched.h"
#include "support/testfiles.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QTemporaryDir>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

class TestPaths final : public QObject
{
    Q_OBJECT

private slots:
    void folderAndName_data();
    void folderAndName();
    void collapse_data();
    void collapse();
    void trailingSeparator_data();
    void trailingSeparator();
    void existenceAndFolders();
    void attributes();
    void desktopEndsWithSeparator();
    void listContainsText();
};

void TestPaths::folderAndName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // In every row the folder keeps its trailing separator, so folder plus name gives the path
    // back.
    QTest::newRow("windows file") << u"C:\\Videos\\clip.avi"_s << u"\\"_s << u"C:\\Videos\\"_s << u"clip.avi"_s;
    QTest::newRow("posix file") << u"/home/v/clip.avi"_s << u"/"_s << u"/home/v/"_s << u"clip.avi"_s;
    // A root keeps its separator as the folder and leaves the name empty.
    QTest::newRow("drive root") << u"C:\\"_s << u"\\"_s << u"C:\\"_s << QString();
    QTest::newRow("posix root") << u"/"_s << u"/"_s << u"/"_s << QString();
    // A name with no separator has an empty folder, whichever separator is given.
    QTest::newRow("bare name") << u"clip.avi"_s << u"\\"_s << QString() << u"clip.avi"_s;
    QTest::newRow("bare name posix") << u"clip.avi"_s << u"/"_s << QString() << u"clip.avi"_s;
    QTest::newRow("trailing separator") << u"D:\\Videos\\"_s << u"\\"_s << u"D:\\Videos\\"_s << QString();
    // Only the last separator splits, so the folder of a network path keeps its leading pair and
    // the share.
    QTest::newRow("network path") << u"\\\\srv\\share\\a.avi"_s << u"\\"_s << u"\\\\srv\\share\\"_s << u"a.avi"_s;
    // Only the given separator splits; with '/' the backslash stays inside the folder part.
    QTest::newRow("other separator is a plain character") << u"C:\\x/y.avi"_s << u"/"_s << u"C:\\x/"_s << u"y.avi"_s;
    QTest::newRow("empty") << QString() << u"/"_s << QString() << QString();
}

void TestPaths::folderAndName()
{
    QFETCH(QString, path);
    QFETCH(QString, separator);
    // separator.at(0) passes the single separator character that the data row names.
    QCOMPARE(folderOfPath(path, separator.at(0)), FETCHED(QString, folder));
    QCOMPARE(nameOfPath(path, separator.at(0)), FETCHED(QString, name));
}

void TestPaths::collapse_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    // Windows: pairs collapse in one pass; a leading run becomes exactly two (network paths).
    QTest::newRow("win two become one") << u"C:\\a\\\\b.avi"_s << u"\\"_s << u"C:\\a\\b.avi"_s;
    // A run of three is one pair collapsed plus one left over, so two remain; four are two pairs,
    // so also two.
    QTest::newRow("win three become two") << u"C:\\a\\\\\\b.avi"_s << u"\\"_s << u"C:\\a\\\\b.avi"_s;
    QTest::newRow("win four become two") << u"C:\\a\\\\\\\\b.avi"_s << u"\\"_s << u"C:\\a\\\\b.avi"_s;
    QTest::newRow("win unchanged") << u"C:\\a\\b.avi"_s << u"\\"_s << u"C:\\a\\b.avi"_s;
    QTest::newRow("win network kept") << u"\\\\srv\\share\\\\a.avi"_s << u"\\"_s << u"\\\\srv\\share\\a.avi"_s;
    // A leading run of four is cut to exactly two rather than halved pair by pair.
    QTest::newRow("win four leading") << u"\\\\\\\\srv\\a.avi"_s << u"\\"_s << u"\\\\srv\\a.avi"_s;
    // Even a single leading backslash is widened to two, so it reads as a network path.
    QTest::newRow("win one leading gains one") << u"\\a.avi"_s << u"\\"_s << u"\\\\a.avi"_s;
    // A path made only of separators is itself a leading run, so it ends as exactly two.
    QTest::newRow("win only separators") << u"\\\\\\"_s << u"\\"_s << u"\\\\"_s;
    // After a drive letter the run is not leading, so the pair becomes one.
    QTest::newRow("win root and name") << u"D:\\\\a.avi"_s << u"\\"_s << u"D:\\a.avi"_s;
    // POSIX twins: no network paths, so a leading run is reduced like any other.
    QTest::newRow("posix two become one") << u"/a//b.avi"_s << u"/"_s << u"/a/b.avi"_s;
    QTest::newRow("posix three become two") << u"/a///b.avi"_s << u"/"_s << u"/a//b.avi"_s;
    QTest::newRow("posix four become two") << u"/a////b.avi"_s << u"/"_s << u"/a//b.avi"_s;
    QTest::newRow("posix unchanged") << u"/a/b.avi"_s << u"/"_s << u"/a/b.avi"_s;
    // Unlike on Windows, a leading pair on POSIX shrinks to one.
    QTest::newRow("posix leading pair") << u"//a.avi"_s << u"/"_s << u"/a.avi"_s;
    QTest::newRow("posix root") << u"/"_s << u"/"_s << u"/"_s;
    // With '/' as the separator the backslashes are ordinary characters and stay doubled.
    QTest::newRow("backslash is a plain character on posix") << u"a\\\\b"_s << u"/"_s << u"a\\\\b"_s;
    QTest::newRow("empty") << QString() << u"\\"_s << QString();
}

void TestPaths::collapse()
{
    QFETCH(QString, path);
    QFETCH(QString, separator);
    QCOMPARE(collapseDoubledSeparators(path, separator.at(0)), FETCHED(QString, expected));
}

void TestPaths::trailingSeparator_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    // Every trailing separator is removed, except that a path made only of separators keeps one as
    // its root.
    QTest::newRow("posix root") << u"/"_s << u"/"_s << u"/"_s;
    QTest::newRow("posix doubled root") << u"//"_s << u"/"_s << u"/"_s;
    QTest::newRow("posix folder") << u"/media/v"_s << u"/"_s << u"/media/v"_s;
    QTest::newRow("posix folder with one") << u"/media/v/"_s << u"/"_s << u"/media/v"_s;
    QTest::newRow("posix folder with two") << u"/media/v//"_s << u"/"_s << u"/media/v"_s;
    // A drive root keeps its backslash, just as the POSIX root keeps its slash.
    QTest::newRow("drive root") << u"D:\\"_s << u"\\"_s << u"D:\\"_s;
    QTest::newRow("windows folder") << u"C:\\Videos"_s << u"\\"_s << u"C:\\Videos"_s;
    QTest::newRow("windows folder with one") << u"C:\\Videos\\"_s << u"\\"_s << u"C:\\Videos"_s;
    // A network share without a trailing separator is left alone; with one, only that separator
    // goes.
    QTest::newRow("network share") << u"\\\\server\\share"_s << u"\\"_s << u"\\\\server\\share"_s;
    QTest::newRow("network share with one") << u"\\\\server\\share\\"_s << u"\\"_s << u"\\\\server\\share"_s;
    QTest::newRow("backslash is a letter here") << u"/a\\"_s << u"/"_s << u"/a\\"_s;
}

void TestPaths::trailingSeparator()
{
    QFETCH(QString, path);
    QFETCH(QString, separator);
    QCOMPARE(withoutTrailingSeparator(path, separator.at(0)), FETCHED(QString, expected));
}

void TestPaths::existenceAndFolders()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"clip.avi"_s);
    QVERIFY(testfiles::writeFile(file, "x"));

    // pathExists is true for an existing file and false for a missing path or an empty string.
    QVERIFY(pathExists(file));
    QVERIFY(!pathExists(dir.filePath(u"missing.avi"_s)));
    QVERIFY(!pathExists(QString()));

    QVERIFY(isFolder(dir.path()));
    // isFolder accepts a trailing separator but rejects a plain file, a missing path and an empty
    // string.
    QVERIFY(isFolder(dir.path() + u'/'));
    QVERIFY(!isFolder(file));
    QVERIFY(!isFolder(dir.filePath(u"missing"_s)));
    QVERIFY(!isFolder(QString()));
}

void TestPaths::attributes()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(u"a.avi"_s);
    const QString hidden = dir.filePath(u".hidden.avi"_s);
    QVERIFY(testfiles::writeFile(plain, "x"));
    QVERIFY(testfiles::writeFile(hidden, "x"));
    // The symbolic link points at the plain file; it must report the alias flag as well as
    // archive.
    QVERIFY(QFile::link(plain, dir.filePath(u"link.avi"_s)));

    // An ordinary file reports the archive flag alone.
    QCOMPARE(fileAttributes(plain), int(AttrArchive));
    QCOMPARE(fileAttributes(hidden), 34); // hidden + archive, as on Windows
    // A folder reports the directory flag alone, without archive.
    QCOMPARE(fileAttributes(dir.path()), int(AttrDirectory));
    QCOMPARE(fileAttributes(dir.filePath(u"link.avi"_s)), int(AttrAlias | AttrArchive));
    // A missing path gives -1 rather than an empty set of flags.
    QCOMPARE(fileAttributes(dir.filePath(u"missing"_s)), -1);
}

void TestPaths::desktopEndsWithSeparator()
{
    const QString desktop = desktopPath();
    // The desktop path is more than the separator alone and ends with exactly one separator, so a
    // name can be appended directly.
    QVERIFY(desktop.size() > 1);
    QVERIFY(desktop.endsWith(nativeSeparator()));
    QVERIFY(!desktop.endsWith(QString(2, nativeSeparator())));
}

void TestPaths::listContainsText()
{
    FileListModel list;
    // An empty list contains nothing.
    QVERIFY(!brevanta::window::listContainsText(list, u"a"_s));
    list.addRow(u"C:\\Videos\\Clip.avi"_s);
    list.addRow(u"C:\\Videos\\other.avi"_s);
    QVERIFY(brevanta::window::listContainsText(list, u"C:\\Videos\\other.avi"_s));
    // The match is on whole rows and respects letter case, so neither a different case nor a mere
    // folder prefix is found.
    QVERIFY(!brevanta::window::listContainsText(list, u"C:\\Videos\\clip.avi"_s)); // letter case counts
    QVERIFY(!brevanta::window::listContainsText(list, u"C:\\Videos"_s));
}

QTEST_MAIN(TestPaths)
#include "tst_paths.moc"
