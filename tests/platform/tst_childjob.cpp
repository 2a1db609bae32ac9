#include "platform/childjob.h"
#include "platform/launcherwire.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brevanta;

using namespace Qt::StringLiterals;

namespace {

ChildCommand shell(const QString &script)
{
    return {u"/bin/sh"_s, {u"-c"_s, script}};
}

// Alive and not a zombie: a child whose parent died may wait a while to be reaped.
bool processExists(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line.at(state) != 'Z';
}

// The holder program runs the script as its child job, in a process group of its own as a
// shell gives a command; gives the first process id the script prints.
qint64 startHolder(QProcess &holder, const QString &script)
{
    holder.setChildProcessModifier([] { ::setpgid(0, 0); });
    holder.start(QStringLiteral(BREVANTA_CHILDJOB_HOLDER), {script});
    if (!holder.waitForReadyRead(10000))
        return 0;
    return holder.readLine().trimmed().toLongLong();
}

// The name of the program a process runs.
QString programOf(qint64 pid)
{
    return QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget();
}

// Encoders as users wrap them: each script prints the process id of the long-running program
// it starts, which must end with the job however the job ends.
void addWrapperRows(const QString &way)
{
    QTest::newRow(qPrintable(way + u", wrapper without exec"_s)) << u"sh -c 'echo $$; exec sleep 300'; true"_s;
    QTest::newRow(qPrintable(way + u", wrapper starting it in the background"_s)) << u"sleep 300 & echo $!; wait"_s;
}

// The launchers this process has started that are still running.
QList<qint64> runningLaunchers()
{
    const QString launcher = QFileInfo(ChildJob::launcher()).canonicalFilePath();
    QList<qint64> found;
    for (const QString &task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(u"/proc/self/task/%1/children"_s.arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            if (processExists(pid.toLongLong()) && programOf(pid.toLongLong()) == launcher)
                found.append(pid.toLongLong());
        }
    }
    return found;
}

// Runs the script as a job to its end and gives the lines it printed; none when it did not end.
std::optional<QStringList> linesToTheEnd(ChildJob &job, const QString &script)
{
    QSignalSpy lines(&job, &ChildJob::lineRead);
    QSignalSpy finished(&job, &ChildJob::finished);
    if (!job.start(shell(script)) || !finished.wait(10000))
        return std::nullopt;
    QStringList texts;
    for (const QList<QVariant> &line : std::as_const(lines))
        texts.append(line.first().toString());
    return texts;
}

// Runs the script as a job and gives the first line it prints (it then keeps running).
QString firstLineOf(ChildJob &job, const QString &script)
{
    QSignalSpy lines(&job, &ChildJob::lineRead);
    if (!job.start(shell(script)) || !lines.wait(10000))
        return QString();
    return lines.first().first().toString();
}

} // namespace

class TestChildJob final : public QObject
{
    Q_OBJECT

private slots:
    void linesArriveWhileTheChildRuns();
    void endsAreToldApart_data();
    void endsAreToldApart();
    void cancelEndsTheChildAtOnce();
    void destroyingTheJobEndsTheChild();
    void startedThroughTheLauncher();
    void startsWhateverTheCurrentFolderHolds();
    void aLauncherRunsOnlyMessagesOfItsVersion_data();
    void aLauncherRunsOnlyMessagesOfItsVersion();
    void aLauncherKeptReadyRunsTheNextChild_data();
    void aLauncherKeptReadyRunsTheNextChild();
    void aLauncherKeptReadyGivesTheChildTheStateAtItsStart();
    void noLauncherIsLeftOnceNoneIsKeptReady();
    void everythingStartedEndsAtCancel_data();
    void everythingStartedEndsAtCancel();
    void whatTheChildLeavesRunningEndsWithIt();
    void aKilledLauncherTakesEverythingWithIt_data();
    void aKilledLauncherTakesEverythingWithIt();
    void aStoppedLauncherKeptReadyIsGivenUp();
    void aLateLauncherIsGivenUpWithAllItStarted();
    void theLastLinesArriveWithTheEnd_data();
    void theLastLinesArriveWithTheEnd();
    void aClosedReaderEndsTheChild_data();
    void aClosedReaderEndsTheChild();
    void everythingStartedDiesWithTheProgram_data();
    void everythingStartedDiesWithTheProgram();
};

