#include "support/testfiles.h"
#include "util/besideprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace brevanta;

using namespace Qt::StringLiterals;

// Where a companion is found: beside the program first, then in the installed tree's shared
// folder relative to the program, else the name beside the program (missing).
class TestBesideProgram final : public QObject
{
    Q_OBJECT

private slots:
    void companionIsFound_data();
    void companionIsFound();
    void aRootProgramLooksBesideItself();
};

void TestBesideProgram::companionIsFound_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QStringList>("beside"); // made in bin/
    QTest::addColumn<QStringList>("shared"); // made in share/brevanta/
    QTest::addColumn<QString>("found");      // "bin" or "share"

    const QStringList none;
    QTest::newRow("beside only") << u"HAND-M.CUR"_s << QStringList{u"HAND-M.CUR"_s} << none << u"bin"_s;
    QTest::newRow("shared only") << u"HAND-M.CUR"_s << none << QStringList{u"HAND-M.CUR"_s} << u"share"_s;
    QTest::newRow("both: beside wins") << u"drag.ico"_s << QStringList{u"drag.ico"_s} << QStringList{u"drag.ico"_s}
                                       << u"bin"_s;
    QTest::newRow("neither: beside, missing") << u"drag.ico"_s << none << none << u"bin"_s;
    QTest::newRow("skin below a folder") << u"x/o.cjs"_s << none << QStringList{u"x/o.cjs"_s} << u"share"_s;
    QTest::newRow("empty x folder beside")
        << u"x/o.cjs"_s << QStringList{u"x/"_s} << QStringList{u"x/o.cjs"_s} << u"share"_s;
    QTest::newRow("samples folder shared") << u"Samples"_s << none << QStringList{u"Samples/a.avi"_s} << u"share"_s;
    QTest::newRow("other companion beside")
        << u"Samples"_s << QStringList{u"HAND-M.CUR"_s} << QStringList{u"Samples/a.avi"_s} << u"share"_s;
}

void TestBesideProgram::companionIsFound()
{
    QFETCH(QString, relative);
    QFETCH(QStringList, beside);
    QFETCH(QStringList, shared);
    QFETCH(QString, found);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A prefix as hostile as users make them; the lookup never goes through a shell.
#ifdef Q_OS_WIN
    // Windows names cannot hold double quotes.
    const QString prefix = dir.filePath(u"pre $fix 'q' \u00fc\u03c7"_s);
#else
    const QString prefix = dir.filePath(u"pre $fix 'q' \"\u00fc\u03c7\""_s);
#endif
    const QString bin = prefix + u"/bin"_s, share = prefix + u"/share/brevanta"_s;
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(share));
    const auto make = [](const QString &root, const QStringList &names) {
        for (const QString &name : names) {
            if (name.endsWith(u'/'))
                QVERIFY(QDir(root).mkpath(name));
            else
                QVERIFY(QDir(root).mkpath(QFileInfo(name).path()) && testfiles::writeFile(root + u'/' + name, "x"));
        }
    };
    make(bin, beside);
    make(share, shared);

    const QString expected = QDir::toNativeSeparators((found == u"bin"_s ? bin : share) + u'/' + relative);
    QCOMPARE(besideProgram(bin, relative), expected);
    QCOMPARE(besideProgram(bin + u'/', relative), expected);
}

void TestBesideProgram::aRootProgramLooksBesideItself()
{
    // "/../share/brevanta" is "/share/brevanta": never above the root, and no crash.
    const QString path = besideProgram(u"/"_s, u"no such companion"_s);
    QCOMPARE(path, QDir::toNativeSeparators(u"/no such companion"_s));
}

QTEST_GUILESS_MAIN(TestBesideProgram)
#include "tst_besideprogram.moc"
