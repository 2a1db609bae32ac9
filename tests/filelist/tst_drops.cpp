// What a drop on the file list adds, decided on real temporary trees.

#include "filelist/drops.h"
#include "filelist/folderscan.h"
#include "util/errorreport.h"

#include "support/fetched.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Counts calls to reportError and ignores their arguments. rowsOfADrop uses it to require that no
// layout, including the skipped items, reports an error.
class CountingReporter final : public ErrorReporter
{
public:
    int count = 0;
    void reportError(const QString &, const QString &, int) override { ++count; }
};

} // namespace

class TestDrops final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pathsOfADrag_data();
    void pathsOfADrag();
    void rowsOfADrop_data();
    void rowsOfADrop();
    void itemLooksAtTheDiskWhenItsTurnComes();

private:
    // Joins with '/' onto m_dir. m_dir lives as long as the test object, so the tree built once in
    // initTestCase serves every test function.
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }
    // The rows a folder's own files give, in the listing's order.
    QStringList filesOf(const QString &relative) const;

    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestDrops::initTestCase()
{
    // one/ a.avi b.mp4 ~skip.avi .hidden.avi (34) sub/c.avi
    // two/ d.txt
    // empty/
    // loose files, a pipe, a dangling link, a link to folder two
    QVERIFY(QDir().mkpath(path(u"one/sub"_s)));
    QVERIFY(QDir().mkpath(path(u"two"_s)));
    QVERIFY(QDir().mkpath(path(u"empty"_s)));
    QVERIFY(QDir().mkpath(path(u"odd 'name' $HOME ñ"_s)));
    for (const QString &file : {u"one/a.avi"_s, u"one/b.mp4"_s, u"one/~skip.avi"_s, u"one/.hidden.avi"_s,
                                u"one/sub/c.avi"_s, u"two/d.txt"_s, u"clip.avi"_s, u"notes.txt"_s,
                                u"~lead.avi"_s, u".loose hidden.avi"_s, u"odd 'name' $HOME ñ/x\"y.avi"_s})
        QVERIFY(testfiles::writeFile(path(file), "x"));
    // A named pipe with a video's name, which rowsOfADrop expects the drop to skip.
    QCOMPARE(::mkfifo(QFile::encodeName(path(u"pipe.avi"_s)).constData(), 0600), 0);
    // Links to "gone", which is never created, so dangling.avi points at nothing.
    QVERIFY(QFile::link(path(u"gone"_s), path(u"dangling.avi"_s)));
    // A symbolic link to folder two; rowsOfADrop expects it to be walked like the folder itself.
    QVERIFY(QFile::link(path(u"two"_s), path(u"link to two"_s)));
}

QStringList TestDrops::filesOf(const QString &relative) const
{
    // Follows the order of the ListFiles listing, so the expected rows need no fixed order. Names
    // starting with '~' or '.' are dropped, so for one/ this yields a.avi and b.mp4 but not
    // ~skip.avi or .hidden.avi.
    QStringList rows;
    for (const QString &name : ListFiles(path(relative), u"*.*"_s)) {
        if (!name.startsWith(u'~') && !name.startsWith(u'.'))
            rows.append(path(relative) + u'/' + name);
    }
    return rows;
}

void TestDrops::pathsOfADrag_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QStringList>("paths");
    const QUrl file = QUrl::fromLocalFile(u"/videos/clip one.avi"_s);
    const QUrl odd = QUrl::fromLocalFile(u"/videos/ñ \"q\" $x#1%20.avi"_s);
    const QUrl web = QUrl(u"https://www.brevanta.example/clip.avi"_s);
    QTest::newRow("nothing") << QList<QUrl>() << QStringList();
    // A URL that is not a local file gives no path, so dropOffersFiles must be false for it.
    QTest::newRow("a web link") << QList<QUrl>{web} << QStringList();
    QTest::newRow("files in order") << QList<QUrl>{odd, file}
                                    << QStringList{u"/videos/ñ \"q\" $x#1%20.avi"_s, u"/videos/clip one.avi"_s};
    QTest::newRow("web links left out") << QList<QUrl>{web, file, web} << QStringList{u"/videos/clip one.avi"_s};
    // A folder URL keeps its trailing slash in the path it gives.
    QTest::newRow("folder with its separator") << QList<QUrl>{QUrl(u"file:///videos/"_s)} << QStringList{u"/videos/"_s};
}

void TestDrops::pathsOfADrag()
{
    QFETCH(QList<QUrl>, urls);
    QCOMPARE(droppedPaths(urls), FETCHED(QStringList, paths));
    // For every row, dropOffersFiles must agree with whether droppedPaths found anything.
    QCOMPARE(dropOffersFiles(urls), !FETCHED(QStringList, paths).isEmpty());
}

