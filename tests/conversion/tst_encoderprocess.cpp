// The encoder's process, through the built program with the real encoder: what runs is the
// program's own encoder whatever is done to TEMP, it runs where TEMP forbids running, and
// everything it starts ends with it.

#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace brevanta;

using namespace Qt::StringLiterals;

namespace {

// Path of the built command-line program, given by the build as BREVANTA_CLI; most tests run it
// from here, while programWithoutItsLauncherSaysSoOnce runs a copy of it.
const QString kProgram = QStringLiteral(BREVANTA_CLI);

// Alive and not a zombie.
bool processExists(qint64 pid)
{
    // A process id of 0 or less, as findProcess returns when it finds nothing, gives false: open
    // is never tried for it.
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter comes after the parenthesised command name and a space. Searching for the
    // last ')' keeps a name that holds ')' from moving it: for "123 (a)b) S 1" it lands on 'S'.
    const qsizetype state = line.lastIndexOf(')') + 2;
    // The bounds test covers a line cut short before its state letter.
    return state < line.size() && line.at(state) != 'Z';
}

// A running process whose first argument ends with the name and whose arguments hold the text.
qint64 findProcess(const QString &nameEnding, const QString &text)
{
    // Only entries whose names begin with a digit are processes; this leaves out entries such as
    // /proc/self.
    const QStringList pids = QDir(u"/proc"_s).entryList({u"[0-9]*"_s}, QDir::Dirs);
    for (const QString &pid : pids) {
        QFile file(u"/proc/"_s + pid + u"/cmdline"_s);
        // A process that ended after the listing, or one whose cmdline cannot be read, is passed
        // over.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // cmdline ends every argument with a NUL, so the first element is the name the process was
        // started as.
        const QList<QByteArray> arguments = file.readAll().split('\0');
        if (arguments.isEmpty() || !QString::fromLocal8Bit(arguments.first()).endsWith(nameEnding))
            continue;
        // The source is named in the arguments, or handed to it open as its descriptor 3.
        const QString handed = QFileInfo(u"/proc/"_s + pid + u"/fd/3"_s).symLinkTarget();
        // The descriptor check does not depend on the argument, so a match on descriptor 3 returns
        // on the first pass. Any match counts only while the process is still alive and not a
        // zombie.
        for (const QByteArray &argument : arguments) {
            if ((QString::fromLocal8Bit(argument).contains(text) || handed.contains(text))
                && processExists(pid.toLongLong()))
                return pid.toLongLong();
        }
    }
    // 0 means no match, and QTRY_VERIFY in the caller keeps trying.
    return 0;
}

// A shell line run in a mount and process namespace of its own before the program: there
// TEMP can be a small or noexec file system, and programs held in memory can be refused.
QStringList isolated(const QString &setUp, const QStringList &programAndArguments)
{
    // The shell runs setUp first and, only if it succeeds, replaces itself with the program. The
    // "sh" after the line becomes $0, so the program and its arguments are "$1" onwards.
    return QStringList{u"-m"_s, u"-p"_s, u"-f"_s, u"--mount-proc"_s, u"sh"_s, u"-c"_s, setUp + u" && exec \"$@\""_s,
                       u"sh"_s}
           + programAndArguments;
}

// Used as a setUp of its own or added after one; the tests that use it expect messages naming
// vm.memfd_noexec as the refusal.
const QString kRefuseMemory = u"echo 2 > /proc/sys/vm/memfd_noexec"_s;

bool canIsolate()
{
    // Tries the full isolation, including the refusal, with `true` as the program, so the tests
    // that need isolation skip wherever unshare or the write to the setting fails.
    return testfiles::run(u"unshare"_s, isolated(kRefuseMemory, {u"true"_s}));
}

} // namespace

// Each slot starts the program, or its launcher, as a separate process, then checks its exit code,
// its standard error and the files left in a fresh work folder.
class TestEncoderProcess final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and each data row, so every row gets a folder
    // of its own.
    void init();
    void encoderRunsWhereTempForbidsIt_data();
    void encoderRunsWhereTempForbidsIt();
    void swappedFolderNeverRunsAnotherProgram_data();
    void swappedFolderNeverRunsAnotherProgram();
    void everyProcessOfAWrappedEncoderEnds_data();
    void everyProcessOfAWrappedEncoderEnds();
    void programWithoutItsLauncherSaysSoOnce();
    void temporaryFolderWhereMemoryIsRefused_data();
    void temporaryFolderWhereMemoryIsRefused();
    void launcherStartedWithClosedStreams();

