// What a drop on the file list adds, decided on real temporary trees.

#include "logic/drops.h"
#include "logic/errorreport.h"
#include "logic/folderscan.h"
#include "platform/files.h"
#include "support/fetched.h"
#include "support/testfiles.h"
#include "util/systemname.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// Counts the errors reported to it and ignores their text, so a test can require that a drop
// reported nothing at all.
class CountingReporter final : public ErrorReporter
{
public:
    // Starts at zero and goes up by one for each reportError call.
    int count = 0;
    void reportError(const QString &, const QString &, int) override { ++count; }
};

} // namespace

// Lets QList<DroppedItem> serve as a QTest data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(DroppedItem)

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
    void noItemIsLookedAtOnceTheProgramEnds();

private:
    // Joins a relative name to the temporary root with '/', so an empty name gives the root
    // followed by a separator.
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }
    // The rows a folder's own files give, in the listing's order.
    QStringList filesOf(const QString &relative) const;

    // Created with the test object and filled once by initTestCase; every data row of rowsOfADrop
    // and filesOf reads this tree.
    QTemporaryDir m_dir;
};

// A failed QVERIFY or QCOMPARE here stops the whole run, so no test runs against a half-built
// tree.
void TestDrops::initTestCase()
{
    // one/ a.avi b.mp4 ~skip.avi .hidden.avi (34) sub/c.avi
    // two/ d.txt
    // empty/
    // loose files, a pipe, a dangling link, a file nobody may read, a link to folder two
    QVERIFY(QDir().mkpath(path(u"one/sub"_s)));
    QVERIFY(QDir().mkpath(path(u"two"_s)));
    QVERIFY(QDir().mkpath(path(u"empty"_s)));
    // A folder whose name has quotes, a dollar sign and a non-ASCII letter, to show that names
    // pass through untouched.
    QVERIFY(QDir().mkpath(path(u"odd 'name' $HOME ñ"_s)));
    for (const QString &file :
         {u"one/a.avi"_s, u"one/b.mp4"_s, u"one/~skip.avi"_s, u"one/.hidden.avi"_s, u"one/sub/c.avi"_s, u"two/d.txt"_s,
          u"clip.avi"_s, u"notes.txt"_s, u"~lead.avi"_s, u".loose hidden.avi"_s, u"odd 'name' $HOME ñ/x\"y.avi"_s})
        QVERIFY(testfiles::writeFile(path(file), "x"));
    // mkfifo returns 0 on success; pipe.avi becomes a named pipe, not a regular file.
    QCOMPARE(::mkfifo(QFile::encodeName(path(u"pipe.avi"_s)).constData(), 0600), 0);
    // QFile::link(target, link): dangling.avi points at "gone", which is never created.
    QVERIFY(QFile::link(path(u"gone"_s), path(u"dangling.avi"_s)));
    QVERIFY(testfiles::writeFile(path(u"locked.avi"_s), "x"));
    // Mode 0 clears every permission bit on locked.avi.
    QCOMPARE(::chmod(QFile::encodeName(path(u"locked.avi"_s)).constData(), 0), 0);
    // A symbolic link that points at folder two, for the case where a link to a folder is dropped.
    QVERIFY(QFile::link(path(u"two"_s), path(u"link to two"_s)));
}

QStringList TestDrops::filesOf(const QString &relative) const
{
    QStringList rows;
    for (const QString &name : listFiles(path(relative), u"*.*"_s)) {
        if (!name.startsWith(u'~') && !name.startsWith(u'.'))
            rows.append(path(relative) + u'/' + name);
    }
    return rows;
}

