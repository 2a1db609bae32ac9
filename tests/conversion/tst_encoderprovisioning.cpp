#include "conversion/encoderprovisioning.h"
#include "platform/files.h"
#include "support/testfiles.h"
#include "util/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include "support/fetched.h"

#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestEncoderProvisioning final : public QObject
{
    Q_OBJECT

private slots:
    void pathFollowsTemp_data();
    void pathFollowsTemp();
    void writesExecutableCopy();
    void keepsEqualFile();
    void replacesOtherBytes();
    void replacesLinkWithoutWritingThroughIt();
    void missingFolderFails();
};

void TestEncoderProvisioning::pathFollowsTemp_data()
{
    QTest::addColumn<QByteArray>("temp");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set") << QByteArray("/some/temp") << u"/some/temp/ffmpeg.exe"_s;
    QTest::newRow("trailing separator") << QByteArray("/some/temp/") << u"/some/temp/ffmpeg.exe"_s;
    // Unset or empty: the platform's temporary folder, never the root of the drive.
    QTest::newRow("empty") << QByteArray("") << QDir::tempPath() + u"/ffmpeg.exe"_s;
    QTest::newRow("unset") << QByteArray() << QDir::tempPath() + u"/ffmpeg.exe"_s;
}

void TestEncoderProvisioning::pathFollowsTemp()
{
    QFETCH(QByteArray, temp);
    const QByteArray saved = qgetenv("TEMP");
    if (temp.isNull())
        qunsetenv("TEMP");
    else
        qputenv("TEMP", temp);
    const QString path = EncoderPath(platform::temporaryFolder());
    qputenv("TEMP", saved);
    QCOMPARE(path, FETCHED(QString, expected));
}

void TestEncoderProvisioning::writesExecutableCopy()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ffmpeg.exe"_s);
    provisionEncoder("#!/bin/sh\nexit 0\n", path);
    QCOMPARE(testfiles::contents(path), QByteArray("#!/bin/sh\nexit 0\n"));
    QVERIFY(QFileInfo(path).isExecutable());
    QVERIFY(testfiles::run(path, {}));
    // Only the encoder is left behind, no half-written sibling.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"ffmpeg.exe"_s});
}

void TestEncoderProvisioning::keepsEqualFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ffmpeg.exe"_s);
    const QString witness = dir.filePath(u"witness"_s);
    QVERIFY(testfiles::writeFile(path, "same bytes"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(witness).constData()), 0);
    provisionEncoder("same bytes", path);
    QVERIFY(platform::isSameFile(path, witness)); // used where it is, not rewritten
    QVERIFY(QFileInfo(path).isExecutable());
}

void TestEncoderProvisioning::replacesOtherBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ffmpeg.exe"_s);
    const QString witness = dir.filePath(u"witness"_s);
    QVERIFY(testfiles::writeFile(path, "somebody else's longer program"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(witness).constData()), 0);
    provisionEncoder("ours", path);
    QCOMPARE(testfiles::contents(path), QByteArray("ours"));
    // Replaced by a new file, not written into: whoever holds the old one keeps it whole.
    QCOMPARE(testfiles::contents(witness), QByteArray("somebody else's longer program"));
}

void TestEncoderProvisioning::replacesLinkWithoutWritingThroughIt()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"precious.txt"_s);
    const QString path = dir.filePath(u"ffmpeg.exe"_s);
    QVERIFY(testfiles::writeFile(target, "keep me"));
    QVERIFY(QFile::link(target, path));
    provisionEncoder("ours", path);
    QCOMPARE(testfiles::contents(target), QByteArray("keep me"));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(testfiles::contents(path), QByteArray("ours"));
}

void TestEncoderProvisioning::missingFolderFails()
{
    QTemporaryDir dir;
    try {
        provisionEncoder("ours", dir.filePath(u"missing/ffmpeg.exe"_s));
        QFAIL("a missing temporary folder must fail");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), int(Failure::PathNotFound));
    }
}

QTEST_GUILESS_MAIN(TestEncoderProvisioning)
#include "tst_encoderprovisioning.moc"
