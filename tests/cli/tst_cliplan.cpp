/*
 * Checks planFiles, which takes the sources, the output folder and the skip-existing choice, and
 * returns one PlannedFile per source, in order. Each PlannedFile holds its output name and either
 * no verdict, meaning encode, or a refused or skipped verdict with a reason. initTestCase builds
 * the cases these rules meet: same names in two folders, links to a file and to a folder, a named
 * pipe, a folder sitting at an output name, a name near the byte limit, and names that differ only
 * in case or Unicode form. outputPaths checks how output names are formed. verdicts checks each
 * verdict word through fileStatusName and looks for the expected words in the reason. Each call
 * gets a fresh RunGuards.
 */
#include "cli/cliplan.h"
#include "conversion/outputguards.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace brevanta;
using namespace brevanta::cli;

using namespace Qt::StringLiterals;

namespace {

// "{dir}" in a text stands for the test's folder.
QString placed(QString text, const QTemporaryDir &dir)
{
    return text.replace(u"{dir}"_s, dir.path());
}

// The sources as the folder walk gives them, none refused yet.
QList<CliSource> placed(const QStringList &texts, const QTemporaryDir &dir)
{
    QList<CliSource> sources;
    for (const QString &text : texts)
        sources.append({placed(text, dir), {}});
    return sources;
}

} // namespace

class TestCliPlan final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outputPaths_data();
    void outputPaths();
    void verdicts_data();
    void verdicts();

private:
    QTemporaryDir m_dir;
};

void TestCliPlan::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(u"one"_s)));
    QVERIFY(QDir().mkpath(m_dir.filePath(u"two"_s)));
    QVERIFY(QDir().mkpath(m_dir.filePath(u"out"_s)));
    // Each entry is a small regular file. one/b.avi and one/b.AVI differ only in case. The two
    // Café files spell é as one character and as e plus a combining accent. The x name is 252
    // bytes plus ".ts", so the source has 255 bytes while its ".wmv" output has 256.
    for (const QString &name : {u"one/a.avi"_s, u"two/a.avi"_s, u"one/b.avi"_s, u"one/b.AVI"_s, u"one/movie.wmv"_s,
                                u"one/noext"_s, u"one/done.avi"_s, u"one/done.wmv"_s, u"out/c.wmv"_s, u"one/c.avi"_s,
                                u"one/d.avi"_s, u"one/"_s + QString(252, u'x') + u".ts"_s, u"one/Clip.avi"_s,
                                u"two/clip.avi"_s, u"one/Caf\u00E9.avi"_s, u"two/Cafe\u0301.avi"_s})
        QVERIFY(testfiles::writeFile(m_dir.filePath(name), "video"));
    // A folder placed exactly where one/d.avi's output would go in out.
    QVERIFY(QDir().mkpath(m_dir.filePath(u"out/d.wmv"_s)));
    // link.avi and a.avi are one file, and alias is a second spelling of the folder one.
    QVERIFY(QFile::link(m_dir.filePath(u"one/a.avi"_s), m_dir.filePath(u"one/link.avi"_s)));
    QVERIFY(QFile::link(m_dir.filePath(u"one"_s), m_dir.filePath(u"alias"_s)));
    // The file noext reached again through a name that has an extension.
    QVERIFY(QFile::link(m_dir.filePath(u"one/noext"_s), m_dir.filePath(u"one/named.avi"_s)));
    // two/b.avi is another path to one/b.avi.
    QVERIFY(QFile::link(m_dir.filePath(u"one/b.avi"_s), m_dir.filePath(u"two/b.avi"_s)));
    // A named pipe with an .avi name, which the plan must refuse as not a regular file.
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(u"one/pipe.avi"_s)).constData(), 0600), 0);
}

void TestCliPlan::outputPaths_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QString>("output"); // empty: no output name

    // Only the last extension is replaced with .wmv, whatever its case. The source's folder is
    // kept as written unless an output folder is given.
    QTest::newRow("bare name stays bare") << u"a.avi"_s << QString() << u"a.wmv"_s;
    QTest::newRow("relative folder") << u"./a.avi"_s << QString() << u"./a.wmv"_s;
    QTest::newRow("last extension replaced") << u"dir/a.b.avi"_s << QString() << u"dir/a.b.wmv"_s;
    QTest::newRow("absolute") << u"/v/a.AVI"_s << QString() << u"/v/a.wmv"_s;
    QTest::newRow("in the root") << u"/a.avi"_s << QString() << u"/a.wmv"_s;
    QTest::newRow("output folder") << u"dir/a.avi"_s << u"out"_s << u"out/a.wmv"_s;
    // Trailing separators on the output folder collapse into one.
    QTest::newRow("output folder with separators") << u"dir/a.avi"_s << u"out//"_s << u"out/a.wmv"_s;
    QTest::newRow("output folder is the root") << u"dir/a.avi"_s << u"/"_s << u"/a.wmv"_s;
    // A source with no extension gets no output name at all.
    QTest::newRow("no extension") << u"dir/movie"_s << QString() << QString();
    QTest::newRow("quotes and dollars") << u"d'i\"r/$x.avi"_s << QString() << u"d'i\"r/$x.wmv"_s;
}