void TestDrops::pathsOfADrag_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QList<DroppedItem>>("items");
    const QUrl file = QUrl::fromLocalFile(u"/videos/clip one.avi"_s);
    const QUrl odd = QUrl::fromLocalFile(u"/videos/ñ \"q\" $x#1%20.avi"_s);
    // Not a local file, so it should give no item.
    const QUrl web = QUrl(u"https://www.brevanta.example/clip.avi"_s);
    // A file manager writes a name's bytes percent-encoded; these are not UTF-8.
    const QUrl latin1 = QUrl::fromEncoded("file:///videos/caf%E9.avi");
    // The byte that is not UTF-8 sits in a folder part of the path, not in the file name.
    const QUrl badFolder = QUrl::fromEncoded("file:///vid%FFeos/clip.avi");
    const DroppedItem clip{u"/videos/clip one.avi"_s, {}};
    QTest::newRow("nothing") << QList<QUrl>() << QList<DroppedItem>();
    QTest::newRow("a web link") << QList<QUrl>{web} << QList<DroppedItem>();
    QTest::newRow("files in order") << QList<QUrl>{odd, file}
                                    << QList<DroppedItem>{{u"/videos/ñ \"q\" $x#1%20.avi"_s, {}}, clip};
    QTest::newRow("web links left out") << QList<QUrl>{web, file, web} << QList<DroppedItem>{clip};
    // The path keeps its trailing '/', giving "/videos/" as it was dropped.
    QTest::newRow("folder with its separator")
        << QList<QUrl>{QUrl(u"file:///videos/"_s)} << QList<DroppedItem>{{u"/videos/"_s, {}}};
    // The expected refusal comes from SystemName::fromBytes on the same bytes, so the comparison
    // follows that type's own reason text; the next file still follows in its place.
    QTest::newRow("a name not UTF-8 carries the reason")
        << QList<QUrl>{latin1, file}
        << QList<DroppedItem>{{latin1.toLocalFile(), SystemName::fromBytes("/videos/caf\xE9.avi").refusal()}, clip};
    QTest::newRow("a folder's name not UTF-8")
        << QList<QUrl>{badFolder}
        << QList<DroppedItem>{{badFolder.toLocalFile(), SystemName::fromBytes("/vid\xFF"
                                                                              "eos/clip.avi")
                                                            .refusal()}};
}

void TestDrops::pathsOfADrag()
{
    QFETCH(QList<QUrl>, urls);
    // Each URL gives at most one item, in the order it was dropped.
    const QList<DroppedItem> items = droppedItems(urls);
    QCOMPARE(items, FETCHED(QList<DroppedItem>, items));
    for (const DroppedItem &item : items) {
        // A set refusal must name the bad byte in hex, as 0xE9 or 0xFF in these rows.
        if (item.refusal)
            QVERIFY(item.refusal.reason().contains(u"0xE9"_s) || item.refusal.reason().contains(u"0xFF"_s));
    }
    // dropOffersFiles must agree with droppedItems: for example, a single web link gives no items,
    // so it must return false.
    QCOMPARE(dropOffersFiles(urls), !items.isEmpty());
}

void TestDrops::rowsOfADrop_data()
{
    QTest::addColumn<QStringList>("dropped"); // relative to the test folder
    QTest::addColumn<QStringList>("rows");    // relative; "<one>" stands for one/'s own files
    QTest::newRow("two files in the dropped order")
        << QStringList{u"notes.txt"_s, u"clip.avi"_s} << QStringList{u"notes.txt"_s, u"clip.avi"_s};
    QTest::newRow("a folder: its files, then its sub-folders'")
        << QStringList{u"one"_s} << QStringList{u"<one>"_s, u"one/sub/c.avi"_s};
    QTest::newRow("two folders: each tree once, in order")
        << QStringList{u"two"_s, u"one"_s} << QStringList{u"two/d.txt"_s, u"<one>"_s, u"one/sub/c.avi"_s};
    QTest::newRow("file, folder, file keep their places") << QStringList{u"clip.avi"_s, u"two"_s, u"notes.txt"_s}
                                                          << QStringList{u"clip.avi"_s, u"two/d.txt"_s, u"notes.txt"_s};
    QTest::newRow("dropped ~ and hidden files are added as they are")
        << QStringList{u"~lead.avi"_s, u".loose hidden.avi"_s} << QStringList{u"~lead.avi"_s, u".loose hidden.avi"_s};
    QTest::newRow("the same file twice gives two rows")
        << QStringList{u"clip.avi"_s, u"clip.avi"_s} << QStringList{u"clip.avi"_s, u"clip.avi"_s};
    QTest::newRow("folder given with its separator") << QStringList{u"two/"_s} << QStringList{u"two/d.txt"_s};
    QTest::newRow("a link to a folder is a folder")
        << QStringList{u"link to two"_s} << QStringList{u"link to two/d.txt"_s};
    QTest::newRow("an empty folder adds nothing") << QStringList{u"empty"_s} << QStringList();
    // The run refuses what it cannot convert and says why; the drop takes every item.
    QTest::newRow("vanished, dangling, pipe and unreadable are listed as dropped")
        << QStringList{u"gone.avi"_s, u"clip.avi"_s, u"dangling.avi"_s, u"pipe.avi"_s, u"locked.avi"_s}
        << QStringList{u"gone.avi"_s, u"clip.avi"_s, u"dangling.avi"_s, u"pipe.avi"_s, u"locked.avi"_s};
    QTest::newRow("hostile names") << QStringList{u"odd 'name' $HOME ñ"_s}
                                   << QStringList{u"odd 'name' $HOME ñ/x\"y.avi"_s};
}