private:
    // Valid only after init has made m_work.
    QString path(const QString &name) const { return m_work->filePath(name); }
    void startCli(QProcess &process, const QString &temp, const QString &systemTemp, const QStringList &arguments,
                  const QString &setUp = {}) const;
    // Replaced in each init; destroying the previous QTemporaryDir removes the previous row's
    // folder.
    std::unique_ptr<QTemporaryDir> m_work;
};

void TestEncoderProcess::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    // Reachable by another user, who may then write only where a folder lets them.
    QCOMPARE(::chmod(QFile::encodeName(m_work->path()).constData(), 0711), 0);
}

void TestEncoderProcess::startCli(QProcess &process, const QString &temp, const QString &systemTemp,
                                  const QStringList &arguments, const QString &setUp) const
{
    // TEMP is the folder the program is asked to use, and TMPDIR is the system folder it falls
    // back to, as the "Using … instead" messages below show.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TEMP"_s, temp);
    environment.insert(u"TMPDIR"_s, systemTemp);
    process.setProcessEnvironment(environment);
    // Working here makes "$PWD" in a setUp line the work folder, which the not-UTF-8 case relies
    // on.
    process.setWorkingDirectory(m_work->path());
    // With nothing to read on standard input, the program cannot wait on the terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    // An empty setUp runs the program directly; otherwise it runs inside unshare after setUp.
    if (setUp.isEmpty()) {
        process.setProgram(kProgram);
        process.setArguments(arguments);
    } else {
        process.setProgram(u"unshare"_s);
        process.setArguments(isolated(setUp, QStringList{kProgram} + arguments));
    }
    // Returns at once: every caller waits for the process itself.
    process.start();
}

void TestEncoderProcess::encoderRunsWhereTempForbidsIt_data()
{
    QTest::addColumn<QString>("mountOptions"); // of TEMP
    QTest::addColumn<bool>("memoryRefused");
    QTest::addColumn<QString>("reason"); // empty: converted
    // Rows with an empty reason convert, because one way to run the encoder still works: memory,
    // or a TEMP that allows running and has room.
    QTest::newRow("TEMP noexec") << u"noexec,size=64m"_s << false << QString();
    QTest::newRow("TEMP too small for the encoder") << u"size=256k"_s << false << QString();
    QTest::newRow("memory refused, TEMP usable") << u"size=256m"_s << true << QString();
    QTest::newRow("TEMP noexec, memory refused")
        << u"noexec,size=64m"_s << true << u"Programs cannot run from {temp}: it is mounted noexec"_s;
    QTest::newRow("TEMP too small, memory refused")
        << u"size=256k"_s << true << u"There is no space left for the encoder in {temp}"_s;
}

