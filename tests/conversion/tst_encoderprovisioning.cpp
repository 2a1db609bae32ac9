#include "conversion/encoderprovisioning.h"
#include "platform/childjob.h"
#include "platform/files.h"
#include "platform/heldprogram.h"
#include "support/testfiles.h"
#include "util/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include "support/fetched.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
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
    void temporaryFolderOthersCanChangeIsRefused_data();
    void temporaryFolderOthersCanChangeIsRefused();
    void encoderHeldInMemoryLeavesTempAlone();
    void heldFileRunsWhateverIsDoneToItsFolder();
};

namespace {

// Runs the program as a child job and gives what it printed.
QStringList outputOf(const QString &program)
{
    ChildJob job;
    QSignalSpy finished(&job, &ChildJob::finished);
    if (!job.start({program, {}}) || !finished.wait(10000))
        return {u"(did not run)"_s};
    return job.outputTail();
}

} // namespace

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
    const QString path = encoderPathIn(temporaryFolder());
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
    QVERIFY(isSameFile(path, witness)); // used where it is, not rewritten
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

void TestEncoderProvisioning::temporaryFolderOthersCanChangeIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("reason"); // empty: used
    QTest::newRow("own, private") << u"own"_s << 0700 << false << false << QString();
    QTest::newRow("writable by all, sticky") << u"sticky"_s << 01777 << false << false << QString();
    QTest::newRow("writable by all, not sticky") << u"open"_s << 0777 << false << false << u"can be written by other users"_s;
    QTest::newRow("another user's") << u"theirs"_s << 0755 << true << false << u"belongs to another user"_s;
    QTest::newRow("a link to another user's") << u"theirs"_s << 0700 << true << true << u"belongs to another user"_s;
    QTest::newRow("inside another user's") << u"theirs/inner"_s << 0755 << true << false << u"belongs to another user"_s;
}

void TestEncoderProvisioning::temporaryFolderOthersCanChangeIsRefused()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, throughLink);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString folder = dir.filePath(name);
    QVERIFY(QDir().mkpath(folder));
    const QString owned = dir.filePath(name.section(u'/', 0, 0));
    QCOMPARE(::chmod(QFile::encodeName(owned).constData(), mode_t(mode)), 0);
    if (otherOwner) // nobody's
        QCOMPARE(::chown(QFile::encodeName(owned).constData(), 65534, 65534), 0);
    QString given = folder;
    if (throughLink) {
        given = dir.filePath(u"link"_s);
        QVERIFY(QFile::link(folder, given));
    }
    QString notice;
    const QString used = safeTemporaryFolder(given, &notice);
    if (reason.isEmpty()) {
        QCOMPARE(used, given);
        QVERIFY(notice.isEmpty());
    } else {
        QCOMPARE(used, QDir::toNativeSeparators(QDir::tempPath()));
        QVERIFY2(notice.startsWith(u"The temporary folder "_s + given + u" is not used for the encoder: "_s)
                     && notice.contains(reason) && notice.endsWith(u"Using "_s + used + u" instead."_s),
                 qPrintable(notice));
    }
}

void TestEncoderProvisioning::encoderHeldInMemoryLeavesTempAlone()
{
    QTemporaryDir temp;
    const RunEncoderFolder encoder("#!/bin/sh\necho ours\n", temp.path());
    QVERIFY(encoder.notice().isEmpty());
    // Nothing written where others or mount options could reach it.
    QVERIFY(QDir(temp.path()).isEmpty());
    QVERIFY(!encoder.encoderPath().startsWith(temp.path()));
    QCOMPARE(outputOf(encoder.encoderPath()), QStringList{u"ours"_s});
}

void TestEncoderProvisioning::heldFileRunsWhateverIsDoneToItsFolder()
{
    QTemporaryDir temp;
    const QString folder = temp.filePath(u"run"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/ffmpeg.exe"_s;
    const auto held = HeldProgram::written("#!/bin/sh\necho ours\n", path);
    QVERIFY(QFileInfo(path).isExecutable());
    QCOMPARE(outputOf(path), QStringList{u"ours"_s});
    // The folder swapped for another with another program of the same name.
    QVERIFY(QDir().rename(folder, temp.filePath(u"moved away"_s)));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(testfiles::writeFile(path, "#!/bin/sh\necho theirs\n"));
    QVERIFY(makeExecutable(path));
    QCOMPARE(outputOf(path), QStringList{u"ours"_s});
}

QTEST_GUILESS_MAIN(TestEncoderProvisioning)
#include "tst_encoderprovisioning.moc"
