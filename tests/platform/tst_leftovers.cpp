/*
 * Tests for removeLeftovers, which deletes files in a folder whose names pass a predicate and
 * returns how many it removed, and for LiveFileMark, which keeps a file from being swept while the
 * mark is held. Each test gets its own empty temporary folder from init through m_dir. The
 * data-driven test covers four files: a gone run's, a marked one, an empty unmarked one and a name
 * the predicate rejects. The other tests check that a marked file can still be appended to and
 * renamed over an older output, and that the mark stops protecting once it is destroyed.
 */
#include "platform/files.h"
#include "platform/leftovers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace brevanta;

using namespace Qt::StringLiterals;

namespace {

// The predicate given to removeLeftovers: "a.unfinished-Ab12Cd.wmv" matches, "a.wmv" does not.
bool isUnfinished(const QString &name)
{
    return name.contains(u".unfinished-"_s);
}

// True only when the file opens and every byte is written. The default mode truncates; Append adds
// to a file that a mark already holds.
bool write(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

} // namespace

// The unfinished files of runs that are gone are swept; a live run's never are, on either
// system, and its mark stands in the way of neither its encoder nor its rename.
class TestLeftovers final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // emplace destroys the previous test's folder, so each test starts in a new, empty one.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    // marked says whether a LiveFileMark is held during the sweep, and removed says what the sweep
    // must do. The empty file is kept even without a mark.
    void sweepsOnlyWhatNoLiveRunHolds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("removed");
        const QByteArray partial = "the first part of an encode";
        QTest::newRow("a gone run's") << u"a.unfinished-Ab12Cd.wmv"_s << partial << false << true;
        QTest::newRow("a live run's") << u"a.unfinished-Ab12Cd.wmv"_s << partial << true << false;
        QTest::newRow("empty: a live run's before it is marked")
            << u"a.unfinished-Ab12Cd.wmv"_s << QByteArray() << false << false;
        QTest::newRow("another name") << u"a.wmv"_s << partial << false << false;
    }

    void sweepsOnlyWhatNoLiveRunHolds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = m_dir->filePath(name);
        QVERIFY(write(path, content));
        // The mark lives until the end of the function, so it covers the sweep below.
        std::optional<LiveFileMark> mark;
        QFETCH(bool, marked);
        if (marked)
            mark.emplace(path);
        QFETCH(bool, removed);
        // The folder holds only this one file, so the count is 1 or 0.
        QCOMPARE(removeLeftovers(m_dir->path(), isUnfinished), removed ? 1 : 0);
        QCOMPARE(QFile::exists(path), !removed);
    }

    void aMarkedFileIsWrittenAndRenamed()
    {
        const QString unfinished = m_dir->filePath(u"clip.unfinished-Xy34Zw.wmv"_s);
        const QString final = m_dir->filePath(u"clip.wmv"_s);
        QVERIFY(write(unfinished, {}));
        QVERIFY(write(final, "an older output, to be replaced"));
        // Held through a pointer so that it can be dropped at a chosen point, after the rename.
        auto mark = std::make_unique<LiveFileMark>(unfinished);
        // Written by another open, as the encoder writes it, and swept meanwhile: it stays.
        QVERIFY(write(unfinished, "the whole encode", QIODevice::WriteOnly | QIODevice::Append));
        QCOMPARE(removeLeftovers(m_dir->path(), isUnfinished), 0);
        QString why;
        // The rename runs while the mark is still held, so the mark must not block it.
        QVERIFY2(replaceFile(unfinished, final, &why), qPrintable(why));
        mark.reset();
        QFile placed(final);
        QVERIFY(placed.open(QIODevice::ReadOnly));
        QCOMPARE(placed.readAll(), QByteArray("the whole encode"));
        QVERIFY(!QFile::exists(unfinished));
    }

    void theMarkEndsWithItsHolder()
    {
        const QString path = m_dir->filePath(u"clip.unfinished-Xy34Zw.wmv"_s);
        QVERIFY(write(path, "left by a run that ended"));
        {
            // The mark is destroyed at the end of this block, before the sweep runs.
            LiveFileMark mark(path);
        }
        QCOMPARE(removeLeftovers(m_dir->path(), isUnfinished), 1);
        QVERIFY(!QFile::exists(path));
    }

private:
    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