void TestDrops::rowsOfADrop()
{
    QStringList dropped;
    // Turns each relative name into a full path under the temporary root before the drop.
    for (const QString &item : FETCHED(QStringList, dropped))
        dropped.append(path(item));
    QStringList expected;
    for (const QString &row : FETCHED(QStringList, rows)) {
        // The "<one>" marker is replaced by filesOf("one"), so a folder's own files come before
        // the files of its sub-folder, in listing order.
        if (row == u"<one>"_s)
            expected += filesOf(u"one"_s);
        else
            expected.append(path(row));
    }
    // Must stay at zero even for the vanished, dangling, pipe and locked items, because the drop
    // adds them as rows and reports nothing.
    CountingReporter reporter;
    QStringList rows;
    // The callback collects each row in the order addDroppedItems hands it over.
    addDroppedItems(dropped, reporter, [&](const QString &row) { rows.append(row); });
    QCOMPARE(rows, expected);
    QCOMPARE(reporter.count, 0);
}

void TestDrops::itemLooksAtTheDiskWhenItsTurnComes()
{
    // A later item that becomes a folder while an earlier folder is scanned is taken as a folder.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"tree/a"_s)));
    QVERIFY(testfiles::writeFile(dir.filePath(u"tree/a/x.avi"_s), "x"));
    const QString later = dir.filePath(u"later"_s);
    QVERIFY(testfiles::writeFile(later, "x"));
    // The hook set below runs while a folder is walked, which lets the disk change between two
    // dropped items.
    FolderScanSource source;
    source.pendingEvents = [&] {
        // QFile::remove succeeds only the first time, so the file becomes a folder holding y.avi
        // just once, however often the hook runs.
        if (QFile::remove(later)) {
            QDir().mkpath(later);
            testfiles::writeFile(later + u"/y.avi"_s, "x");
        }
    };
    CountingReporter reporter;
    QStringList rows;
    addDroppedItems(
        {dir.filePath(u"tree"_s), later}, reporter, [&](const QString &row) { rows.append(row); }, source);
    // "later" gives later/y.avi, which shows it was looked at only after tree's walk, not when the
    // drop began.
    QCOMPARE(rows, QStringList({dir.filePath(u"tree/a/x.avi"_s), later + u"/y.avi"_s}));
}

void TestDrops::noItemIsLookedAtOnceTheProgramEnds()
{
    // The window closes while the first folder's walk lets events run.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"tree/a"_s)));
    QVERIFY(testfiles::writeFile(dir.filePath(u"tree/a/x.avi"_s), "x"));
    bool ending = false;
    QStringList looked;
    FolderScanSource source;
    // The first time events run, the program is marked as ending.
    source.pendingEvents = [&] { ending = true; };
    source.ending = [&] { return ending; };
    // Wraps fileAttributes so each path that is looked at is recorded in order.
    source.attributes = [&](const QString &path) {
        looked.append(path);
        return fileAttributes(path);
    };
    CountingReporter reporter;
    QStringList rows;
    addDroppedItems(
        {dir.filePath(u"tree"_s), path(u"clip.avi"_s), path(u"two"_s)}, reporter,
        [&](const QString &row) { rows.append(row); }, source);
    // No row is added, not even tree/a/x.avi, and clip.avi and two are never looked at, although
    // both exist in the shared tree.
    QCOMPARE(rows, QStringList());
    // The dropped folder and its walk's first step, nothing after.
    QCOMPARE(looked, QStringList({dir.filePath(u"tree"_s), dir.filePath(u"tree/"_s)}));
}

// Builds main around a QCoreApplication, so no GUI is needed to run these tests.
QTEST_GUILESS_MAIN(TestDrops)
#include "tst_drops.moc"