void TestEncoderProcess::encoderRunsWhereTempForbidsIt()
{
    QFETCH(QString, mountOptions);
    QFETCH(bool, memoryRefused);
    QFETCH(QString, reason);
    if (!canIsolate())
        QSKIP("no private mount and process namespace here (unshare needs root or user namespaces)");
    // The space, dollar sign and quotes in the name check that both setUp, which uses "$TEMP"
    // rather than the text, and the program handle it quoted.
    const QString temp = path(u"temp $ 'q'"_s);
    QVERIFY(QDir().mkpath(temp));
    QVERIFY(testfiles::makeAvi(path(u"clip.avi"_s)));
    // The tmpfs is mounted over TEMP only inside the private mount namespace, so the folder
    // outside keeps nothing of it.
    QString setUp = u"mount -t tmpfs -o "_s + mountOptions + u" tmpfs \"$TEMP\""_s;
    if (memoryRefused)
        setUp += u" && "_s + kRefuseMemory;
    QProcess process;
    startCli(process, temp, temp, {u"--quiet"_s, path(u"clip.avi"_s)}, setUp);
    QVERIFY(process.waitForFinished(120000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (reason.isEmpty()) {
        QVERIFY2(process.exitCode() == 0, qPrintable(errors));
        QCOMPARE(testfiles::probe(path(u"clip.wmv"_s)).videoCodec, u"wmv2"_s);
        return;
    }
    // The expected message chains the source, the failure to place the encoder, the refusal of
    // memory and then the row's reason about TEMP.
    QCOMPARE(process.exitCode(), 1);
    reason.replace(u"{temp}"_s, temp);
    QVERIFY2(
        errors.contains(
            u"failed "_s + path(u"clip.avi"_s)
            + u": The encoder could not be put in place: The system refuses to run programs held in memory (vm.memfd_noexec). "_s
            + reason),
        qPrintable(errors));
    // A failed run leaves no output behind.
    QVERIFY(!QFileInfo::exists(path(u"clip.wmv"_s)));
}

void TestEncoderProcess::swappedFolderNeverRunsAnotherProgram_data()
{
    QTest::addColumn<bool>("othersCanWrite"); // TEMP: else private, the run folder swapped anyway
    QTest::newRow("another user swaps the run folder in a TEMP others can write") << true;
    QTest::newRow("the run folder swapped in a private TEMP") << false;
}

void TestEncoderProcess::swappedFolderNeverRunsAnotherProgram()
{
    QFETCH(bool, othersCanWrite);
    if (!canIsolate())
        QSKIP("no private mount and process namespace here (unshare needs root or user namespaces)");
    // Programs held in memory refused, so the encoder goes to a run folder inside TEMP.
    const QString systemTemp = path(u"system temp"_s);
    // In the private case TEMP is the system folder itself, so there is nowhere else to fall back
    // to and the run folder is made where the swap happens.
    const QString temp = othersCanWrite ? path(u"shared temp"_s) : systemTemp;
    QVERIFY(QDir().mkpath(temp) && QDir().mkpath(systemTemp));
    if (othersCanWrite)
        QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 0777), 0);
    const QString theirsRan = path(u"theirs ran"_s);
    // The first source is long enough to be caught running; later ones follow it.
    QVERIFY(testfiles::makeAvi(path(u"clip1.avi"_s), 600.0));
    QVERIFY(testfiles::makeAvi(path(u"clip2.avi"_s)));
    QVERIFY(testfiles::makeAvi(path(u"clip3.avi"_s)));

    QProcess process;
    // With one job at a time the files start one after another, so a swap made during the first
    // applies when the later ones start.
    startCli(process, temp, systemTemp,
             {u"--quiet"_s, u"--jobs"_s, u"1"_s, path(u"clip1.avi"_s), path(u"clip2.avi"_s), path(u"clip3.avi"_s)},
             kRefuseMemory);
    // Held still while the folder is swapped, so the swap is done before the next file starts.
    qint64 encoder = 0;
    // Looks for the placed encoder copy working on clip1, or on clip2 if clip1 has already ended,
    // and keeps its process id.
    QTRY_VERIFY_WITH_TIMEOUT((encoder = findProcess(u"/ffmpeg.exe"_s, path(u"clip1.avi"_s))) != 0
                                 || (encoder = findProcess(u"/ffmpeg.exe"_s, path(u"clip2.avi"_s))) != 0,
                             30000);
    // Stopped, the encoder cannot end and let the next file start before the swap is complete.
    QCOMPARE(::kill(pid_t(encoder), SIGSTOP), 0);
    // For each run folder in TEMP ($1): renames it, makes an empty folder under the old name and
    // puts an executable ffmpeg.exe there that writes "theirs" into $2 and fails. A name that
    // matches nothing stays as the literal pattern and is skipped by the -d test.
    const QString swap = u"for run in \"$1\"/brevanta-run-*; do [ -d \"$run\" ] || continue; "
                         "mv \"$run\" \"$run.gone\" && mkdir \"$run\" && "
                         "printf '#!/bin/sh\\necho theirs > \"%s\"\\nexit 1\\n' \"$2\" > \"$run/ffmpeg.exe\" && "
                         "chmod 755 \"$run/ffmpeg.exe\" || exit 1; done"_s;
    // "sh" is $0, so TEMP is $1 and the marker file is $2.
    const QStringList shell{u"sh"_s, u"-c"_s, swap, u"sh"_s, temp, theirsRan};
    // In the shared case the swap runs as user and group 65534 with no other groups; in the
    // private case it runs as the test's own user.
    const bool swapped =
        othersCanWrite ? testfiles::run(
            u"setpriv"_s, QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s} + shell)
                       : testfiles::run(shell.first(), shell.mid(1));
    // The encoder is resumed before `swapped` is checked, so a failed swap cannot leave it stopped
    // and the program hanging.
    QCOMPARE(::kill(pid_t(encoder), SIGCONT), 0);
    QVERIFY(swapped);
    QVERIFY(process.waitForFinished(120000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 0, qPrintable(errors));
    // All three outputs must convert, and the planted program must not have run.
    QVERIFY2(!QFileInfo::exists(theirsRan), "another program ran as the encoder");
    for (const QString &output : {u"clip1.wmv"_s, u"clip2.wmv"_s, u"clip3.wmv"_s})
        QCOMPARE(testfiles::probe(path(output)).videoCodec, u"wmv2"_s);
    // In the shared case TEMP is refused before the run starts, with the system folder used
    // instead, and TEMP is left empty.
    if (othersCanWrite) {
        // Refused before anything ran: nothing of the run was ever there to swap.
        QVERIFY2(errors.contains(u"The temporary folder "_s + temp + u" is not used for the encoder: "_s + temp
                                 + u" can be written by other users. Using "_s + systemTemp + u" instead."_s),
                 qPrintable(errors));
        QVERIFY(QDir(temp).isEmpty());
    }
}

