/*
 * Tests how the encoder program is placed and run. temporaryFolderSystemPath follows TEMP.
 * safeTemporaryFolder falls back to the platform's temporary folder, with a notice, when the
 * folder or a link on the way to it can be changed by others. EncoderTempFolder writes the program
 * into a run folder inside a HeldFolder. HeldEncoder and HeldProgram let a child job start the
 * program from its held file. Several tests change TEMP, folder modes or owners, and restore TEMP
 * afterwards. outputOf runs a program through ChildJob, so each test checks that the printed
 * "ours" came from the program it placed.
 */
#include "conversion/encoderprovisioning.h"
#include "platform/childjob.h"
#include "platform/files.h"
#include "platform/heldprogram.h"
#include "support/fetched.h"
#include "support/testfiles.h"
#include "util/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brevanta;

using namespace Qt::StringLiterals;

class TestEncoderProvisioning final : public QObject
{
    Q_OBJECT

private slots:
    void pathFollowsTemp_data();
    void pathFollowsTemp();
    void temporaryFolderOthersCanChangeIsRefused_data();
    void temporaryFolderOthersCanChangeIsRefused();
    void linksOnTheWayAreChecked_data();
    void linksOnTheWayAreChecked();
    void runFolderIsRemovedWhereItWasMade();
    void folderThatTakesNoFoldersSaysSo();
    void temporaryFolderNameThatIsNotUtf8();
    void encoderHeldInMemoryLeavesTempAlone();
    void heldFileRunsWhateverIsDoneToItsFolder();
};

namespace {

// Runs the program, started from its held file, as a child job and gives what it printed.
QStringList outputOf(const QString &program, const HeldProgram *held)
{
    ChildCommand command(program);
    // The job is started from the held file, which is why a re-pointed link or a swapped folder
    // still runs "ours" in the tests below.
    command.heldProgram = held;
    ChildJob job;
    QSignalSpy finished(&job, &ChildJob::finished);
    // If the start fails or the job does not finish within 10 s, a marker line is returned. No
    // expected list contains it, so the comparison fails with the marker shown.
    if (!job.start(command) || !finished.wait(10000))
        return {u"(did not run)"_s};
    return job.outputTail();
}

} // namespace

void TestEncoderProvisioning::pathFollowsTemp_data()
{
    QTest::addColumn<QByteArray>("temp");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("set") << QByteArray("/some/temp") << QByteArray("/some/temp");
    // A set TEMP is used as given, trailing separator included.
    QTest::newRow("trailing separator") << QByteArray("/some/temp/") << QByteArray("/some/temp/");
    // Unset or empty: the platform's temporary folder, never the root of the drive.
    QTest::newRow("empty") << QByteArray("") << QFile::encodeName(QDir::tempPath());
    QTest::newRow("unset") << QByteArray() << QFile::encodeName(QDir::tempPath());
}

void TestEncoderProvisioning::pathFollowsTemp()
{
    QFETCH(QByteArray, temp);
    const QByteArray saved = qgetenv("TEMP");
    // A null value unsets TEMP, while an empty one sets it to empty; the two rows cover both
    // cases.
    if (temp.isNull())
        qunsetenv("TEMP");
    else
        qputenv("TEMP", temp);
    const QByteArray path = temporaryFolderSystemPath().bytes();
    // TEMP is set back before the comparison, so a failing row does not leave it changed.
    qputenv("TEMP", saved);
    QCOMPARE(path, FETCHED(QByteArray, expected));
}

void TestEncoderProvisioning::temporaryFolderOthersCanChangeIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("reason"); // empty: used
    QTest::newRow("own, private") << u"own"_s << 0700 << false << false << QString();
    // The sticky bit lets others add entries but not remove or rename entries they do not own, so
    // this folder is accepted. The 0777 row, without the sticky bit, is refused.
    QTest::newRow("writable by all, sticky") << u"sticky"_s << 01777 << false << false << QString();
    QTest::newRow("writable by all, not sticky")
        << u"open"_s << 0777 << false << false << u"can be written by other users"_s;
    QTest::newRow("another user's") << u"theirs"_s << 0755 << true << false << u"belongs to another user"_s;
    QTest::newRow("a link to another user's") << u"theirs"_s << 0700 << true << true << u"belongs to another user"_s;
    // The outer folder goes to the other owner, so the check must look at the folders on the way,
    // not just the last one.
    QTest::newRow("inside another user's")
        << u"theirs/inner"_s << 0755 << true << false << u"belongs to another user"_s;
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
    // The first path part: "theirs" for "theirs/inner", so the mode and owner are set on the outer
    // folder.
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
    // A folder is returned either way. On refusal it is the platform's temporary folder, and the
    // notice names the given folder, the reason and the replacement.
    const std::unique_ptr<HeldFolder> held = safeTemporaryFolder(systemPath(given), &notice);
    QVERIFY(held);
    const QString used = held->path();
    if (reason.isEmpty()) {
        QCOMPARE(used, given);
        QVERIFY(notice.isEmpty());
    } else {
        // The fallback path is compared in native separators, as held->path() gives it.
        QCOMPARE(used, QDir::toNativeSeparators(QDir::tempPath()));
        QVERIFY2(notice.startsWith(u"The temporary folder "_s + given + u" is not used for the encoder: "_s)
                     && notice.contains(reason) && notice.endsWith(u"Using "_s + used + u" instead."_s),
                 qPrintable(notice));
    }
}