void TestChildJob::linesArriveWhileTheChildRuns()
{
    ChildJob job;
    QSignalSpy lines(&job, &ChildJob::lineRead);
    QSignalSpy finished(&job, &ChildJob::finished);
    // The child stays alive until cancelled: its lines must come before its end.
    QVERIFY(job.start(shell(u"printf 'Duration: 1\\rtime=0.5\\n'; exec sleep 60"_s)));
    QTRY_COMPARE(lines.count(), 2);
    QCOMPARE(lines.at(0).first().toString(), u"Duration: 1"_s);
    QCOMPARE(lines.at(1).first().toString(), u"time=0.5"_s);
    QVERIFY(job.isRunning());
    QCOMPARE(finished.count(), 0);
    job.cancel();
}

void TestChildJob::endsAreToldApart_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<ChildEnd>("end");
    QTest::addColumn<bool>("success");
    QTest::newRow("exit 0") << u"exit 0"_s << ChildEnd::Exited << true;
    QTest::newRow("exit 3") << u"exit 3"_s << ChildEnd::Exited << false;
    QTest::newRow("killed from outside") << u"kill -9 $$"_s << ChildEnd::Crashed << false;
}

void TestChildJob::endsAreToldApart()
{
    QFETCH(QString, script);
    QFETCH(ChildEnd, end);
    QFETCH(bool, success);
    ChildJob job;
    QSignalSpy finished(&job, &ChildJob::finished);
    QVERIFY(job.start(shell(script)));
    QVERIFY(finished.wait(10000));
    QCOMPARE(job.end(), end);
    QCOMPARE(job.exitStatus() == 0, success);
}

void TestChildJob::cancelEndsTheChildAtOnce()
{
    ChildJob job;
    QSignalSpy lines(&job, &ChildJob::lineRead);
    QSignalSpy finished(&job, &ChildJob::finished);
    QVERIFY(job.start(shell(u"echo $$; exec sleep 60"_s)));
    QVERIFY(lines.wait(10000));
    const qint64 pid = lines.first().first().toString().toLongLong();
    QVERIFY(processExists(pid));
    job.cancel();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(job.end(), ChildEnd::Cancelled);
    QVERIFY(job.exitStatus() != 0);
    QVERIFY(!job.isRunning());
    QVERIFY(!processExists(pid));
}

void TestChildJob::destroyingTheJobEndsTheChild()
{
    qint64 pid = 0;
    {
        ChildJob job;
        QSignalSpy lines(&job, &ChildJob::lineRead);
        QVERIFY(job.start(shell(u"echo $$; exec sleep 60"_s)));
        QVERIFY(lines.wait(10000));
        pid = lines.first().first().toString().toLongLong();
        QVERIFY(processExists(pid));
    }
    QVERIFY(!processExists(pid));
}

void TestChildJob::startedThroughTheLauncher()
{
    ChildJob job;
    QSignalSpy lines(&job, &ChildJob::lineRead);
    QVERIFY(job.start(shell(u"echo $PPID; exec sleep 60"_s)));
    QVERIFY(lines.wait(10000));
    const qint64 parent = lines.first().first().toString().toLongLong();
    QCOMPARE(programOf(parent), QFileInfo(ChildJob::launcher()).canonicalFilePath());
    job.cancel();
}

// Files named like system libraries in the current folder are never loaded by the launcher.
void TestChildJob::startsWhateverTheCurrentFolderHolds()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &name : {u"libc.so.6"_s, u"libstdc++.so.6"_s, u"libm.so.6"_s, u"libgcc_s.so.1"_s})
        QVERIFY(testfiles::writeFile(folder.filePath(name), "not a library"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    ChildJob job;
    QCOMPARE(linesToTheEnd(job, u"echo started"_s), QStringList{u"started"_s});
    QCOMPARE(job.exitStatus(), 0);
}

void TestChildJob::aLauncherRunsOnlyMessagesOfItsVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("runs");
    QTest::newRow("its own") << int(launcherwire::kVersion) << true;
    QTest::newRow("a later one") << int(launcherwire::kVersion) + 1 << false;
    QTest::newRow("an earlier one") << int(launcherwire::kVersion) - 1 << false;
}