void TestEncoderProcess::everyProcessOfAWrappedEncoderEnds_data()
{
    QTest::addColumn<QByteArray>("wrapper");
    QTest::addColumn<int>("signalNumber");
    // A negative process id sends the signal to the whole process group.
    QTest::addColumn<bool>("wholeGroup"); // as a terminal's Ctrl-C reaches the program's group
    // Each wrapper notes the process id of the FFmpeg it starts, which must end with the program.
    const std::pair<const char *, QByteArray> wrappers[] = {
        {"wrapper without exec",
         "#!/bin/sh\nsh -c 'echo $$ >> \"$PIDS\"; exec ffmpeg -nostdin -re \"$@\"' sh \"$@\"\necho after\n"},
        {"wrapper starting FFmpeg in the background",
         "#!/bin/sh\nffmpeg -nostdin -re \"$@\" &\necho $! >> \"$PIDS\"\nwait\n"}};
    // Crossed with the two wrappers, this gives ten rows, each named "wrapper, way".
    const struct
    {
        const char *name;
        int signalNumber;
        bool wholeGroup;
    } ways[] = {{"SIGINT", SIGINT, false},
                {"SIGTERM", SIGTERM, false},
                {"SIGHUP", SIGHUP, false},
                {"Ctrl-C to the group", SIGINT, true},
                {"SIGKILL", SIGKILL, false}};
    // In both wrappers the program's own child is the script, not FFmpeg: the first keeps running
    // after FFmpeg to print "after", and the second waits on a background FFmpeg.
    for (const auto &[name, script] : wrappers) {
        for (const auto &way : ways)
            QTest::addRow("%s, %s", name, way.name) << script << way.signalNumber << way.wholeGroup;
    }
}

void TestEncoderProcess::everyProcessOfAWrappedEncoderEnds()
{
    QFETCH(QByteArray, wrapper);
    QFETCH(int, signalNumber);
    QFETCH(bool, wholeGroup);
    const QString encoder = path(u"wrap.sh"_s);
    const QString pids = path(u"pids"_s);
    QVERIFY(testfiles::writeFile(encoder, wrapper));
    QCOMPARE(::chmod(QFile::encodeName(encoder).constData(), 0700), 0);
    // One minute long at real-time pace, so FFmpeg is still running when the signal arrives.
    QVERIFY(testfiles::makeAvi(path(u"clip.avi"_s), 60.0));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PIDS"_s, pids);
    // TEMP, the source and the output all lie in the work folder, so the later search for
    // unfinished files covers all of them.
    environment.insert(u"TEMP"_s, m_work->path());
    process.setProcessEnvironment(environment);
    process.setProgram(kProgram);
    process.setArguments({u"--quiet"_s, u"--encoder"_s, encoder, path(u"clip.avi"_s)});
    process.setStandardInputFile(QProcess::nullDevice());
    // Makes the program lead its own group, so the group signal reaches the program and what it
    // started but not the test.
    process.setChildProcessModifier([] { ::setpgid(0, 0); }); // as a shell starts a command
    process.start();
    QVERIFY(process.waitForStarted());
    // FFmpeg reads its source at its own pace (-re): it runs for a minute unless ended.
    QTRY_VERIFY_WITH_TIMEOUT(!testfiles::contents(pids).isEmpty(), 20000);
    // trimmed drops the newline so the number parses.
    const qint64 ffmpeg = testfiles::contents(pids).trimmed().toLongLong();
    // Waits until that process id names the FFmpeg executable itself, after the sh -c of the first
    // wrapper has replaced itself with it.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(u"/proc/%1/exe"_s.arg(ffmpeg)).symLinkTarget(), u"/usr/bin/ffmpeg"_s, 20000);

    // QProcess's process id is the program itself, which leads its own group because of setpgid.
    const pid_t program = pid_t(process.processId());
    ::kill(wholeGroup ? -program : program, signalNumber);
    QVERIFY(process.waitForFinished(20000));
    // SIGKILL cannot be caught, so the program cannot clean up; only the later wait, where FFmpeg
    // must still end, applies.
    if (signalNumber != SIGKILL) {
        // The program must handle the signal and exit with 128 plus its number, as a shell reports
        // a death by signal: SIGINT (2) gives 130.
        QCOMPARE(process.exitCode(), 128 + signalNumber);
        // Ended by the program before it left, and its unfinished output removed.
        QVERIFY2(!processExists(ffmpeg), "FFmpeg outlived the program");
        // Hidden files are included, so an unfinished output with a leading dot is found too.
        QDirIterator unfinished(m_work->path(), {u"*unfinished*"_s}, QDir::Files | QDir::Hidden);
        QVERIFY(!unfinished.hasNext());
    }
    // Gives FFmpeg up to ten seconds to end after the program; for the caught signals this repeats
    // the check above.
    QTRY_VERIFY2_WITH_TIMEOUT(!processExists(ffmpeg), "FFmpeg outlived the program", 10000);
}