void TestEncoderProvisioning::linksOnTheWayAreChecked_data()
{
    QTest::addColumn<QString>("linkFolder"); // where TEMP's link is, inside the test's folder
    QTest::addColumn<int>("linkFolderMode");
    QTest::addColumn<bool>("linkIsTheirs");
    QTest::addColumn<QString>("reason"); // empty: used
    QTest::newRow("own link in an own folder") << u"own"_s << 0700 << false << QString();
    QTest::newRow("own link in a sticky folder") << u"shared"_s << 01777 << false << QString();
    QTest::newRow("another user's link in a sticky folder")
        << u"shared"_s << 01777 << true << u"{dir}/shared/temp is a link that belongs to another user"_s;
    QTest::newRow("own link in a folder others can write")
        << u"open"_s << 0777 << false << u"{dir}/open can be written by other users"_s;
}

// The folder TEMP leads to is the user's own and private: only the way there differs.
void TestEncoderProvisioning::linksOnTheWayAreChecked()
{
    QFETCH(QString, linkFolder);
    QFETCH(int, linkFolderMode);
    QFETCH(bool, linkIsTheirs);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QDir().mkpath(dir.filePath(linkFolder)));
    // Only the mode of the folder holding the link varies between rows; the target stays private.
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath(linkFolder)).constData(), mode_t(linkFolderMode)), 0);
    const QString given = dir.filePath(linkFolder + u"/temp"_s);
    QVERIFY(QFile::link(target, given));
    if (linkIsTheirs) // nobody's; the owner of a link can re-point it
        QCOMPARE(::lchown(QFile::encodeName(given).constData(), 65534, 65534), 0);

    QString notice;
    const std::unique_ptr<HeldFolder> held = safeTemporaryFolder(systemPath(given), &notice);
    QVERIFY(held);
    if (reason.isEmpty()) {
        QCOMPARE(held->path(), given);
        QVERIFY(notice.isEmpty());
        return;
    }
    QCOMPARE(held->path(), QDir::tempPath());
    // {dir} in the table stands for this run's temporary folder, which is only known here.
    reason.replace(u"{dir}"_s, dir.path());
    QVERIFY2(notice.contains(u" is not used for the encoder: "_s + reason + u"."_s), qPrintable(notice));
}

// Written where programs held in memory are refused: TEMP's link re-pointed during the run, at
// a folder holding another's files under the run folder's name, leads nothing astray.
void TestEncoderProvisioning::runFolderIsRemovedWhereItWasMade()
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(u"ours"_s);
    const QString elsewhere = dir.filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(ours) && QDir().mkpath(elsewhere));
    const QString temp = dir.filePath(u"temp"_s);
    QVERIFY(QFile::link(ours, temp));
    QString unsafe;
    // The folder is opened through the link while it still points at "ours", so the run folder is
    // made there.
    std::unique_ptr<HeldFolder> held = HeldFolder::open(systemPath(temp), &unsafe);
    QVERIFY2(held, qPrintable(unsafe));
    auto run = std::make_unique<EncoderTempFolder>("#!/bin/sh\necho ours\n", *held);
    const QString name = QFileInfo(run->path()).fileName();
    QVERIFY(name.startsWith(u"brevanta-run-"_s));
    QVERIFY(QFileInfo::exists(ours + u'/' + name + u"/ffmpeg.exe"_s));

    // A folder of the same name in "elsewhere", with files that include a run.lock and an
    // ffmpeg.exe, is set up before the link is re-pointed to it.
    const QString theirs = elsewhere + u'/' + name;
    QVERIFY(QDir().mkpath(theirs + u"/sub"_s));
    for (const QString &file : {u"thesis.txt"_s, u"sub/notes.txt"_s, u"run.lock"_s, u"ffmpeg.exe"_s})
        QVERIFY(testfiles::writeFile(theirs + u'/' + file, "theirs"));
    QVERIFY(QFile::remove(temp));
    QVERIFY(QFile::link(elsewhere, temp));

    // The program still prints "ours" after the link has moved.
    QCOMPARE(outputOf(run->encoderPath(), &run->program()), QStringList{u"ours"_s});
    // Destroying the run removes its folder. The expected result is that "ours" is emptied while
    // the same-named folder the link now reaches is left as it was.
    run.reset();
    held.reset();
    for (const QString &file : {u"thesis.txt"_s, u"sub/notes.txt"_s, u"run.lock"_s, u"ffmpeg.exe"_s})
        QCOMPARE(testfiles::contents(theirs + u'/' + file), QByteArray("theirs"));
    QVERIFY(QDir(ours).isEmpty());
}