// A launcher started ahead, as a job starts one, is sent a message by the wire's own encoder
// with the version changed: it refuses it, says so and does not run the program.
void TestChildJob::aLauncherRunsOnlyMessagesOfItsVersion()
{
    QFETCH(const int, version);
    QFETCH(const bool, runs);
    QTemporaryDir dir;
    const QString ran = dir.filePath(u"ran"_s);
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const int inherited = ::fcntl(ends[1], F_DUPFD, 3); // without close-on-exec
    ::close(ends[1]);
    const auto closeControl = qScopeGuard([&ends] { ::close(ends[0]); });
    QProcess launcher;
    launcher.start(ChildJob::launcher(), {QString::number(::getpid()), u"--ahead"_s, QString::number(inherited)});
    QVERIFY(launcher.waitForStarted(10000));
    ::close(inherited);

    QByteArray text;
    for (const QByteArray &argument :
         {QByteArray("/bin/sh"), QByteArray("-c"), QByteArray(": > \"$0\""), QFile::encodeName(ran)})
        text += argument + '\0';
    launcherwire::CommandHeader header;
    header.version = std::uint8_t(version);
    header.arguments = 4;
    header.textBytes = std::uint32_t(text.size());
    const int folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    QVERIFY(launcherwire::sendCommand(ends[0], header, &folder, 1, text.constData(), size_t(text.size())));
    ::close(folder);
    launcherwire::Answer answer = 0;
    QCOMPARE(::recv(ends[0], &answer, sizeof answer, MSG_WAITALL), ssize_t(sizeof answer));
    QVERIFY(launcher.waitForFinished(10000));
    const QByteArray said = launcher.readAllStandardError();
    if (runs) {
        QVERIFY(answer > 1);
        QCOMPARE(launcher.exitCode(), 0);
        QVERIFY2(said.isEmpty(), said.constData());
        QVERIFY(QFileInfo::exists(ran));
    } else {
        QCOMPARE(answer, -EPROTO);
        QCOMPARE(launcher.exitCode(), 126);
        QCOMPARE(said,
                 u"brevanta-launch: refused a message of version %1; this launcher reads version %2\n"_s.arg(version)
                     .arg(launcherwire::kVersion)
                     .toUtf8());
        QVERIFY(!QFileInfo::exists(ran));
    }
}

void TestChildJob::aLauncherKeptReadyRunsTheNextChild_data()
{
    QTest::addColumn<bool>("killReady");
    QTest::newRow("the ready one") << false;
    QTest::newRow("a new one, the ready one having been killed") << true;
}

void TestChildJob::aLauncherKeptReadyRunsTheNextChild()
{
    QFETCH(bool, killReady);
    const ChildJob::KeepLauncherReady ready;
    ChildJob first;
    const qint64 firstLauncher = firstLineOf(first, u"echo $PPID; exec sleep 60"_s).toLongLong();
    QVERIFY(firstLauncher > 0);
    // Started ahead of the next child, while the first one runs.
    QList<qint64> waiting;
    QTRY_VERIFY((waiting = runningLaunchers()).size() == 2);
    waiting.removeAll(firstLauncher);
    QCOMPARE(waiting.size(), 1);
    if (killReady) {
        ::kill(pid_t(waiting.first()), SIGKILL);
        QTRY_VERIFY(!processExists(waiting.first()));
    }
    ChildJob second;
    const qint64 secondLauncher = firstLineOf(second, u"echo $PPID; exec sleep 60"_s).toLongLong();
    QVERIFY(secondLauncher > 0);
    if (killReady)
        QVERIFY(secondLauncher != waiting.first() && secondLauncher != firstLauncher);
    else
        QCOMPARE(secondLauncher, waiting.first());
    first.cancel();
    second.cancel();
}