void TestCliPlan::outputPaths()
{
    QFETCH(QString, source);
    QFETCH(QString, outputDir);
    QFETCH(QString, output);
    RunGuards guards;
    // A fresh RunGuards for each row, so no earlier row's outputs count against this one.
    QCOMPARE(planFiles({{source, {}}}, outputDir, false, guards).constFirst().output, output);
}

void TestCliPlan::verdicts_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<bool>("skipExisting");
    // Per source: "" to encode, else "refused:words" or "skipped:words" the reason must hold.
    QTest::addColumn<QStringList>("verdicts");

    QTest::newRow("distinct outputs all run")
        << QStringList{u"{dir}/one/a.avi"_s, u"{dir}/one/b.avi"_s} << QString() << false << QStringList{{}, {}};
    // The later source with the same output is refused, and its reason names the earlier input.
    QTest::newRow("same output name in one folder: the later refused, naming the earlier")
        << QStringList{u"{dir}/one/b.avi"_s, u"{dir}/one/b.AVI"_s} << QString() << false
        << QStringList{{}, u"refused:earlier input {dir}/one/b.avi"_s};
    QTest::newRow("same name from two folders into one output folder")
        << QStringList{u"{dir}/one/a.avi"_s, u"{dir}/two/a.avi"_s} << u"{dir}/out"_s << false
        << QStringList{{}, u"refused:earlier input {dir}/one/a.avi"_s};
    // Output folders are compared after links are resolved, so alias/b.AVI writes into one, beside
    // one/b.avi's output.
    QTest::newRow("same output folder spelled through a link")
        << QStringList{u"{dir}/one/b.avi"_s, u"{dir}/alias/b.AVI"_s} << QString() << false
        << QStringList{{}, u"refused:earlier input {dir}/one/b.avi"_s};
    // A second path to a file already in the plan is skipped, not refused.
    QTest::newRow("the same file twice is converted once")
        << QStringList{u"{dir}/one/a.avi"_s, u"{dir}/one/link.avi"_s} << QString() << false
        << QStringList{{}, u"skipped:same file as the earlier input {dir}/one/a.avi"_s};
    // Only a file that is taken counts as the earlier one: refused under one name, converted under
    // the other.
    QTest::newRow("the same file twice, the first refused for its name")
        << QStringList{u"{dir}/one/noext"_s, u"{dir}/one/named.avi"_s} << QString() << false
        << QStringList{u"refused:no extension"_s, {}};
    // one/b.avi is refused because of one/b.AVI's output. two/b.avi is the same file as the
    // refused one, but it is still converted, with its own output in two.
    QTest::newRow("the same file twice, the first refused for its output")
        << QStringList{u"{dir}/one/b.AVI"_s, u"{dir}/one/b.avi"_s, u"{dir}/two/b.avi"_s} << QString() << false
        << QStringList{{}, u"refused:earlier input {dir}/one/b.AVI"_s, {}};
    // A skipped source counts as taken, so the second c.avi is skipped as a duplicate.
    QTest::newRow("the same file twice, the first skipped for its output")
        << QStringList{u"{dir}/one/c.avi"_s, u"{dir}/one/c.avi"_s} << u"{dir}/out"_s << true
        << QStringList{u"skipped:already there"_s, u"skipped:same file as the earlier input {dir}/one/c.avi"_s};
    QTest::newRow("output would be the source itself")
        << QStringList{u"{dir}/one/movie.wmv"_s} << QString() << false << QStringList{u"refused:not written over"_s};
    // done.avi is refused because its output, done.wmv, is another source; done.wmv is refused
    // because its output would be itself.
    QTest::newRow("output would be another source")
        << QStringList{u"{dir}/one/done.avi"_s, u"{dir}/one/done.wmv"_s} << QString() << false
        << QStringList{u"refused:is one of the files to convert"_s, u"refused:not written over"_s};
    QTest::newRow("pipe refused before any encode")
        << QStringList{u"{dir}/one/pipe.avi"_s, u"{dir}/one/a.avi"_s} << QString() << false
        << QStringList{u"refused:not a regular file"_s, {}};
    QTest::newRow("missing input refused, others run")
        << QStringList{u"{dir}/one/nosuch.avi"_s, u"{dir}/one/a.avi"_s} << QString() << false
        << QStringList{u"refused:does not exist"_s, {}};
    QTest::newRow("no extension") << QStringList{u"{dir}/one/noext"_s} << QString() << false
                                  << QStringList{u"refused:no extension"_s};
    QTest::newRow("skip existing output") << QStringList{u"{dir}/one/c.avi"_s, u"{dir}/one/a.avi"_s} << u"{dir}/out"_s
                                          << true << QStringList{u"skipped:already there"_s, {}};
    QTest::newRow("folder at the output name")
        << QStringList{u"{dir}/one/d.avi"_s, u"{dir}/one/a.avi"_s} << u"{dir}/out"_s << false
        << QStringList{u"refused:A folder is at the output's name {dir}/out/d.wmv"_s, {}};
    // Even with skip-existing, a folder at the output name is refused, not skipped.
    QTest::newRow("folder at the output name is no output to skip")
        << QStringList{u"{dir}/one/d.avi"_s} << u"{dir}/out"_s << true
        << QStringList{u"refused:A folder is at the output's name"_s};
    QTest::newRow("output name longer than a file name may be")
        << QStringList{u"{dir}/one/"_s + QString(252, u'x') + u".ts"_s} << QString() << false
        << QStringList{u"refused:a file name may have at most 255 bytes"_s};
    // Inside one output folder, Clip.wmv and clip.wmv count as one output.
    QTest::newRow("output names equal after case folding are one output")
        << QStringList{u"{dir}/one/Clip.avi"_s, u"{dir}/two/clip.avi"_s} << u"{dir}/out"_s << false
        << QStringList{{},
                       u"refused:{dir}/out/Clip.wmv, the output of the earlier input {dir}/one/Clip.avi, differ "
                       u"only in letter case or Unicode form"_s};
    // Café in its two Unicode forms normalizes to one output name.
    QTest::newRow("output names equal after NFC are one output")
        << QStringList{u"{dir}/one/Caf\u00E9.avi"_s, u"{dir}/two/Cafe\u0301.avi"_s} << u"{dir}/out"_s << false
        << QStringList{{}, u"refused:the output of the earlier input {dir}/one/Caf\u00E9.avi"_s};
    // Without an output folder each output stays beside its source, so names that fold alike never
    // collide.
    QTest::newRow("names folded alike in different folders are two outputs")
        << QStringList{u"{dir}/one/Clip.avi"_s, u"{dir}/two/clip.avi"_s} << QString() << false << QStringList{{}, {}};
    // out/c.wmv already exists, but without skip-existing the source is still planned to encode.
    QTest::newRow("existing output replaced without skip")
        << QStringList{u"{dir}/one/c.avi"_s} << u"{dir}/out"_s << false << QStringList{{}};
}

