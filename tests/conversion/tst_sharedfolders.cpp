// Runs in folders other users and other runs share: links other users planted, outputs no more
// readable than their sources, another run's files at the identities of this run's outputs,
// and the unfinished outputs of runs that are gone. Other users are real: the suite runs as
// root, and links are planted by an unprivileged user through setpriv.

#include "conversion/encodejob.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/outputguards.h"
#include "logic/folderscan.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "support/fakeencoder.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

const QString kProgram = QStringLiteral(BREVANTA_CLI);
constexpr uid_t kOtherUser = 65534;

// Runs the command as the other user; false when it fails or setpriv cannot change users.
bool runAsOtherUser(const QStringList &command)
{
    return testfiles::run(
        u"setpriv"_s,
        QStringList{u"--reuid=%1"_s.arg(kOtherUser), u"--regid=%1"_s.arg(kOtherUser), u"--clear-groups"_s} + command);
}

mode_t modeOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

uid_t ownerOf(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

} // namespace

class TestSharedFolders final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void aWalkFollowsNoLinkOfAnotherUser();
    void theWindowsFolderWalkTakesNoLinkOfAnotherUser();
    void aSourceReachedThroughAnotherUsersLinkIsNotRead_data();
    void aSourceReachedThroughAnotherUsersLinkIsNotRead();
    void anOutputIsNoMoreReadableThanItsSource_data();
    void anOutputIsNoMoreReadableThanItsSource();
    void anotherRunsFileAtAnOutputsIdentityIsNotThisRuns();
    void unfinishedOutputsOfRunsThatAreGoneAreRemoved();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }
    // A private folder of the runner's with a secret video, and a folder everyone may write in
    // (sticky, as /tmp) where the other user planted a link to the secret and one to the folder.
    void plantLinks();
    // Encodes the source into the output with the fake encoder; the job's result.
    EncodeResult encode(const QString &source, const QString &output);

    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<QTemporaryDir> m_temp;
};

void TestSharedFolders::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid() && m_temp->isValid());
    qputenv("TEMP", QFile::encodeName(m_temp->path()));
    if (::geteuid() != 0 || !runAsOtherUser({u"true"_s}))
        QSKIP("needs root and setpriv to act as another user");
    // Others may pass through, as through a home folder, to reach the shared folder.
    QVERIFY(QFile::setPermissions(m_work->path(), QFileDevice::Permissions(0x7755)));
}

void TestSharedFolders::plantLinks()
{
    QVERIFY(QDir().mkpath(path(u"private"_s)) && QDir().mkpath(path(u"shared"_s)) && QDir().mkpath(path(u"out"_s)));
    QCOMPARE(::chmod(QFile::encodeName(path(u"private"_s)).constData(), 0700), 0);
    QCOMPARE(::chmod(QFile::encodeName(path(u"shared"_s)).constData(), 01777), 0);
    QVERIFY(testfiles::makeAvi(path(u"private/secret.avi"_s), 0.5));
    QCOMPARE(::chmod(QFile::encodeName(path(u"private/secret.avi"_s)).constData(), 0600), 0);
    QVERIFY(QFile::copy(path(u"private/secret.avi"_s), path(u"shared/own.avi"_s)));
    QCOMPARE(::chmod(QFile::encodeName(path(u"shared/own.avi"_s)).constData(), 0644), 0);
    // The runner's own link is followed as before.
    QVERIFY(QFile::link(path(u"private/secret.avi"_s), path(u"shared/mine.avi"_s)));
    QVERIFY(runAsOtherUser({u"ln"_s, u"-s"_s, path(u"private/secret.avi"_s), path(u"shared/b.avi"_s)}));
    QVERIFY(runAsOtherUser({u"ln"_s, u"-s"_s, path(u"private"_s), path(u"shared/sub"_s)}));
    QCOMPARE(ownerOf(path(u"shared/b.avi"_s)), kOtherUser);
}

EncodeResult TestSharedFolders::encode(const QString &source, const QString &output)
{
    RunEncoder runEncoder;
    runEncoder.provide(FakeEncoder(FakeEncoder::writesOutput()).bytes());
    RunGuards guards;
    guards.addSource(source);
    EncodeJob job(guards);
    QSignalSpy finished(&job, &EncodeJob::finished);
    if (job.start(source, output, runEncoder))
        finished.wait(30000);
    return job.result();
}