// A launcher started ahead must not hand on the environment or the folder of its own start.
void TestChildJob::aLauncherKeptReadyGivesTheChildTheStateAtItsStart()
{
    const ChildJob::KeepLauncherReady ready;
    ChildJob first;
    QVERIFY(!firstLineOf(first, u"echo started; exec sleep 60"_s).isEmpty());
    QTRY_COMPARE(runningLaunchers().size(), 2);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString inside = folder.filePath(u"it's a \"$folder\" é"_s);
    QVERIFY(QDir().mkpath(inside));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(inside));
    const auto back = qScopeGuard([&] {
        QDir::setCurrent(before);
        qunsetenv("BREVANTA_CHILD_MARK");
    });
    qputenv("BREVANTA_CHILD_MARK", "set after the launcher started");

    ChildJob second;
    QCOMPARE(linesToTheEnd(second, u"echo \"$BREVANTA_CHILD_MARK\"; pwd -P"_s),
             QStringList({u"set after the launcher started"_s, QFileInfo(inside).canonicalFilePath()}));
    first.cancel();
}

void TestChildJob::noLauncherIsLeftOnceNoneIsKeptReady()
{
    {
        const ChildJob::KeepLauncherReady ready;
        ChildJob job; // silent: the next launcher is started at its end
        QVERIFY(linesToTheEnd(job, u"exit 0"_s));
        QTRY_COMPARE(runningLaunchers().size(), 1);
        {
            const ChildJob::KeepLauncherReady inner; // kept ready as long as any asks for it
        }
        QCOMPARE(runningLaunchers().size(), 1);
    }
    QCOMPARE(runningLaunchers(), QList<qint64>());
    ChildJob job;
    QVERIFY(linesToTheEnd(job, u"exit 0"_s));
    QCOMPARE(runningLaunchers(), QList<qint64>());
}

void TestChildJob::everythingStartedEndsAtCancel_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("destroy");
    for (const bool destroy : {false, true}) {
        const QString way = destroy ? u"job destroyed"_s : u"cancelled"_s;
        QTest::newRow(qPrintable(way + u", wrapper without exec"_s))
            << u"sh -c 'echo $$; exec sleep 300'; true"_s << destroy;
        QTest::newRow(qPrintable(way + u", wrapper starting it in the background"_s))
            << u"sleep 300 & echo $!; wait"_s << destroy;
    }
}

void TestChildJob::everythingStartedEndsAtCancel()
{
    QFETCH(QString, script);
    QFETCH(bool, destroy);
    auto job = std::make_unique<ChildJob>();
    QSignalSpy lines(job.get(), &ChildJob::lineRead);
    QVERIFY(job->start(shell(script)));
    QVERIFY(lines.wait(10000));
    const qint64 started = lines.first().first().toString().toLongLong();
    QTRY_COMPARE(programOf(started), u"/usr/bin/sleep"_s);
    if (destroy)
        job.reset();
    else
        job->cancel();
    // cancel() returns once the child is gone; what it started is gone with it.
    QVERIFY2(!processExists(started), "a process the child started outlived it");
}

void TestChildJob::whatTheChildLeavesRunningEndsWithIt()
{
    ChildJob job;
    QSignalSpy lines(&job, &ChildJob::lineRead);
    QSignalSpy finished(&job, &ChildJob::finished);
    QVERIFY(job.start(shell(u"sleep 300 & echo $!; exit 0"_s)));
    QVERIFY(finished.wait(10000));
    QCOMPARE(job.end(), ChildEnd::Exited);
    QCOMPARE(job.exitStatus(), 0);
    QCOMPARE(lines.count(), 1);
    QVERIFY(!processExists(lines.first().first().toString().toLongLong()));
}

void TestChildJob::aKilledLauncherTakesEverythingWithIt_data()
{
    QTest::addColumn<QString>("script");
    addWrapperRows(u"launcher killed"_s);
    QTest::newRow("the program itself") << u"echo $$; exec sleep 300"_s;
}

// Killed outright, the launcher cannot end its child's group: the child dies with it (its
// parent-death signal), and the job ends the rest of the group it was told of.
void TestChildJob::aKilledLauncherTakesEverythingWithIt()
{
    QFETCH(QString, script);
    ChildJob job;
    QSignalSpy lines(&job, &ChildJob::lineRead);
    QSignalSpy finished(&job, &ChildJob::finished);
    QVERIFY(job.start(shell(script)));
    QVERIFY(lines.wait(10000));
    const qint64 started = lines.first().first().toString().toLongLong();
    QTRY_COMPARE(programOf(started), u"/usr/bin/sleep"_s);
    const QList<qint64> launchers = runningLaunchers();
    QCOMPARE(launchers.size(), 1);
    ::kill(pid_t(launchers.first()), SIGKILL);
    QVERIFY(finished.wait(10000));
    QCOMPARE(job.end(), ChildEnd::Crashed);
    QTRY_VERIFY2(!processExists(started), "a process the child started outlived its launcher");
}