void TestCliPlan::verdicts()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, outputDir);
    QFETCH(bool, skipExisting);
    QFETCH(QStringList, verdicts);

    RunGuards guards;
    // Both the sources and the output folder are placed. The plan must keep the sources' count and
    // order, and the loop compares each input to its row.
    const QList<PlannedFile> plan = planFiles(placed(sources, m_dir), placed(outputDir, m_dir), skipExisting, guards);
    QCOMPARE(plan.size(), verdicts.size());
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const PlannedFile &file = plan.at(i);
        QCOMPARE(file.input, placed(sources.at(i), m_dir));
        const QString expected = placed(verdicts.at(i), m_dir);
        if (expected.isEmpty()) {
            // An empty expectation means no verdict, and any reason that appears is printed.
            QVERIFY2(!file.verdict, qPrintable(file.reason));
            continue;
        }
        QVERIFY(file.verdict);
        // The text before the first colon is the verdict word. section(':', 1) keeps everything
        // after it, later colons included, and that text need only appear within the reason.
        const QString word = expected.section(u':', 0, 0);
        QCOMPARE(fileStatusName(*file.verdict), word);
        QVERIFY2(file.reason.contains(expected.section(u':', 1)), qPrintable(file.reason));
    }
}

QTEST_GUILESS_MAIN(TestCliPlan)
#include "tst_cliplan.moc"
