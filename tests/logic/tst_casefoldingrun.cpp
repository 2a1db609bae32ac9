// The window's run on a folder that folds letter case (vfat, exFAT, SMB shares): one file at
// a time, and a later row whose output is an earlier row's file under another spelling is
// refused by file identity, never written over it.

#include "logic/conversionrun.h"
#include "support/fakeencoder.h"
#include "support/fusemount.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

class TestCaseFoldingRun final : public QObject
{
    Q_OBJECT

private slots:
    void laterRowFoldedAlikeIsRefused();
};

void TestCaseFoldingRun::laterRowFoldedAlikeIsRefused()
{
    QTemporaryDir temp;
    QTemporaryDir work;
    QVERIFY(temp.isValid() && work.isValid());
    qputenv("TEMP", QFile::encodeName(temp.path()));
    const QString first = work.filePath(u"a/Clip.avi"_s);
    const QString second = work.filePath(u"b/clip.avi"_s);
    for (const QString &path : {first, second}) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(testfiles::writeFile(path, "avi bytes"));
    }
    QVERIFY(QDir().mkpath(work.filePath(u"store"_s)));
    QVERIFY(QDir().mkpath(work.filePath(u"share"_s)));
    const LowerCaseMount mount(work.filePath(u"store"_s), work.filePath(u"share"_s));
    if (!mount.whyNot().isEmpty())
        QSKIP(qPrintable(mount.whyNot()));

    TestConversionHost host;
    host.rows = {first, second};
    host.besideSource = false;
    host.intoFolder = true;
    host.folder = work.filePath(u"share"_s);
    ScriptedDialogs dialogs;
    const FakeEncoder encoder(FakeEncoder::writesOutput());
    ConversionRun conversion(host, dialogs, encoder);
    QVERIFY(runToEnd(conversion));

    QCOMPARE(dialogs.messageTexts(), QStringList({u"Failed to convert avi "_s + second + u'.', u"Done."_s}));
    QVERIFY2(dialogs.messages().first().details.contains(u"row 1 ("_s + first + u')'),
             qPrintable(dialogs.messages().first().details));
    QCOMPARE(QDir(work.filePath(u"store"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"clip.wmv"_s});
    QCOMPARE(testfiles::contents(work.filePath(u"share/Clip.wmv"_s)), FakeEncoder::outputFor(first));
}

QTEST_GUILESS_MAIN(TestCaseFoldingRun)
#include "tst_casefoldingrun.moc"