void TestChildJob::aStoppedLauncherKeptReadyIsGivenUp()
{
    const ChildJob::KeepLauncherReady ready;
    ChildJob first;
    const qint64 firstLauncher = firstLineOf(first, u"echo $PPID; exec sleep 60"_s).toLongLong();
    QList<qint64> waiting;
    QTRY_VERIFY((waiting = runningLaunchers()).size() == 2);
    waiting.removeAll(firstLauncher);
    QCOMPARE(waiting.size(), 1);
    ::kill(pid_t(waiting.first()), SIGSTOP);
    // Told what to run, it cannot answer: the job starts the child through another one.
    ChildJob second;
    const std::optional<QStringList> lines = linesToTheEnd(second, u"echo \"ran under $PPID\""_s);
    QVERIFY(lines);
    QCOMPARE(second.end(), ChildEnd::Exited);
    QCOMPARE(lines->size(), 1);
    QVERIFY2(lines->first() != u"ran under %1"_s.arg(waiting.first()), qPrintable(lines->first()));
    QTRY_VERIFY2(!processExists(waiting.first()), "the stopped launcher was left");
    first.cancel();
}

// A launcher that started the child but does not answer in time (starved or stopped right
// after the start) is given up with everything it started, even what a wrapper left in its
// group; the child is not started again through another launcher.
void TestChildJob::aLateLauncherIsGivenUpWithAllItStarted()
{
    ChildJob::setLauncher(QStringLiteral(BREVANTA_SILENT_LAUNCHER));
    const auto restore = qScopeGuard([] { ChildJob::setLauncher(QStringLiteral(BREVANTA_LAUNCHER)); });
    ChildJob job;
    QSignalSpy lines(&job, &ChildJob::lineRead);
    QSignalSpy finished(&job, &ChildJob::finished);
    QVERIFY(job.start(shell(u"sleep 300 & echo \"started $!\"; wait"_s)));
    QVERIFY(finished.wait(30000));
    QCOMPARE(job.end(), ChildEnd::FailedToStart);
    QStringList started;
    for (const QList<QVariant> &line : std::as_const(lines))
        started.append(line.first().toString());
    QCOMPARE(started.size(), 1); // once, never again through another launcher
    const qint64 left = started.first().section(u' ', 1).toLongLong();
    QVERIFY(left > 0);
    QTRY_VERIFY2(!processExists(left), "what the late launcher's child started was left running");
}

// The launcher hands the child's output on in pieces; what is still held when the child ends
// comes before finished(), however the child ended and whatever still holds its output open.
void TestChildJob::theLastLinesArriveWithTheEnd_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<ChildEnd>("end");
    const QString lines = u"echo first; i=0; while [ $i -lt 3000 ]; do echo line $i; i=$((i+1)); done; "_s;
    QTest::newRow("exits") << lines + u"echo last"_s << ChildEnd::Exited;
    QTest::newRow("last line on standard error") << lines + u"echo last >&2"_s << ChildEnd::Exited;
    QTest::newRow("last line unended") << lines + u"printf last"_s << ChildEnd::Exited;
    QTest::newRow("killed") << lines + u"echo last; kill -9 $$"_s << ChildEnd::Crashed;
    QTest::newRow("something left running holds the output") << lines + u"sleep 300 & echo last"_s << ChildEnd::Exited;
}