void TestEncoderProcess::programWithoutItsLauncherSaysSoOnce()
{
    // A copy of the program with no libexec folder beside its own.
    const QString program = path(u"bin/brevanta-cli"_s);
    // The launcher path in the expected message below is libexec/brevanta/brevanta-launch under
    // the work folder, the parent of bin.
    QVERIFY(QDir().mkpath(path(u"bin"_s)));
    QVERIFY(QFile::copy(kProgram, program));
    const QString encoder = path(u"encoder.sh"_s);
    // The encoder notes that it ran and then fails, so each source is started without a real
    // conversion.
    QVERIFY(testfiles::writeFile(encoder, "#!/bin/sh\necho ran >> \"$RUNS\"\nexit 1\n"));
    QCOMPARE(::chmod(QFile::encodeName(encoder).constData(), 0700), 0);
    // The sources are not real videos; only the script encoder reads them.
    QVERIFY(testfiles::writeFile(path(u"a.avi"_s), "video") && testfiles::writeFile(path(u"b.avi"_s), "video"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"RUNS"_s, path(u"runs"_s));
    process.setProcessEnvironment(environment);
    process.start(program, {u"--quiet"_s, u"--encoder"_s, encoder, path(u"a.avi"_s), path(u"b.avi"_s)});
    QVERIFY(process.waitForFinished(60000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // Two sources give two runs: children still start without the launcher.
    QCOMPARE(testfiles::contents(path(u"runs"_s)), QByteArray("ran\nran\n")); // it still works
    // Two children are started, but the warning appears only once.
    QCOMPARE(errors.count(u"brevanta-cli: no child launcher at "_s + path(u"libexec/brevanta/brevanta-launch"_s)
                          + u"; children are started by a full fork instead\n"_s),
             1);
}

void TestEncoderProcess::temporaryFolderWhereMemoryIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said"); // on standard error, {dir} the test's folder
    QTest::newRow("TEMP is /proc")
        << u"proc"_s
        << u"The system refuses to run programs held in memory (vm.memfd_noexec). Cannot make a folder for the "
           u"encoder in /proc: it takes no new folders"_s;
    // An empty expected text always matches, so this row checks only that the conversion succeeds.
    QTest::newRow("TEMP's name is not UTF-8") << u"not UTF-8"_s << QString();
    QTest::newRow("TEMP through a link another user owns")
        << u"their link"_s
        << u"The temporary folder {dir}/shared/temp is not used for the encoder: {dir}/shared/temp is a link that "
           u"belongs to another user. Using {dir}/system temp instead."_s;
}

// Where programs held in memory are refused, so the encoder is written into TEMP.
void TestEncoderProcess::temporaryFolderWhereMemoryIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    if (!canIsolate())
        QSKIP("no private mount and process namespace here (unshare needs root or user namespaces)");
    const QString systemTemp = path(u"system temp"_s);
    const QString target = path(u"target"_s);
    QVERIFY(QDir().mkpath(systemTemp) && QDir().mkpath(target));
    QVERIFY(testfiles::makeAvi(path(u"clip.avi"_s)));
    QString temp = target;
    QString setUp = kRefuseMemory;
    // The byte after "temp " makes this folder name invalid UTF-8.
    const QByteArray notUtf8 = QFile::encodeName(m_work->path()) + "/temp \xFF";
    // The guard removes the folder however the test ends; rmdir only removes it when it is empty.
    const auto removeNotUtf8 = qScopeGuard([&notUtf8] { ::rmdir(notUtf8.constData()); });
    if (kind == u"proc"_s) {
        // A folder cannot be made in /proc, so the encoder has nowhere to go there.
        temp = u"/proc"_s;
    } else if (kind == u"not UTF-8"_s) {
        QCOMPARE(::mkdir(notUtf8.constData(), 0700), 0);
        // The shell builds TEMP from bytes with printf's octal escape, matching the folder made
        // above under the work folder ($PWD).
        setUp += u" && TEMP=\"$(printf '%s/temp \\377' \"$PWD\")\" && export TEMP"_s;
    } else {
        QVERIFY(QDir().mkpath(path(u"shared"_s)));
        // Writable by every user but with the sticky bit set, so the link below cannot be replaced
        // by the user it is given to.
        QCOMPARE(::chmod(QFile::encodeName(path(u"shared"_s)).constData(), 01777), 0);
        temp = path(u"shared/temp"_s);
        QVERIFY(QFile::link(target, temp));
        // lchown changes the link's owner, not the owner of target.
        QCOMPARE(::lchown(QFile::encodeName(temp).constData(), 65534, 65534), 0);
    }
    QProcess process;
    startCli(process, temp, systemTemp, {u"--quiet"_s, path(u"clip.avi"_s)}, setUp);
    QVERIFY(process.waitForFinished(120000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    said.replace(u"{dir}"_s, m_work->path());
    QVERIFY2(errors.contains(said), qPrintable(errors));
    // The /proc case must fail with exit code 1 without claiming a lack of space.
    if (kind == u"proc"_s) {
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(!errors.contains(u"no space"_s));
        return;
    }
    QVERIFY2(process.exitCode() == 0, qPrintable(errors));
    QCOMPARE(testfiles::probe(path(u"clip.wmv"_s)).videoCodec, u"wmv2"_s);
    // The run's folder gone from where it was made; nothing made where the link led.
    QVERIFY(QDir(target).isEmpty());
    QVERIFY(QDir(systemTemp).isEmpty());
    if (kind == u"not UTF-8"_s)
        QCOMPARE(::rmdir(notUtf8.constData()), 0); // empty: the run folder was removed
}

// Started with its standard streams closed, the launcher still gives the program what it gives
// it otherwise: nothing to read, and its outputs handed on.
void TestEncoderProcess::launcherStartedWithClosedStreams()
{
    const QString seen = path(u"seen"_s);
    QProcess launcher;
    // The test's process id and "-" come first; the shell command after them is what the launcher
    // starts, and the test sees its result in the seen file.
    launcher.setProgram(QStringLiteral(BREVANTA_LAUNCHER));
    // For each of descriptors 0, 1 and 2 the shell records where it points, or "closed"; $0 is the
    // seen file.
    launcher.setArguments({QString::number(QCoreApplication::applicationPid()), u"-"_s, u"/bin/sh"_s, u"-c"_s,
                           u"seen=$(for n in 0 1 2; do readlink /proc/$$/fd/$n || echo closed; done); "
                           u"printf '%s\\n' \"$seen\" > \"$0\""_s,
                           seen});
    // Runs in the child before exec, so the launcher starts with all three standard descriptors
    // closed.
    launcher.setChildProcessModifier([] {
        for (int descriptor = 0; descriptor <= 2; ++descriptor)
            ::close(descriptor);
    });
    launcher.start();
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.exitCode(), 0);
    const QList<QByteArray> lines = testfiles::contents(seen).split('\n');
    // Three lines plus the empty element after the final newline.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QByteArray("/dev/null"));
    // Standard output and standard error both reach the shell as pipes.
    QVERIFY2(lines.at(1).startsWith("pipe:") && lines.at(2).startsWith("pipe:"), testfiles::contents(seen).constData());
}

QTEST_GUILESS_MAIN(TestEncoderProcess)
#include "tst_encoderprocess.moc"