// A folder that is there but takes no new folders is said to be so, not to be full.
void TestEncoderProvisioning::folderThatTakesNoFoldersSaysSo()
{
    QString unsafe;
    // /proc exists but takes no new folders, so making a run folder there must throw Failure with
    // a specific text rather than report a full disk.
    const std::unique_ptr<HeldFolder> proc = HeldFolder::open(SystemName::fromBytes("/proc"), &unsafe);
    QVERIFY2(proc, qPrintable(unsafe));
    try {
        EncoderTempFolder run("#!/bin/sh\n", *proc);
        QFAIL("a run folder was made in /proc");
    } catch (const Failure &failure) {
        QCOMPARE(failure.description(), u"Cannot make a folder for the encoder in /proc: it takes no new folders"_s);
    }
}

// TEMP names a folder by bytes that are not UTF-8: that folder is used, and what killed runs
// left in it is cleared.
void TestEncoderProvisioning::temporaryFolderNameThatIsNotUtf8()
{
    QTemporaryDir dir;
    const QByteArray temp = QFile::encodeName(dir.path()) + "/temp \xFF\xFE";
    QCOMPARE(::mkdir(temp.constData(), 0700), 0);
    // The folder is removed with the raw bytes, because a QString path could not name it.
    const auto removeTemp = qScopeGuard([&temp] { ::rmdir(temp.constData()); }); // a name Qt cannot hold
    const QByteArray dead = temp + "/brevanta-run-dead";
    QCOMPARE(::mkdir(dead.constData(), 0700), 0);
    // Its run is gone: nobody holds its lock.
    const int lock = ::open((dead + "/run.lock").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0);
    ::close(lock);

    const QByteArray before = qgetenv("TEMP");
    qputenv("TEMP", temp);
    const auto restore = qScopeGuard([&before] {
        if (before.isNull())
            qunsetenv("TEMP");
        else
            qputenv("TEMP", before);
    });
    QString unsafe;
    QString why;
    std::unique_ptr<HeldFolder> held = HeldFolder::open(temporaryFolderSystemPath(), &unsafe, &why);
    QVERIFY2(held, qPrintable(unsafe + why));
    // The path shows the non-UTF-8 bytes as escapes, so the folder is still usable and printable.
    QCOMPARE(held->path(), dir.path() + u"/temp \\xFF\\xFE"_s);
    const EncoderTempFolder run("#!/bin/sh\necho ours\n", *held);
    QCOMPARE(outputOf(run.encoderPath(), &run.program()), QStringList{u"ours"_s});

    RunEncoder encoder;
    // provide() clears dead run folders in TEMP. stat failing with -1 shows that
    // "brevanta-run-dead" was removed.
    encoder.provide("#!/bin/sh\n");
    struct stat info = {};
    QCOMPARE(::stat(dead.constData(), &info), -1);
}

void TestEncoderProvisioning::encoderHeldInMemoryLeavesTempAlone()
{
    QTemporaryDir temp;
    const HeldEncoder encoder("#!/bin/sh\necho ours\n", temp.path());
    // An empty notice means no fallback or warning was needed.
    QVERIFY(encoder.notice().isEmpty());
    // Nothing written where others or mount options could reach it.
    QVERIFY(QDir(temp.path()).isEmpty());
    // The program is not placed in the given folder: its path lies outside it.
    QVERIFY(!encoder.encoderPath().startsWith(temp.path()));
    QCOMPARE(outputOf(encoder.encoderPath(), &encoder.program()), QStringList{u"ours"_s});
}

void TestEncoderProvisioning::heldFileRunsWhateverIsDoneToItsFolder()
{
    QTemporaryDir temp;
    const QString folder = temp.filePath(u"run"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/ffmpeg.exe"_s;
    // The written file is executable and held open, so later runs go through the held file.
    const auto held = HeldProgram::written("#!/bin/sh\necho ours\n", path);
    QVERIFY(QFileInfo(path).isExecutable());
    QCOMPARE(outputOf(path, held.get()), QStringList{u"ours"_s});
    // The folder swapped for another with another program of the same name.
    QVERIFY(QDir().rename(folder, temp.filePath(u"moved away"_s)));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(testfiles::writeFile(path, "#!/bin/sh\necho theirs\n"));
    QVERIFY(makeExecutable(path));
    QCOMPARE(outputOf(path, held.get()), QStringList{u"ours"_s});
}

QTEST_GUILESS_MAIN(TestEncoderProvisioning)
#include "tst_encoderprovisioning.moc"