void TestChildJob::theLastLinesArriveWithTheEnd()
{
    QFETCH(QString, script);
    QFETCH(ChildEnd, end);
    ChildJob job;
    QStringList lines;
    bool endedFirst = false;
    connect(&job, &ChildJob::lineRead, this, [&](const QString &line) {
        endedFirst = endedFirst || job.end() != ChildEnd::NotEnded;
        lines.append(line);
    });
    QSignalSpy finished(&job, &ChildJob::finished);
    QVERIFY(job.start(shell(script)));
    QVERIFY(finished.wait(20000));
    QCOMPARE(job.end(), end);
    QVERIFY(!endedFirst);
    QCOMPARE(lines.size(), 3002);
    QCOMPARE(lines.first(), u"first"_s);
    QCOMPARE(lines.at(1500), u"line 1499"_s);
    QCOMPARE(lines.last(), u"last"_s);
    QCOMPARE(job.outputTail().last(), u"last"_s);
}

// Run by hand with its output into a pipe: once nobody reads that pipe, the child's group ends
// and the launcher leaves, whether the child still writes or is silent.
void TestChildJob::aClosedReaderEndsTheChild_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("readFirst");
    QTest::newRow("silent child") << u"sleep 300 & echo $!; wait"_s << true;
    QTest::newRow("child writing on") << u"trap '' PIPE; sleep 300 & echo $!; while :; do echo tick; sleep 0.01; done"_s
                                      << true;
    QTest::newRow("reader gone before the first line")
        << u"trap '' PIPE; while :; do echo tick; sleep 0.01; done"_s << false;
}

void TestChildJob::aClosedReaderEndsTheChild()
{
    QFETCH(QString, script);
    QFETCH(bool, readFirst);
    int output[2];
    QVERIFY(::pipe2(output, O_CLOEXEC) == 0);
    const QByteArray launcher = QFile::encodeName(ChildJob::launcher());
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    const QByteArray command = script.toUtf8();
    const char *arguments[] = {
        launcher.constData(), parent.constData(), "-", "/bin/sh", "-c", command.constData(), nullptr};
    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        ::execv(arguments[0], const_cast<char *const *>(arguments));
        ::_exit(127);
    }
    ::close(output[1]);
    qint64 started = 0;
    if (readFirst) {
        QByteArray line;
        char c = 0;
        while (::read(output[0], &c, 1) == 1 && c != '\n')
            line.append(c);
        started = line.toLongLong();
        QTRY_COMPARE(programOf(started), u"/usr/bin/sleep"_s);
    }
    ::close(output[0]);
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 20000);
    ::waitpid(pid, nullptr, WNOHANG);
    if (readFirst)
        QVERIFY2(!processExists(started), "what the child started outlived its reader");
}

void TestChildJob::everythingStartedDiesWithTheProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("wholeGroup"); // as a terminal's Ctrl-C reaches the program's group
    QTest::addColumn<QString>("script");
    const struct
    {
        const char *name;
        int signalNumber;
        bool wholeGroup;
    } ways[] = {{"SIGKILL, no chance to clean up", SIGKILL, false},
                {"SIGTERM", SIGTERM, false},
                {"SIGINT", SIGINT, false},
                {"SIGHUP", SIGHUP, false},
                {"Ctrl-C to the program's group", SIGINT, true}};
    for (const auto &way : ways) {
        for (const auto &[row, script] :
             {std::pair{"plain child", u"echo $$; exec sleep 300"_s},
              std::pair{"wrapper without exec", u"sh -c 'echo $$; exec sleep 300'; true"_s},
              std::pair{"wrapper starting it in the background", u"sleep 300 & echo $!; wait"_s}})
            QTest::addRow("%s, %s", way.name, row) << way.signalNumber << way.wholeGroup << script;
    }
}

void TestChildJob::everythingStartedDiesWithTheProgram()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, wholeGroup);
    QFETCH(QString, script);
    QProcess holder;
    const qint64 started = startHolder(holder, script);
    QVERIFY(processExists(started));
    QTRY_COMPARE(programOf(started), u"/usr/bin/sleep"_s);
    const pid_t program = pid_t(holder.processId());
    ::kill(wholeGroup ? -program : program, signalNumber);
    QVERIFY(holder.waitForFinished(10000));
    if (signalNumber != SIGKILL) { // asked to end: it ends its child and leaves by itself
        QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(holder.exitCode(), 128 + signalNumber);
        // Ended before the program left, not later by others.
        QVERIFY2(!processExists(started), "a process the child started outlived the program");
    }
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(started), 10000);
}

QTEST_GUILESS_MAIN(TestChildJob)
#include "tst_childjob.moc"