void TestDrops::rowsOfADrop_data()
{
    QTest::addColumn<QStringList>("dropped"); // relative to the test folder
    QTest::addColumn<QStringList>("rows");    // relative; "<one>" stands for one/'s own files
    QTest::newRow("two files in the dropped order") << QStringList{u"notes.txt"_s, u"clip.avi"_s}
                                                    << QStringList{u"notes.txt"_s, u"clip.avi"_s};
    QTest::newRow("a folder: its files, then its sub-folders'") << QStringList{u"one"_s}
                                                                << QStringList{u"<one>"_s, u"one/sub/c.avi"_s};
    QTest::newRow("two folders: each tree once, in order") << QStringList{u"two"_s, u"one"_s}
                                                           << QStringList{u"two/d.txt"_s, u"<one>"_s, u"one/sub/c.avi"_s};
    QTest::newRow("file, folder, file keep their places")
        << QStringList{u"clip.avi"_s, u"two"_s, u"notes.txt"_s}
        << QStringList{u"clip.avi"_s, u"two/d.txt"_s, u"notes.txt"_s};
    QTest::newRow("dropped ~ and hidden files are added as they are")
        << QStringList{u"~lead.avi"_s, u".loose hidden.avi"_s} << QStringList{u"~lead.avi"_s, u".loose hidden.avi"_s};
    // The drop does not merge duplicates: each dropped item gives its own rows.
    QTest::newRow("the same file twice gives two rows") << QStringList{u"clip.avi"_s, u"clip.avi"_s}
                                                        << QStringList{u"clip.avi"_s, u"clip.avi"_s};
    QTest::newRow("folder given with its separator") << QStringList{u"two/"_s} << QStringList{u"two/d.txt"_s};
    QTest::newRow("a link to a folder is a folder") << QStringList{u"link to two"_s}
                                                    << QStringList{u"link to two/d.txt"_s};
    QTest::newRow("an empty folder adds nothing") << QStringList{u"empty"_s} << QStringList();
    QTest::newRow("vanished, dangling and pipe are skipped")
        << QStringList{u"gone.avi"_s, u"clip.avi"_s, u"dangling.avi"_s, u"pipe.avi"_s, u"notes.txt"_s}
        << QStringList{u"clip.avi"_s, u"notes.txt"_s};
    QTest::newRow("hostile names") << QStringList{u"odd 'name' $HOME ñ"_s}
                                   << QStringList{u"odd 'name' $HOME ñ/x\"y.avi"_s};
}

void TestDrops::rowsOfADrop()
{
    QStringList dropped;
    // The data holds names relative to the test folder; they become absolute before the drop.
    for (const QString &item : FETCHED(QStringList, dropped))
        dropped.append(path(item));
    QStringList expected;
    for (const QString &row : FETCHED(QStringList, rows)) {
        // The "<one>" placeholder expands to filesOf, so the expected rows follow the listing
        // order of one/.
        if (row == u"<one>"_s)
            expected += filesOf(u"one"_s);
        else
            expected.append(path(row));
    }
    CountingReporter reporter;
    QStringList rows;
    // Each row AddDroppedItems produces reaches the callback in turn and is collected in order.
    AddDroppedItems(dropped, reporter, [&](const QString &row) { rows.append(row); });
    QCOMPARE(rows, expected);
    // Vanished, dangling and pipe items are skipped without any report.
    QCOMPARE(reporter.count, 0);
}

void TestDrops::itemLooksAtTheDiskWhenItsTurnComes()
{
    // A later item that vanishes while an earlier folder is scanned is skipped, not added.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"tree/a"_s)));
    QVERIFY(testfiles::writeFile(dir.filePath(u"tree/a/x.avi"_s), "x"));
    const QString later = dir.filePath(u"later.avi"_s);
    QVERIFY(testfiles::writeFile(later, "x"));
    // The source's pendingEvents hook runs while the tree folder is scanned. Here it deletes
    // later.avi, so the file is gone by the time its own turn comes.
    FolderScanSource source;
    source.pendingEvents = [&] { QFile::remove(later); };
    CountingReporter reporter;
    QStringList rows;
    AddDroppedItems({dir.filePath(u"tree"_s), later}, reporter, [&](const QString &row) { rows.append(row); }, source);
    // Only the tree's file is added, even though later.avi existed when the drop began.
    QCOMPARE(rows, QStringList{dir.filePath(u"tree/a/x.avi"_s)});
}

QTEST_GUILESS_MAIN(TestDrops)
#include "tst_drops.moc"