void TestSharedFolders::aWalkFollowsNoLinkOfAnotherUser()
{
    plantLinks();
    QProcess process;
    process.setProgram(kProgram);
    process.setArguments({u"--json"_s, u"--output-dir"_s, path(u"out"_s), path(u"shared"_s)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TEMP"_s, m_temp->path());
    process.setProcessEnvironment(environment);
    process.start();
    QVERIFY(process.waitForFinished(120000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // Skipped, not refused: the run itself did nothing wrong.
    QVERIFY2(process.exitCode() == 0, qPrintable(errors));
    const QString notFollowed =
        u"It is a link that belongs to another user, who could point it anywhere; it was not followed."_s;
    QVERIFY2(errors.contains(u"skipped "_s + path(u"shared/b.avi"_s) + u": "_s + notFollowed), qPrintable(errors));
    QVERIFY2(errors.contains(u"skipped "_s + path(u"shared/sub"_s) + u": "_s + notFollowed
                             + u" Its files were not searched."_s),
             qPrintable(errors));
    QVERIFY2(errors.contains(u"2 converted, 2 skipped in "_s), qPrintable(errors));
    QHash<QString, QJsonObject> reports;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) {
            const QJsonObject report = QJsonDocument::fromJson(line).object();
            reports.insert(report.value(u"input"_s).toString(), report);
        }
    }
    QCOMPARE(reports.value(path(u"shared/b.avi"_s)).value(u"status"_s).toString(), u"skipped"_s);
    QCOMPARE(reports.value(path(u"shared/b.avi"_s)).value(u"reason"_s).toString(), notFollowed);
    QCOMPARE(reports.value(path(u"shared/mine.avi"_s)).value(u"status"_s).toString(), u"converted"_s);
    QVERIFY(!QFileInfo::exists(path(u"out/b.wmv"_s)));
    QVERIFY(!QFileInfo::exists(path(u"out/secret.wmv"_s)));
    // The runner's own link to the secret gives an output as private as the secret.
    QCOMPARE(testfiles::probe(path(u"out/mine.wmv"_s)).videoCodec, u"wmv2"_s);
    QCOMPARE(modeOf(path(u"out/mine.wmv"_s)), mode_t(0600));
}

void TestSharedFolders::theWindowsFolderWalkTakesNoLinkOfAnotherUser()
{
    plantLinks();
    ScriptedDialogs dialogs;
    FolderScanSource source;
    source.pendingEvents = [] {};
    QStringList rows;
    addFolderTreeFiles(
        path(u"shared"_s), u"*.avi"_s, dialogs, [&](const QString &row) { rows.append(row); }, source);
    rows.sort();
    QCOMPARE(rows, (QStringList{path(u"shared/mine.avi"_s), path(u"shared/own.avi"_s)}));
    QVERIFY(dialogs.messages().isEmpty());
}

void TestSharedFolders::aSourceReachedThroughAnotherUsersLinkIsNotRead_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("link"); // empty: the source is read
    // As a file the walk took, swapped for a link before its turn came.
    QTest::newRow("the source is the link") << u"shared/b.avi"_s << u"shared/b.avi"_s;
    QTest::newRow("a folder on the way is the link") << u"shared/sub/secret.avi"_s << u"shared/sub"_s;
    QTest::newRow("through the runner's own link") << u"shared/mine.avi"_s << QString();
}

void TestSharedFolders::aSourceReachedThroughAnotherUsersLinkIsNotRead()
{
    QFETCH(QString, source);
    QFETCH(QString, link);
    plantLinks();
    const EncodeResult result = encode(path(source), path(u"out/result.wmv"_s));
    if (link.isEmpty()) {
        QCOMPARE(result.outcome, EncodeOutcome::Converted);
        return;
    }
    QCOMPARE(result.outcome, EncodeOutcome::Failed);
    QCOMPARE(
        result.reason,
        u"The source cannot be read: it is reached through %1, a link that belongs to another user."_s.arg(path(link)));
    QCOMPARE(QDir(path(u"out"_s)).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestSharedFolders::anOutputIsNoMoreReadableThanItsSource_data()
{
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("outputMode"); // with the umask 022
    QTest::newRow("private") << 0600 << 0600;
    QTest::newRow("for the group") << 0640 << 0640;
    QTest::newRow("for everyone") << 0644 << 0644;
    QTest::newRow("others may read, the group not") << 0604 << 0604;
    QTest::newRow("runnable") << 0755 << 0644;
}

void TestSharedFolders::anOutputIsNoMoreReadableThanItsSource()
{
    QFETCH(int, sourceMode);
    QFETCH(int, outputMode);
    const mode_t before = ::umask(022);
    const auto restore = qScopeGuard([before] { ::umask(before); });
    QVERIFY(testfiles::writeFile(path(u"a.avi"_s), "video"));
    QCOMPARE(::chmod(QFile::encodeName(path(u"a.avi"_s)).constData(), mode_t(sourceMode)), 0);
    QCOMPARE(encode(path(u"a.avi"_s), path(u"a.wmv"_s)).outcome, EncodeOutcome::Converted);
    QCOMPARE(int(modeOf(path(u"a.wmv"_s))), outputMode);
}

void TestSharedFolders::anotherRunsFileAtAnOutputsIdentityIsNotThisRuns()
{
    QVERIFY(testfiles::writeFile(path(u"a.avi"_s), "a") && testfiles::writeFile(path(u"b.avi"_s), "b"));
    QVERIFY(testfiles::writeFile(path(u"a.wmv"_s), "the output of a.avi"));
    RunGuards guards;
    guards.recordOutput(path(u"a.avi"_s), path(u"a.wmv"_s), u"a.avi"_s);
    // Still this run's: another name for it is refused for another source.
    QVERIFY(QFile::link(path(u"a.wmv"_s), path(u"also.wmv"_s)));
    QVERIFY(guards.outputRefusal(path(u"b.avi"_s), path(u"also.wmv"_s)));
    // Another run replaced it and the file system gave the identity to that run's next file:
    // the same device and inode, another file.
    const QString identity = fileIdentity(path(u"a.wmv"_s));
    QVERIFY(QFile::rename(path(u"a.wmv"_s), path(u"b.wmv"_s)));
    QVERIFY(testfiles::writeFile(path(u"b.wmv"_s), "the other run's output of its own b.avi"));
    QCOMPARE(fileIdentity(path(u"b.wmv"_s)), identity);
    QVERIFY(!guards.outputRefusal(path(u"b.avi"_s), path(u"b.wmv"_s)));
}

void TestSharedFolders::unfinishedOutputsOfRunsThatAreGoneAreRemoved()
{
    QVERIFY(QDir().mkpath(path(u"out"_s)));
    const QString out = path(u"out/"_s);
    const QStringList gone = {u"clip.unfinished-Ab12Cd.wmv"_s, u"clip $'2'.unfinished-zzzzzz.wmv"_s};
    for (const QString &name : gone)
        QVERIFY(testfiles::writeFile(out + name, "a killed run's half"));
    // What must stay: a live run's file, another user's, a link, an empty one (a run's first
    // moment), and names that are not this program's unfinished outputs.
    const QStringList kept = {u"live.unfinished-Live01.wmv"_s,
                              u"theirs.unfinished-Their1.wmv"_s,
                              u"link.unfinished-Link01.wmv"_s,
                              u"empty.unfinished-Empty1.wmv"_s,
                              u"clip.wmv"_s,
                              u"clip.unfinished-Ab12Cd.avi"_s,
                              u"clip.unfinished-abc.wmv"_s,
                              u"clip.unfinished-Ab12Cd.wmv.part"_s};
    for (const QString &name : kept) {
        if (name.startsWith(u"link."_s))
            QVERIFY(QFile::link(out + gone.first(), out + name));
        else if (!name.startsWith(u"empty."_s))
            QVERIFY(testfiles::writeFile(out + name, "keep"));
    }
    QVERIFY(testfiles::writeFile(out + u"empty.unfinished-Empty1.wmv"_s, QByteArray()));
    QCOMPARE(::chown(QFile::encodeName(out + u"theirs.unfinished-Their1.wmv"_s).constData(), kOtherUser, kOtherUser),
             0);
    const LiveFileMark live(out + u"live.unfinished-Live01.wmv"_s);

    QVERIFY(testfiles::writeFile(path(u"new.avi"_s), "video"));
    QCOMPARE(encode(path(u"new.avi"_s), out + u"new.wmv"_s).outcome, EncodeOutcome::Converted);

    QStringList expected = kept + QStringList{u"new.wmv"_s};
    expected.sort();
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
}

QTEST_GUILESS_MAIN(TestSharedFolders)
#include "tst_sharedfolders.moc"
