// brevanta-cli run as users run it: the built program, the real encoder, real files.

#include "support/fusemount.h"
#include "support/openwatch.h"
#include "support/testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brevanta;

using namespace Qt::StringLiterals;

namespace {

// The path of the program under test, taken from the BREVANTA_CLI macro given at compile time.
// Every run uses it unless a wrapper program is started in its place.
const QString kProgram = QStringLiteral(BREVANTA_CLI);

// An exitCode of -1 marks a run that timed out, ended by a signal it did not handle, or printed
// the launcher message. Any test that compares the exit code then fails.
struct CliResult
{
    int exitCode = -1;
    QString errors;    // standard error
    QByteArray output; // standard output
};

// The environment of every run: a temporary folder of the test's own, so the run's private
// encoder folder is made, and must be removed, there.
QProcessEnvironment environmentWith(const QString &temp)
{
    // Starts from the test's own environment, so PATH and the rest stay as the test sees them;
    // only the temporary-folder variables are changed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TEMP"_s, temp);
    // TEMP and TMPDIR both point at the test's folder, so either name leads there.
    environment.insert(u"TMPDIR"_s, temp);
    return environment;
}

void startCli(QProcess &process, const QStringList &arguments, const QString &workFolder, const QString &temp,
              const QString &program = kProgram)
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workFolder);
    process.setProcessEnvironment(environmentWith(temp));
    // Standard input is the null device, so anything the program or its encoders read from it ends
    // at once instead of waiting on the test's own input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
}

CliResult finishedResult(QProcess &process)
{
    CliResult result;
    // Waits at most two minutes for a run still going. A timeout, or an exit status other than
    // NormalExit (a crash or an unhandled signal), returns the -1 result with nothing read.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(120000))
        return result;
    if (process.exitStatus() != QProcess::NormalExit)
        return result;
    // Because NormalExit was required above, the 130 and 143 the signal tests expect must be exit
    // codes the program chose itself, not the bare result of the signal killing it.
    result.exitCode = process.exitCode();
    result.errors = QString::fromUtf8(process.readAllStandardError());
    result.output = process.readAllStandardOutput();
    // The program runs from the build tree as installed, so its children go through the
    // launcher; the fork fallback is a fault here.
    if (result.errors.contains(u"no child launcher"_s)) {
        qWarning("%s", qPrintable(result.errors));
        // The whole error text goes to the test log, and -1 makes the caller's exit-code check
        // fail.
        result.exitCode = -1;
    }
    return result;
}

CliResult runCli(const QStringList &arguments, const QString &workFolder, const QString &temp)
{
    QProcess process;
    startCli(process, arguments, workFolder, temp);
    return finishedResult(process);
}

// Every file below the folder whose name holds the text.
QStringList filesNamed(const QString &folder, const QString &text)
{
    QStringList found;
    // QDir::Hidden is included, so leftovers whose names start with a dot are found as well, at
    // any depth.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().contains(text))
            found.append(path);
    }
    return found;
}

bool isValidOutput(const QString &path)
{
    const testfiles::MediaInfo info = testfiles::probe(path);
    // Checks only the codec and the channel count, not the length, so tests that must tell which
    // input made an output compare durations through durationOf.
    return info.videoCodec == u"wmv2"_s && info.audioChannels == 2;
}

double durationOf(const QString &path)
{
    QByteArray duration;
    // The "file:" prefix makes ffprobe read the path as a plain file even when it holds a colon. A
    // failed probe gives -1, which fails every "greater than" or closeness check made on the
    // result.
    if (!testfiles::run(u"ffprobe"_s,
                        {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s,
                         u"default=nw=1:nk=1"_s, u"file:"_s + path},
                        &duration))
        return -1.0;
    // A reply that is not a number converts to 0.
    return duration.trimmed().toDouble();
}

bool processExists(qint64 pid)
{
    // Looks for the process's /proc entry, so it works only on Linux. A process id reused in
    // between would read as still alive.
    return QFileInfo::exists(u"/proc/%1"_s.arg(pid));
}

} // namespace

// init gives each test a fresh temporary work folder. Runs start the built program with that
// folder as the working folder and its "temp" subfolder as TEMP and TMPDIR.
class TestCli final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void convertsManyFilesInParallel();
    void corruptFileFailsAndIsNamed();
    void aSourceIsOpenedOnceForItsEncode();
    void jsonLinesMatchTheFiles();
    void stopSignalEndsEveryChild_data();
    void stopSignalEndsEveryChild();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void missingInputIsReportedAndOthersRun();
    void sameOutputFromTwoInputsRefusesTheLater_data();
    void sameOutputFromTwoInputsRefusesTheLater();
    void longestWorkStartsFirst_data();
    void longestWorkStartsFirst();
    void pipeAndSourceAreRefused();
    void skipExistingLeavesOutputsInPlace();
    void wordsInNamesAndTitleProveNothing();
    void sourceUnreadableHalfwayFails();
    void notesOfConvertedFiles_data();
    void notesOfConvertedFiles();
    void fullDiskFailsWithItsReason();
    void aLeadingByteOrderMarkIsPartOfTheName();
    void namesWithColonsAreFiles_data();
    void namesWithColonsAreFiles();
    void parallelJobNeverReplacesAnotherJobsOutput();
    void namesFoldedAlikeAreOneOutput();
    void walkTakesEveryMatchingFile();
    void patternTakesTheGlobSyntax();
    void unreadableFilesAndFoldersAreRefused();
    void namesNotValidUtf8AreRefused();
    void reportWriteErrorStopsTheRun_data();
    void reportWriteErrorStopsTheRun();
    void fewDescriptorsStartFewerAtOnce();
    void closedStandardStreams_data();
    void closedStandardStreams();
    void closedStandardStreamsStillEndOnSigterm();

private:
    // Every name is relative to the work folder, so sub-paths such as "in/one.avi" land inside it.
    QString path(const QString &name) const { return m_work->filePath(name); }
    QString temp() const { return m_work->filePath(u"temp"_s); }
    // Runs to the end with the work folder as the working folder and temp() as the temporary
    // folder.
    CliResult run(const QStringList &arguments) const { return runCli(arguments, m_work->path(), temp()); }
    // The program started by another, whose arguments name it.
    CliResult runThrough(const QString &wrapper, const QStringList &arguments) const
    {
        QProcess process;
        startCli(process, arguments, m_work->path(), temp(), wrapper);
        return finishedResult(process);
    }
    bool runFolderLeftBehind() const
    {
        // Any entry left in temp counts, hidden entries included, because a clean run removes its
        // own folder from there.
        return !QDir(temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    }

    // init replaces it before each test. Destroying the previous QTemporaryDir removes that test's
    // folder.
    std::unique_ptr<QTemporaryDir> m_work;
};

void TestCli::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    // temp has to exist before any run, because environmentWith only names the folder and does not
    // create it.
    QVERIFY(QDir().mkpath(temp()));
}

void TestCli::convertsManyFilesInParallel()
{
    QVERIFY(QDir().mkpath(path(u"clips/deeper"_s)));
    QStringList sources;
    QHash<QString, QByteArray> before;
    // Files 3 and 6 go to clips/deeper and the other six to clips, so the folder walk must descend
    // to find all eight.
    for (int i = 1; i <= 8; ++i) {
        // Names with quotes, "$", spaces and non-ASCII letters, some in a sub-folder.
        const QString name = (i % 3 == 0 ? u"clips/deeper/"_s : u"clips/"_s) + u"clip $%1 'q' é.avi"_s.arg(i);
        QVERIFY(testfiles::makeAvi(path(name), 1.0));
        sources.append(path(name));
        // The source bytes are kept so the test can show that converting never changed a source.
        before.insert(path(name), testfiles::contents(path(name)));
    }

    const CliResult result = run({u"--jobs"_s, u"2"_s, path(u"clips"_s)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"8 converted in "_s), qPrintable(result.errors));
    for (const QString &source : std::as_const(sources)) {
        // chopped(4) drops ".avi": each output sits beside its source with the ".wmv" ending.
        const QString output = source.chopped(4) + u".wmv"_s;
        QVERIFY2(isValidOutput(output), qPrintable(output));
        QCOMPARE(testfiles::contents(source), before.value(source));
        // Not a terminal: one plain line per finished file.
        QVERIFY2(result.errors.contains(u"converted "_s + source + u" -> "_s + output), qPrintable(result.errors));
    }
    // No ".unfinished-" file may remain anywhere under the work folder after a clean run.
    QVERIFY(filesNamed(m_work->path(), u".unfinished-"_s).isEmpty());
    QVERIFY2(!runFolderLeftBehind(), "the run's encoder folder was left behind");
}

void TestCli::aSourceIsOpenedOnceForItsEncode()
{
    QVERIFY(testfiles::makeAvi(path(u"one.avi"_s), 0.5));
    OpenWatch watch(QFile::encodeName(path(u"one.avi"_s)));
    // The watch is checked before the run, so a count of zero cannot pass for a watch that never
    // started.
    QVERIFY(watch.isWatching());

    const CliResult result = run({path(u"one.avi"_s)});
    QCOMPARE(result.exitCode, 0);
    // The plan's look at whether it can be read, the encode's own open, and the encoder's
    // reading of that open file: nothing opens it again in between.
    QCOMPARE(watch.opens(), 3);
}

void TestCli::corruptFileFailsAndIsNamed()
{
    QVERIFY(testfiles::makeAvi(path(u"good.avi"_s)));
    // 4096 bytes of 'x' with an .avi name, so the encoder itself, and not any earlier check, must
    // fail on it.
    QVERIFY(testfiles::writeFile(path(u"broken.avi"_s), QByteArray(4096, 'x')));

    const CliResult result = run({u"--jobs"_s, u"2"_s, path(u"good.avi"_s), path(u"broken.avi"_s)});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains(u"failed "_s + path(u"broken.avi"_s) + u": The encoder failed"_s),
             qPrintable(result.errors));
    // The encoder's own words follow the failure.
    QVERIFY2(result.errors.contains(u"Invalid data found when processing input"_s), qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"1 converted, 1 failed in "_s), qPrintable(result.errors));
    QVERIFY(isValidOutput(path(u"good.wmv"_s)));
    // A failed encode leaves no output file behind.
    QVERIFY(!QFileInfo::exists(path(u"broken.wmv"_s)));
    QVERIFY(filesNamed(m_work->path(), u".unfinished-"_s).isEmpty());
}

void TestCli::jsonLinesMatchTheFiles()
{
    QVERIFY(QDir().mkpath(path(u"in"_s)));
    QVERIFY(QDir().mkpath(path(u"out"_s)));
    QVERIFY(testfiles::makeAvi(path(u"in/one.avi"_s)));
    QVERIFY(testfiles::makeAvi(path(u"in/TWO.AVI"_s)));
    // three.avi is not a video and fails in the encoder. notes.txt is not taken from the folder,
    // so it gets no line at all.
    QVERIFY(testfiles::writeFile(path(u"in/three.avi"_s), "not a video"));
    QVERIFY(testfiles::writeFile(path(u"in/notes.txt"_s), "not matched"));

    const CliResult result =
        run({u"--json"_s, u"--quiet"_s, u"--output-dir"_s, path(u"out"_s), path(u"in"_s), path(u"gone.avi"_s)});
    QCOMPARE(result.exitCode, 1);

    QHash<QString, QJsonObject> byInput;
    // Standard output holds one JSON object per line, indexed here by its "input" field.
    for (const QByteArray &line : result.output.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), line.constData());
        byInput.insert(document.object().value(u"input"_s).toString(), document.object());
    }
    // Exactly these four inputs have lines; notes.txt has none.
    QCOMPARE(
        QSet<QString>(byInput.keyBegin(), byInput.keyEnd()),
        (QSet<QString>{path(u"in/one.avi"_s), path(u"in/TWO.AVI"_s), path(u"in/three.avi"_s), path(u"gone.avi"_s)}));
    for (const QString &name : {u"one"_s, u"TWO"_s}) {
        // "TWO.AVI" becomes "TWO.wmv": the stem keeps its case and the ending is always lower-case
        // ".wmv".
        const QJsonObject object = byInput.value(path(u"in/"_s + name + (name == u"one"_s ? u".avi"_s : u".AVI"_s)));
        QCOMPARE(object.value(u"status"_s).toString(), u"converted"_s);
        QCOMPARE(object.value(u"output"_s).toString(), path(u"out/"_s + name + u".wmv"_s));
        QCOMPARE(object.value(u"reason"_s).toString(), QString());
        QVERIFY(object.value(u"seconds"_s).toDouble() > 0.0);
        QVERIFY(isValidOutput(object.value(u"output"_s).toString()));
    }
    const QJsonObject broken = byInput.value(path(u"in/three.avi"_s));
    QCOMPARE(broken.value(u"status"_s).toString(), u"failed"_s);
    QVERIFY(broken.value(u"reason"_s).toString().contains(u"The encoder failed"_s));
    // The failed input has no output in the output folder.
    QVERIFY(!QFileInfo::exists(path(u"out/three.wmv"_s)));
    const QJsonObject gone = byInput.value(path(u"gone.avi"_s));
    QCOMPARE(gone.value(u"status"_s).toString(), u"refused"_s);
    QVERIFY(gone.value(u"reason"_s).toString().contains(u"does not exist"_s));
    // --quiet: failures only, no lines for converted files and no summary.
    QVERIFY2(!result.errors.contains(u"converted "_s), qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"failed "_s + path(u"in/three.avi"_s)), qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"refused "_s + path(u"gone.avi"_s)), qPrintable(result.errors));
}

void TestCli::stopSignalEndsEveryChild_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("wholeGroup"); // as a terminal's Ctrl-C: the encoders get it too
    QTest::addColumn<int>("exitCode");
    // The expected codes follow the shell convention of 128 plus the signal number: SIGINT (2)
    // gives 130 and SIGTERM (15) gives 143.
    QTest::newRow("SIGINT") << SIGINT << false << 130;
    QTest::newRow("Ctrl-C to the process group") << SIGINT << true << 130;
    QTest::newRow("SIGTERM") << SIGTERM << false << 143;
}

void TestCli::stopSignalEndsEveryChild()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, wholeGroup);
    QFETCH(int, exitCode);

    // A stand-in encoder: "quick" inputs finish at once; the others write part of their output,
    // note their process id and wait as a long encode would.
    const QString encoder = path(u"slow-encoder"_s);
    const QString pids = path(u"pids"_s);
    // "for out" leaves the last argument, the output path, in $out. The source is recognised
    // through the link of descriptor 3. Slow inputs add their process id to the file named by
    // $PIDS and then replace themselves with a 300-second sleep.
    QVERIFY(testfiles::writeFile(encoder, "#!/bin/sh\n"
                                          "for out; do :; done\n"
                                          "case \"$(readlink /proc/self/fd/3)\" in\n"
                                          "  *quick*) printf 'wmv' > \"$out\"; printf 'progress=end\\n'; exit 0;;\n"
                                          "esac\n"
                                          "printf 'partial' > \"$out\"\n"
                                          "echo $$ >> \"$PIDS\"\n"
                                          "exec sleep 300\n"));
    // Owner-only read, write and execute, so the program can run the script directly.
    QVERIFY(QFile::setPermissions(encoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const QString &name : {u"quick.avi"_s, u"slow one.avi"_s, u"slow two.avi"_s, u"slow three.avi"_s})
        QVERIFY(testfiles::writeFile(path(name), "video"));

    QProcess process;
    QProcessEnvironment environment = environmentWith(temp());
    // The script finds the pids file through PIDS in its environment.
    environment.insert(u"PIDS"_s, pids);
    process.setProcessEnvironment(environment);
    process.setProgram(kProgram);
    // Two jobs for four inputs: quick.avi finishes at once, two slow encodes then fill both slots,
    // and the third slow input is never started.
    process.setArguments({u"--jobs"_s, u"2"_s, u"--encoder"_s, encoder, path(u"quick.avi"_s), path(u"slow one.avi"_s),
                          path(u"slow two.avi"_s), path(u"slow three.avi"_s)});
    process.setWorkingDirectory(m_work->path());
    // A process group of its own, as a shell gives a command, so the group can be signalled.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    QVERIFY(process.waitForStarted());

    // Two slow encodes running at once, the quick one in place.
    QTRY_COMPARE_WITH_TIMEOUT(testfiles::contents(pids).count('\n'), 2, 20000);
    QVERIFY(QFileInfo::exists(path(u"quick.wmv"_s)));
    // One unfinished file for each slow encode still running.
    QCOMPARE(filesNamed(m_work->path(), u".unfinished-"_s).size(), 2);
    QList<qint64> children;
    for (const QByteArray &line : testfiles::contents(pids).split('\n')) {
        if (!line.isEmpty())
            children.append(line.toLongLong());
    }
    // The children are confirmed alive here, so their absence after the signal is a real change.
    for (const qint64 child : std::as_const(children))
        QVERIFY(processExists(child));

    // setpgid in the child made the program's pid its process group id, so kill with the negative
    // pid reaches the program and every encoder in the group.
    const pid_t program = pid_t(process.processId());
    ::kill(wholeGroup ? -program : program, signalNumber);
    // The encoders would sleep 300 s, longer than finishedResult's two-minute wait, so the run
    // ends in time only if the program ends them.
    const CliResult result = finishedResult(process);
    QCOMPARE(result.exitCode, exitCode);
    // Ended by the program itself before it exited, not left to be reaped by others.
    for (const qint64 child : std::as_const(children))
        QVERIFY2(!processExists(child), qPrintable(u"encoder %1 outlived the program"_s.arg(child)));
    // The partial outputs are removed, while quick.wmv keeps exactly the bytes its encode wrote.
    QVERIFY(filesNamed(m_work->path(), u".unfinished-"_s).isEmpty());
    QCOMPARE(testfiles::contents(path(u"quick.wmv"_s)), QByteArray("wmv"));
    QVERIFY(!QFileInfo::exists(path(u"slow one.wmv"_s)));
    QVERIFY(!QFileInfo::exists(path(u"slow two.wmv"_s)));
    // The summary counts only the quick file and marks the run as interrupted.
    QVERIFY2(result.errors.contains(u"1 converted in "_s) && result.errors.contains(u"(interrupted)"_s),
             qPrintable(result.errors));
    // Encodes cut short by the signal are not reported as failures.
    QVERIFY2(!result.errors.contains(u"failed "_s + path(u"slow"_s)), qPrintable(result.errors));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments"); // "{work}" stands for the test's folder
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{u"--frobnicate"_s, u"a.avi"_s}
                                    << u"brevanta-cli: unknown option '--frobnicate'"_s;
    QTest::newRow("-h is no short help") << QStringList{u"-h"_s} << u"brevanta-cli: unknown option '-h'"_s;
    QTest::newRow("output folder missing")
        << QStringList{u"--output-dir"_s, u"{work}/nowhere"_s, u"a.avi"_s}
        << u"brevanta-cli: output folder '{work}/nowhere' does not exist or is not a folder"_s;
    // Only the prefix is checked, because the upper bound of --jobs is not fixed here.
    QTest::newRow("jobs below one") << QStringList{u"--jobs"_s, u"0"_s, u"a.avi"_s}
                                    << u"brevanta-cli: --jobs needs a whole number from 1 to"_s;
    QTest::newRow("no inputs") << QStringList{u"--quiet"_s} << u"brevanta-cli: no input files or folders given"_s;
    QTest::newRow("encoder not a program") << QStringList{u"--encoder"_s, u"{work}/nothing-here"_s, u"a.avi"_s}
                                           << u"brevanta-cli: encoder '{work}/nothing-here' is not a program"_s;
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // a.avi exists, so the only error in each row is the one under test.
    QVERIFY(testfiles::writeFile(path(u"a.avi"_s), "video"));
    // The placeholder is replaced in place, in the list that is passed to the program.
    for (QString &argument : arguments)
        argument.replace(u"{work}"_s, m_work->path());

    const CliResult result = run(arguments);
    // Usage errors exit with 2, apart from the 1 used when some file fails or is refused.
    QCOMPARE(result.exitCode, 2);
    // The message must come first in standard error. replace also changes message, so the usage
    // text check is made on its own.
    QVERIFY2(result.errors.startsWith(message.replace(u"{work}"_s, m_work->path())), qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"Usage: brevanta-cli [options] FILE|FOLDER..."_s), qPrintable(result.errors));
    // Nothing is reported and nothing converted after a usage error.
    QVERIFY(result.output.isEmpty());
    QVERIFY(!QFileInfo::exists(path(u"a.wmv"_s)));
}

void TestCli::helpAndVersion()
{
    const CliResult help = run({u"--help"_s});
    QCOMPARE(help.exitCode, 0);
    // Help goes to standard output and exits with 0, unlike the usage text printed with errors.
    QVERIFY(help.output.startsWith("Usage: brevanta-cli [options] FILE|FOLDER..."));
    const CliResult version = run({u"--version"_s});
    QCOMPARE(version.exitCode, 0);
    // The whole output must be the program name, a three-part version and a newline, and nothing
    // else.
    QVERIFY2(QRegularExpression(u"^brevanta-cli \\d+\\.\\d+\\.\\d+\\n$"_s)
                 .match(QString::fromUtf8(version.output))
                 .hasMatch(),
             version.output.constData());
}

void TestCli::missingInputIsReportedAndOthersRun()
{
    QVERIFY(testfiles::makeAvi(path(u"here.avi"_s)));
    // Relative names, as typed in the working folder.
    const CliResult result = run({u"missing.avi"_s, u"here.avi"_s, u"no folder"_s});
    QCOMPARE(result.exitCode, 1);
    // Refusals are printed before any conversion and in the order the inputs were given, so the
    // first refused name opens standard error.
    QVERIFY2(result.errors.startsWith(u"refused missing.avi: The file does not exist.\n"_s), qPrintable(result.errors));
    // "no folder" is a relative name with a blank; it is refused as a missing file.
    QVERIFY2(result.errors.contains(u"refused no folder: The file does not exist.\n"_s), qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"converted here.avi -> here.wmv"_s), qPrintable(result.errors));
    QVERIFY(isValidOutput(path(u"here.wmv"_s)));
}

void TestCli::sameOutputFromTwoInputsRefusesTheLater_data()
{
    QTest::addColumn<double>("earlierSeconds");
    QTest::addColumn<double>("laterSeconds");
    QTest::newRow("the earlier longer") << 3.0 << 1.0;
    // Started first, as the longer, it would still not be the earlier.
    QTest::newRow("the later longer") << 1.0 << 3.0;
}

void TestCli::sameOutputFromTwoInputsRefusesTheLater()
{
    QFETCH(double, earlierSeconds);
    QFETCH(double, laterSeconds);
    // Two sources of different lengths giving one output path: only the first given is
    // converted, and the later one never runs, so the output is the first's whatever the timing.
    QVERIFY(QDir().mkpath(path(u"a"_s)));
    QVERIFY(QDir().mkpath(path(u"b"_s)));
    QVERIFY(QDir().mkpath(path(u"out"_s)));
    QVERIFY(testfiles::makeAvi(path(u"a/clip.avi"_s), earlierSeconds));
    QVERIFY(testfiles::makeAvi(path(u"b/clip.avi"_s), laterSeconds));

    const CliResult result =
        run({u"--jobs"_s, u"2"_s, u"--output-dir"_s, path(u"out"_s), path(u"a/clip.avi"_s), path(u"b/clip.avi"_s)});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains(u"refused "_s + path(u"b/clip.avi"_s) + u": Its output "_s + path(u"out/clip.wmv"_s)
                                    + u" is also the output of the earlier input "_s + path(u"a/clip.avi"_s)),
             qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"1 converted, 1 refused in "_s), qPrintable(result.errors));
    const double duration = durationOf(path(u"out/clip.wmv"_s));
    // Within half a second of the earlier clip's length, so the output shows which input made it
    // in each row.
    QVERIFY2(qAbs(duration - earlierSeconds) < 0.5, qPrintable(QString::number(duration)));
}

void TestCli::longestWorkStartsFirst_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QStringList>("firstTwo"); // started before any encode ended
    QTest::newRow("one at a time: as given") << 1 << QStringList{u"a.avi"_s, u"b.avi"_s};
    QTest::newRow("two at once: the longest first") << 2 << QStringList{u"a.avi"_s, u"z.avi"_s};
}

void TestCli::longestWorkStartsFirst()
{
    QFETCH(int, jobs);
    QFETCH(QStringList, firstTwo);

    // The encoder as given, behind a script that notes each input as its encode starts. A slot
    // frees only when an encode ends, after its start was noted, so the first two lines are the
    // two started at once whatever the timing.
    const QString encoder = path(u"noting-encoder"_s);
    const QString starts = path(u"starts"_s);
    QVERIFY(testfiles::writeFile(encoder, "#!/bin/sh\n"
                                          "source=$(readlink /proc/self/fd/3)\n"
                                          "printf '%s\\n' \"${source##*/}\" >> \"$STARTS\"\n"
                                          "exec ffmpeg \"$@\"\n"));
    QVERIFY(QFile::setPermissions(encoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The short files are the larger, so only their length, from the header, puts z.avi first.
    for (const QString &name : {u"a.avi"_s, u"b.avi"_s, u"c.avi"_s}) {
        // One-second 640x480 clips with mpeg4 at quality 2 and raw PCM audio, which the check
        // after z.avi requires to be larger than the four-second clip.
        QVERIFY(testfiles::run(u"ffmpeg"_s, {u"-hide_banner"_s,
                                             u"-loglevel"_s,
                                             u"error"_s,
                                             u"-f"_s,
                                             u"lavfi"_s,
                                             u"-i"_s,
                                             u"testsrc=size=640x480:rate=25"_s,
                                             u"-f"_s,
                                             u"lavfi"_s,
                                             u"-i"_s,
                                             u"sine=sample_rate=48000"_s,
                                             u"-t"_s,
                                             u"1"_s,
                                             u"-c:v"_s,
                                             u"mpeg4"_s,
                                             u"-q:v"_s,
                                             u"2"_s,
                                             u"-c:a"_s,
                                             u"pcm_s16le"_s,
                                             u"-ac"_s,
                                             u"2"_s,
                                             u"-f"_s,
                                             u"avi"_s,
                                             u"-y"_s,
                                             path(name)}));
    }
    QVERIFY(testfiles::makeAvi(path(u"z.avi"_s), 4.0));
    // The premise of the row: if larger files went first, a.avi would lead and z.avi would not be
    // among the first two.
    QVERIFY(QFileInfo(path(u"a.avi"_s)).size() > QFileInfo(path(u"z.avi"_s)).size());

    QProcess process;
    QProcessEnvironment environment = environmentWith(temp());
    environment.insert(u"STARTS"_s, starts);
    process.setProcessEnvironment(environment);
    process.setProgram(kProgram);
    // Refusals decided before the run keep the order given.
    process.setArguments({u"--jobs"_s, QString::number(jobs), u"--encoder"_s, encoder, path(u"gone 1.avi"_s),
                          path(u"a.avi"_s), path(u"b.avi"_s), path(u"gone 2.avi"_s), path(u"c.avi"_s), path(u"z.avi"_s),
                          path(u"gone 3.avi"_s)});
    process.setWorkingDirectory(m_work->path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    const CliResult result = finishedResult(process);
    QCOMPARE(result.exitCode, 1);
    // a, b, c and z convert; the three missing ones are refused.
    QVERIFY2(result.errors.contains(u"4 converted, 3 refused in "_s), qPrintable(result.errors));

    const QStringList started = QString::fromUtf8(testfiles::contents(starts)).split(u'\n', Qt::SkipEmptyParts);
    // One start per convertible input and no retries.
    QCOMPARE(started.size(), 4);
    QStringList begun = started.first(2);
    // Sorted, because two encodes started together may note their names in either order. With two
    // slots the first pair is z (four seconds) and a, the first given of the three equal
    // one-second clips.
    begun.sort();
    QCOMPARE(begun, firstTwo);
    qsizetype previous = -1;
    for (const QString &gone : {u"gone 1.avi"_s, u"gone 2.avi"_s, u"gone 3.avi"_s}) {
        // Each refusal must appear later in standard error than the one given before it.
        const qsizetype at = result.errors.indexOf(u"refused "_s + path(gone) + u": "_s);
        QVERIFY2(at > previous, qPrintable(result.errors));
        previous = at;
    }
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s, u"z"_s})
        QVERIFY(isValidOutput(path(name + u".wmv"_s)));
}

void TestCli::pipeAndSourceAreRefused()
{
    QVERIFY(QDir().mkpath(path(u"in"_s)));
    // A named pipe with an .avi name, made with owner-only permissions.
    QCOMPARE(::mkfifo(QFile::encodeName(path(u"in/pipe.avi"_s)).constData(), 0600), 0);
    // An AVI named like its own output: converting it would write over it.
    QVERIFY(testfiles::makeAvi(path(u"in/movie.wmv"_s)));
    const QByteArray movie = testfiles::contents(path(u"in/movie.wmv"_s));

    // The pipe given directly; the walk leaves pipes out of a folder by itself.
    const CliResult result = run({u"--pattern"_s, u"*.wmv"_s, path(u"in/pipe.avi"_s), path(u"in"_s)});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains(u"refused "_s + path(u"in/pipe.avi"_s) + u": This is not a regular file"_s),
             qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"refused "_s + path(u"in/movie.wmv"_s) + u": The output"_s),
             qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"0 converted, 2 refused in "_s), qPrintable(result.errors));
    // The source that would have been overwritten is unchanged byte for byte.
    QCOMPARE(testfiles::contents(path(u"in/movie.wmv"_s)), movie);
    QVERIFY(filesNamed(m_work->path(), u".unfinished-"_s).isEmpty());
}

void TestCli::skipExistingLeavesOutputsInPlace()
{
    QVERIFY(QDir().mkpath(path(u"in"_s)));
    QVERIFY(testfiles::makeAvi(path(u"in/first.avi"_s)));
    // The first run makes first.wmv, which the skip run must leave alone.
    QCOMPARE(run({path(u"in"_s)}).exitCode, 0);
    const QByteArray first = testfiles::contents(path(u"in/first.wmv"_s));
    // The modification time is kept as well, so even a rewrite with the same bytes would show.
    const QDateTime firstTime = QFileInfo(path(u"in/first.wmv"_s)).lastModified();
    QVERIFY(!first.isEmpty());

    QVERIFY(testfiles::makeAvi(path(u"in/second.avi"_s)));
    const CliResult result = run({u"--skip-existing"_s, u"--json"_s, path(u"in"_s)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"skipped "_s + path(u"in/first.avi"_s) + u": The output is already there."_s),
             qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"1 converted, 1 skipped in "_s), qPrintable(result.errors));
    // Skipped inputs also get a JSON line with status "skipped".
    QVERIFY(result.output.contains("\"status\":\"skipped\""));
    QCOMPARE(testfiles::contents(path(u"in/first.wmv"_s)), first);
    QCOMPARE(QFileInfo(path(u"in/first.wmv"_s)).lastModified(), firstTime);
    QVERIFY(isValidOutput(path(u"in/second.wmv"_s)));

    // Nothing left to do is no failure.
    const CliResult again = run({u"--skip-existing"_s, path(u"in"_s)});
    QCOMPARE(again.exitCode, 0);
    // Both outputs already exist, and the run still exits with 0.
    QVERIFY2(again.errors.contains(u"0 converted, 2 skipped in "_s), qPrintable(again.errors));
    QVERIFY(QDir().mkpath(path(u"empty"_s)));
    // An empty folder gives no inputs at all, and the exit is still 0.
    const CliResult none = run({path(u"empty"_s)});
    QCOMPARE(none.exitCode, 0);
    QVERIFY2(none.errors.contains(u"(no files to convert)"_s), qPrintable(none.errors));
}

void TestCli::wordsInNamesAndTitleProveNothing()
{
    // The encoder echoes the paths and the title; its words for a failed write in them are no
    // failure. "Input/output error" holds a separator, so the path is a few folders deep.
    const QStringList phrases = {u"No space left on device"_s, u"Disk quota exceeded"_s,   u"File too large"_s,
                                 u"Input/output error"_s,      u"Error writing trailer"_s, u"Error closing file"_s};
    // The folder part is the phrases joined by ", " and the file part joined by blanks. The "/"
    // inside "Input/output error" splits each part, so the clip ends up several folders deep.
    const QString clip = path(phrases.join(u", "_s) + u'/' + phrases.join(u" "_s) + u".avi"_s);
    QVERIFY(QDir().mkpath(QFileInfo(clip).path()));
    QVERIFY(testfiles::makeAvi(path(u"plain.avi"_s)));
    // Copies the streams of plain.avi unchanged into the clip and puts the phrases in its title
    // metadata.
    QVERIFY(testfiles::run(u"ffmpeg"_s,
                           {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-i"_s, path(u"plain.avi"_s), u"-c"_s,
                            u"copy"_s, u"-metadata"_s, u"title="_s + phrases.join(u", "_s), u"-y"_s, clip}));

    const CliResult result = run({clip});
    // Exit 0 means none of the phrases, echoed back by the encoder, was taken for a write error.
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"1 converted in "_s), qPrintable(result.errors));
    QVERIFY(isValidOutput(clip.chopped(4) + u".wmv"_s));
}

void TestCli::sourceUnreadableHalfwayFails()
{
    QVERIFY(QDir().mkpath(path(u"real"_s)));
    QVERIFY(QDir().mkpath(path(u"shown"_s)));
    QVERIFY(QDir().mkpath(path(u"out"_s)));
    QVERIFY(testfiles::makeAvi(path(u"real/clip.avi"_s), 6.0));
    // Reads past the first 100 kB fail: FFmpeg says so, keeps what it has and exits 0.
    const FailingReadMount mount(path(u"real"_s), 100000, path(u"shown"_s));
    // When the mount cannot be made, whyNot gives the reason and the test is skipped.
    if (!mount.whyNot().isEmpty())
        QSKIP(qPrintable(mount.whyNot()));

    const CliResult result = run({u"--output-dir"_s, path(u"out"_s), path(u"shown/clip.avi"_s)});
    QCOMPARE(result.exitCode, 1);
    // Only the start of the stop time is pinned ("0:0"), and " of 0:06." is the six-second length
    // of the source.
    QVERIFY2(
        result.errors.contains(u"failed "_s + path(u"shown/clip.avi"_s)
                               + u": The source could not be read to its end: Input/output error; it stopped at 0:0"_s)
            && result.errors.contains(u" of 0:06."_s),
        qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"0 converted, 1 failed in "_s), qPrintable(result.errors));
    // The output folder stays empty: a partial output is not kept even though the encoder exited
    // with 0.
    QVERIFY(QDir(path(u"out"_s)).isEmpty());
}

void TestCli::notesOfConvertedFiles_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("lines") << false;
    QTest::newRow("JSON") << true;
}

void TestCli::notesOfConvertedFiles()
{
    QFETCH(bool, json);
    // Written to a pipe, an AVI's header never gets its length; cut in half, one loses its index.
    QByteArray avi;
    // pipe:1 sends the AVI to standard output, captured into avi, so it is written to a pipe.
    QVERIFY(
        testfiles::run(u"ffmpeg"_s,
                       {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=160x120:rate=10:duration=3"_s,
                        u"-c:v"_s, u"mpeg4"_s, u"-f"_s, u"avi"_s, u"pipe:1"_s},
                       &avi));
    QVERIFY(testfiles::writeFile(path(u"streamed.avi"_s), avi));
    QVERIFY(testfiles::makeAvi(path(u"whole.avi"_s), 3.0));
    const QByteArray whole = testfiles::contents(path(u"whole.avi"_s));
    // The first half of the bytes of the three-second clip.
    QVERIFY(testfiles::writeFile(path(u"cut.avi"_s), whole.first(whole.size() / 2)));
    // The expected start of each input's note; whole.avi expects none. The streamed one ends "at
    // 0:0", so only that prefix of its stop time is fixed.
    const QHash<QString, QString> notes{
        {path(u"streamed.avi"_s),
         u"the source's header was never finished (as when a program writes AVI to a pipe); its streams end at 0:0"_s},
        {path(u"cut.avi"_s), u"the source ends early: its streams end at 0:01"_s},
        {path(u"whole.avi"_s), QString()}};

    QStringList arguments{u"--jobs"_s, u"2"_s, path(u"streamed.avi"_s), path(u"cut.avi"_s), path(u"whole.avi"_s)};
    if (json)
        arguments.prepend(u"--json"_s);
    const CliResult result = run(arguments);
    // Notes never turn a conversion into a failure.
    QCOMPARE(result.exitCode, 0);
    if (json) {
        const QList<QByteArray> lines = result.output.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        for (const QByteArray &line : lines) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            // An input missing from the table gets "?", which no real note starts with, so an
            // unexpected input fails the check.
            const QString note = notes.value(object.value(u"input"_s).toString(), u"?"_s);
            QCOMPARE(object.value(u"status"_s).toString(), u"converted"_s);
            QCOMPARE(object.value(u"reason"_s).toString(), QString());
            // A note must start with the expected text, and it must be present exactly when one is
            // expected, so whole.avi's has to be empty.
            QVERIFY2(object.value(u"note"_s).toString().startsWith(note)
                         && object.value(u"note"_s).toString().isEmpty() == note.isEmpty(),
                     line.constData());
        }
    } else {
        for (auto note = notes.cbegin(); note != notes.cend(); ++note) {
            const QString line = u"converted "_s + note.key() + u" -> "_s;
            QVERIFY2(result.errors.contains(line), qPrintable(result.errors));
            // In line mode only inputs with a note are checked for the "; note: " part.
            if (!note.value().isEmpty())
                QVERIFY2(result.errors.contains(u"; note: "_s + note.value()), qPrintable(result.errors));
        }
    }
}

void TestCli::fullDiskFailsWithItsReason()
{
    // Tries a private mount namespace with a command that does nothing, and skips if that cannot
    // be had.
    if (!testfiles::run(u"unshare"_s, {u"-m"_s, u"true"_s}))
        QSKIP("no private mount namespace here (unshare -m needs root or user namespaces)");
    QVERIFY(QDir().mkpath(path(u"small disk"_s)));
    QVERIFY(testfiles::makeAvi(path(u"clip.avi"_s), 20.0));
    // The program runs in a mount namespace of its own with a 256 kB file system as its
    // output folder.
    const CliResult result = runThrough(
        u"unshare"_s, {u"-m"_s, u"sh"_s, u"-c"_s,
                       u"mount -t tmpfs -o size=256k tmpfs \"$1\" && exec \"$2\" --output-dir \"$1\" \"$3\""_s, u"sh"_s,
                       path(u"small disk"_s), kProgram, path(u"clip.avi"_s)});
    QCOMPARE(result.exitCode, 1);
    // The reason names the encoder's exit status, how far it got of the 0:20 source, and that the
    // disk of the output folder is full.
    QVERIFY2(result.errors.contains(u"failed "_s + path(u"clip.avi"_s)
                                    + u": The encoder failed (exit status 1); it stopped at "_s)
                 && result.errors.contains(u" of 0:20. The disk of the output folder is full (no space left)."_s),
             qPrintable(result.errors));
    QVERIFY(QDir(path(u"small disk"_s)).isEmpty());
}

void TestCli::aLeadingByteOrderMarkIsPartOfTheName()
{
    // Qt's plain decoding drops a byte-order mark at a name's start: the name would then reach
    // the file beside it, or none.
    const QString name = u"\uFEFFclip.avi"_s;
    QVERIFY(QDir().mkpath(path(u"walked"_s)));
    QVERIFY(testfiles::makeAvi(path(u"clip.avi"_s), 1.0));
    // Three seconds against clip.avi's one, so the length of the output shows which file was read.
    QVERIFY(testfiles::makeAvi(path(name), 3.0));
    QVERIFY(QFile::copy(path(name), path(u"walked/"_s + name)));

    const CliResult given = run({name}); // relative, as typed in the working folder
    QVERIFY2(given.exitCode == 0, qPrintable(given.errors));
    // Over 2.5 seconds shows the three-second file was read, and its output name keeps the mark.
    QVERIFY2(durationOf(path(u"\uFEFFclip.wmv"_s)) > 2.5, qPrintable(given.errors));
    // Nothing was written under the name without the mark.
    QVERIFY(!QFileInfo::exists(path(u"clip.wmv"_s)));

    const CliResult walked = run({path(u"walked"_s)});
    QVERIFY2(walked.exitCode == 0 && walked.errors.contains(u"1 converted"_s), qPrintable(walked.errors));
    // A folder walk keeps the mark in the output name too.
    QVERIFY(isValidOutput(path(u"walked/\uFEFFclip.wmv"_s)));
}

void TestCli::namesWithColonsAreFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("file: before the name, beside the file it names") << u"file:y.avi"_s;
    QTest::newRow("a colon inside") << u"Part:1.avi"_s;
    QTest::newRow("a network address") << u"udp:127.0.0.1:5999.avi"_s;
}

void TestCli::namesWithColonsAreFiles()
{
    QFETCH(QString, name);
    // A different file under the name an address would reach, so reading it would show.
    QVERIFY(testfiles::makeAvi(path(u"y.avi"_s), 1.0));
    // Three seconds against y.avi's one, so the output's length shows which file was read.
    QVERIFY(testfiles::makeAvi(path(name), 3.0));

    const CliResult result = run({name}); // relative, as typed in the working folder
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    // Relative, like the input: the output is reported beside it with ".wmv" in place of ".avi".
    const QString output = name.chopped(4) + u".wmv"_s;
    QVERIFY2(result.errors.contains(u"converted "_s + name + u" -> "_s + output), qPrintable(result.errors));
    QVERIFY(isValidOutput(u"file:"_s + path(output)));
    // Over 2.5 seconds shows the file itself was read and not y.avi.
    QVERIFY2(durationOf(path(output)) > 2.5, qPrintable(output));
    // No output under y's name, so the name was never read as pointing at y.avi.
    QVERIFY(!QFileInfo::exists(path(u"y.wmv"_s)));
}

void TestCli::parallelJobNeverReplacesAnotherJobsOutput()
{
    // A stand-in encoder: a.avi's encode ends at once, b.avi's when the test lets it go. The
    // source is handed to it as its descriptor 3.
    const QString encoder = path(u"encoder"_s);
    const QString go = path(u"go"_s);
    // A named pipe: the b.avi encode blocks reading it until the test writes to it.
    QCOMPARE(::mkfifo(QFile::encodeName(go).constData(), 0600), 0);
    // Each output holds "wmv of " and its source path, so the bytes show which encode wrote a
    // file.
    QVERIFY(testfiles::writeFile(encoder, "#!/bin/sh\n"
                                          "for out; do :; done\n"
                                          "source=$(readlink /proc/self/fd/3)\n"
                                          "case \"$source\" in *b.avi) read line < \"$GO\";; esac\n"
                                          "printf 'wmv of %s' \"$source\" > \"$out\"\n"
                                          "printf 'progress=end\\n'\n"));
    QVERIFY(QFile::setPermissions(encoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(path(u"out"_s)));
    QVERIFY(testfiles::writeFile(path(u"a.avi"_s), "video"));
    QVERIFY(testfiles::writeFile(path(u"b.avi"_s), "video"));

    QProcess process;
    QProcessEnvironment environment = environmentWith(temp());
    environment.insert(u"GO"_s, go);
    process.setProcessEnvironment(environment);
    process.setProgram(kProgram);
    process.setArguments({u"--jobs"_s, u"2"_s, u"--encoder"_s, encoder, u"--output-dir"_s, path(u"out"_s),
                          path(u"a.avi"_s), path(u"b.avi"_s)});
    process.start();
    QVERIFY(process.waitForStarted());
    // a.wmv is in place; then b.wmv becomes the same file, as two names do on a folder that
    // folds letter case, while b.avi is still encoding.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path(u"out/a.wmv"_s)), 20000);
    // A hard link makes out/b.wmv the same file as out/a.wmv before b's encode writes anything.
    QCOMPARE(::link(QFile::encodeName(path(u"out/a.wmv"_s)).constData(),
                    QFile::encodeName(path(u"out/b.wmv"_s)).constData()),
             0);
    // Writing the pipe lets b's encode finish.
    QVERIFY(testfiles::writeFile(go, "go\n"));

    const CliResult result = finishedResult(process);
    QCOMPARE(result.exitCode, 1);
    // The later job fails, naming the job that wrote the file first.
    QVERIFY2(result.errors.contains(u"failed "_s + path(u"b.avi"_s) + u": The output "_s + path(u"out/b.wmv"_s)
                                    + u" was already written by "_s + path(u"a.avi"_s)),
             qPrintable(result.errors));
    QCOMPARE(testfiles::contents(path(u"out/a.wmv"_s)), "wmv of " + QFile::encodeName(path(u"a.avi"_s)));
    // Both names still hold a's content, so b's result never replaced it.
    QCOMPARE(testfiles::contents(path(u"out/b.wmv"_s)), "wmv of " + QFile::encodeName(path(u"a.avi"_s)));
    QVERIFY(filesNamed(m_work->path(), u".unfinished-"_s).isEmpty());
}

void TestCli::namesFoldedAlikeAreOneOutput()
{
    // Written on a folder that folds letter case, "Clip.wmv" and "clip.wmv" are one file.
    QVERIFY(QDir().mkpath(path(u"a"_s)));
    QVERIFY(QDir().mkpath(path(u"b"_s)));
    QVERIFY(QDir().mkpath(path(u"store"_s)));
    QVERIFY(QDir().mkpath(path(u"share"_s)));
    // Three seconds against b's one second, so the length of the shared output shows which input
    // made it.
    QVERIFY(testfiles::makeAvi(path(u"a/Clip.avi"_s), 3.0));
    QVERIFY(testfiles::makeAvi(path(u"b/clip.avi"_s), 1.0));
    const LowerCaseMount mount(path(u"store"_s), path(u"share"_s));
    // When the mount cannot be made, whyNot gives the reason and the test is skipped.
    if (!mount.whyNot().isEmpty())
        QSKIP(qPrintable(mount.whyNot()));

    const CliResult result =
        run({u"--jobs"_s, u"2"_s, u"--output-dir"_s, path(u"share"_s), path(u"a/Clip.avi"_s), path(u"b/clip.avi"_s)});
    QCOMPARE(result.exitCode, 1);
    // The refusal names both spellings: the later input's output and the earlier one's, which the
    // folder treats as one.
    QVERIFY2(result.errors.contains(u"refused "_s + path(u"b/clip.avi"_s) + u": Its output "_s
                                    + path(u"share/clip.wmv"_s) + u" and "_s + path(u"share/Clip.wmv"_s)
                                    + u", the output of the earlier input "_s + path(u"a/Clip.avi"_s)),
             qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"1 converted, 1 refused in "_s), qPrintable(result.errors));
    // The store underneath holds the single file in lower case.
    QCOMPARE(QDir(path(u"store"_s)).entryList(QDir::Files), QStringList{u"clip.wmv"_s});
    // Over 2.5 seconds means the three-second clip from a/Clip.avi made it.
    QVERIFY2(durationOf(path(u"share/Clip.wmv"_s)) > 2.5, "the output is not the earlier input's");
}

void TestCli::walkTakesEveryMatchingFile()
{
    // Every script, "?", NFD, hidden and "~" names: all taken, as find takes them.
    const QStringList names{u"Видео/clip.avi"_s,          u"動画/クリップ.avi"_s, u"what?/q.avi"_s,
                            u"e\u0301te\u0301/nfd.avi"_s, u"~draft.avi"_s,        u".hidden.avi"_s,
                            u".cache/inner.avi"_s,        u"LOUD.AVI"_s};
    // Every name below is a copy of this half-second clip, so each must convert.
    QVERIFY(testfiles::makeAvi(path(u"sample.avi"_s), 0.5));
    for (const QString &name : names) {
        QVERIFY(QDir().mkpath(QFileInfo(path(u"in/"_s + name)).path()));
        QVERIFY(QFile::copy(path(u"sample.avi"_s), path(u"in/"_s + name)));
    }
    // The text file must not be taken, and the check after the run makes sure it has no output.
    QVERIFY(testfiles::writeFile(path(u"in/notes.txt"_s), "not a video"));

    const CliResult result = run({u"--jobs"_s, u"2"_s, path(u"in"_s)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    // names.size() is 8: every one of them converted and nothing else.
    QVERIFY2(result.errors.contains(u"%1 converted in "_s.arg(names.size())), qPrintable(result.errors));
    for (const QString &name : names) {
        // LOUD.AVI becomes LOUD.wmv, since chopped(4) takes off the whole ".AVI".
        const QString output = path(u"in/"_s + name).chopped(4) + u".wmv"_s;
        QVERIFY2(isValidOutput(output), qPrintable(output));
    }
    QVERIFY(!QFileInfo::exists(path(u"in/notes.wmv"_s)));
}

void TestCli::patternTakesTheGlobSyntax()
{
    QVERIFY(QDir().mkpath(path(u"in"_s)));
    QVERIFY(testfiles::makeAvi(path(u"in/Clip.AVI"_s), 0.5));
    QVERIFY(QFile::copy(path(u"in/Clip.AVI"_s), path(u"in/clip.avx"_s)));

    // Bracket classes: [a] then v then [!x]. Clip.AVI matches only if letter case is ignored, and
    // clip.avx is left out by [!x], so exactly one file converts.
    const CliResult result = run({u"--pattern"_s, u"*.[a]v[!x]"_s, path(u"in"_s)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"1 converted in "_s), qPrintable(result.errors));
    QVERIFY(isValidOutput(path(u"in/Clip.wmv"_s)));

    // An unclosed bracket is a usage error with exit code 2, and the message names what is wrong.
    const CliResult malformed = run({u"--pattern"_s, u"*.[avi"_s, path(u"in"_s)});
    QCOMPARE(malformed.exitCode, 2);
    QVERIFY2(malformed.errors.contains(u"pattern '*.[avi' is malformed: a [ is never closed by ]"_s),
             qPrintable(malformed.errors));
}

void TestCli::unreadableFilesAndFoldersAreRefused()
{
    // Run as an unprivileged user, for whom modes are real.
    if (!testfiles::run(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"true"_s}))
        QSKIP("setpriv cannot change to an unprivileged user here");
    // The user's own TEMP: one others could write in is refused before anything runs.
    QVERIFY(QFile::setPermissions(m_work->path(), QFileDevice::Permissions(0x7755)));
    // temp belongs to user 65534, the user the program runs as.
    QCOMPARE(::chown(QFile::encodeName(temp()).constData(), 65534, 65534), 0);
    QVERIFY(QDir().mkpath(path(u"in/locked"_s)));
    QVERIFY(QDir().mkpath(path(u"out"_s)));
    // 0x7777 lets every user write, so user 65534 can create outputs there.
    QVERIFY(QFile::setPermissions(path(u"out"_s), QFileDevice::Permissions(0x7777)));
    QVERIFY(testfiles::makeAvi(path(u"in/good.avi"_s), 0.5));
    QVERIFY(QFile::copy(path(u"in/good.avi"_s), path(u"in/secret.avi"_s)));
    QVERIFY(QFile::copy(path(u"in/good.avi"_s), path(u"in/locked/inner.avi"_s)));
    // No permission bits at all: the file cannot be read and the folder cannot be searched by user
    // 65534.
    QVERIFY(QFile::setPermissions(path(u"in/secret.avi"_s), {}));
    QVERIFY(QFile::setPermissions(path(u"in/locked"_s), {}));

    // The program runs as user 65534 with no supplementary groups.
    const CliResult result = runThrough(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                                                       kProgram, u"--output-dir"_s, path(u"out"_s), path(u"in"_s)});
    // Owner access to the folder is given back before any check, so a failed check still leaves a
    // folder the test can remove.
    QVERIFY(QFile::setPermissions(path(u"in/locked"_s), QFileDevice::Permissions(0x7700)));
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains(u"refused "_s + path(u"in/secret.avi"_s)
                                    + u": The file cannot be read: Permission denied."_s),
             qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"refused "_s + path(u"in/locked"_s)
                                    + u": The folder cannot be searched: Permission denied."_s),
             qPrintable(result.errors));
    // good.avi converts; secret.avi and the locked folder are refused.
    QVERIFY2(result.errors.contains(u"1 converted, 2 refused in "_s), qPrintable(result.errors));
    QVERIFY(isValidOutput(path(u"out/good.wmv"_s)));
    QVERIFY(!QFileInfo::exists(path(u"out/secret.wmv"_s)));
}

void TestCli::namesNotValidUtf8AreRefused()
{
    // "y\xFF.avi" decodes to the name of the file beside it, "y\uFFFD.avi": it must never
    // stand for it, neither given nor found in a walk.
    QVERIFY(QDir().mkpath(path(u"in"_s)));
    // The folder's path as raw bytes, used to make and remove the names Qt cannot spell.
    const QByteArray folder = QFile::encodeName(path(u"in"_s));
    // A real one-second file whose name holds U+FFFD.
    QVERIFY(testfiles::makeAvi(path(u"in/y\uFFFD.avi"_s), 1.0));
    QVERIFY(testfiles::makeAvi(path(u"in/long.avi"_s), 3.0));
    // The three-second file gets the raw name with byte 0xFF, so a conversion from it would show
    // as a longer output.
    QCOMPARE(::rename(QFile::encodeName(path(u"in/long.avi"_s)).constData(), (folder + "/y\xff.avi").constData()), 0);
    // A folder whose name holds byte 0xFE.
    QCOMPARE(::mkdir((folder + "/d\xfe").constData(), 0755), 0);
    // Qt's own removal cannot name them either.
    const auto removeRaw = qScopeGuard([folder] {
        ::unlink((folder + "/y\xff.avi").constData());
        ::rmdir((folder + "/d\xfe").constData());
    });

    // Given: the raw bytes reach the program through a shell's printf.
    const CliResult given =
        runThrough(u"sh"_s, {u"-c"_s, u"exec \"$0\" \"$1/$(printf 'y\\377.avi')\""_s, kProgram, path(u"in"_s)});
    QCOMPARE(given.exitCode, 1);
    const auto reason = [](qsizetype at) {
        return u": Its name is not valid UTF-8 (byte 0xFF at byte %1), so it cannot be named exactly; rename it."_s.arg(
            at);
    };
    // The byte is counted in the argument as given, in the name where the walk found it.
    QVERIFY2(given.errors.contains(u"refused "_s + path(u"in/y\\xFF.avi"_s) + reason(folder.size() + 3)),
             qPrintable(given.errors));
    QVERIFY2(given.errors.contains(u"0 converted, 1 refused in "_s), qPrintable(given.errors));
    // The look-alike U+FFFD file was not converted in its place.
    QVERIFY(!QFileInfo::exists(path(u"in/y\uFFFD.wmv"_s)));

    // Walked: the faithful name converts once, from its own file; the others are refused.
    const CliResult walked = run({path(u"in"_s)});
    QCOMPARE(walked.exitCode, 1);
    // In the walked name "y\xFF.avi", y is byte 1 and 0xFF is byte 2.
    QVERIFY2(walked.errors.contains(u"refused "_s + path(u"in/y\\xFF.avi"_s) + reason(2)), qPrintable(walked.errors));
    QVERIFY2(walked.errors.contains(u"refused "_s + path(u"in/d\\xFE"_s) + u": Its name is not valid UTF-8"_s),
             qPrintable(walked.errors));
    QVERIFY2(walked.errors.contains(u"1 converted, 2 refused in "_s), qPrintable(walked.errors));
    // Under two seconds: the output came from the one-second U+FFFD file, not the three-second
    // raw-named one.
    QVERIFY2(durationOf(path(u"in/y\uFFFD.wmv"_s)) < 2.0, "converted from the other file");
}

void TestCli::reportWriteErrorStopsTheRun_data()
{
    QTest::addColumn<bool>("closedPipe");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("why");
    QTest::newRow("full disk") << false << 1 << u"No space left on device"_s;
    // 141 is 128 plus SIGPIPE (13), the exit code expected when the reader of standard output is
    // gone.
    QTest::newRow("closed pipe") << true << 141 << u"Broken pipe"_s;
}

void TestCli::reportWriteErrorStopsTheRun()
{
    QFETCH(bool, closedPipe);
    QFETCH(int, exitCode);
    QFETCH(QString, why);
    QVERIFY(testfiles::makeAvi(path(u"first.avi"_s), 0.5));
    QVERIFY(QFile::copy(path(u"first.avi"_s), path(u"second.avi"_s)));

    QProcess process;
    // Standard output is /dev/full, or a pipe whose reader is gone, from the start.
    process.setChildProcessModifier([closedPipe] {
        int fd = -1;
        if (closedPipe) {
            int ends[2];
            // The read end is closed at once, so any write to standard output has no reader.
            if (::pipe(ends) != 0)
                ::_exit(120);
            ::close(ends[0]);
            fd = ends[1];
        } else {
            fd = ::open("/dev/full", O_WRONLY);
        }
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
            ::_exit(120);
    });
    process.setStandardOutputFile(QProcess::nullDevice()); // replaced in the child
    // One job at a time: the first file finishes, and writing its JSON line fails before the
    // second is started.
    startCli(process, {u"--json"_s, u"--jobs"_s, u"1"_s, path(u"first.avi"_s), path(u"second.avi"_s)}, m_work->path(),
             temp());
    const CliResult result = finishedResult(process);
    // Full disk exits with 1 and the closed pipe with 141, as the rows set.
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.errors.contains(u"brevanta-cli: the report could not be written ("_s + why
                                    + u"); the run was stopped"_s),
             qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"(interrupted)"_s), qPrintable(result.errors));
    // As Ctrl-C leaves it: the finished output kept, nothing more started, nothing unfinished.
    QVERIFY(isValidOutput(path(u"first.wmv"_s)));
    QVERIFY(!QFileInfo::exists(path(u"second.wmv"_s)));
    QVERIFY(filesNamed(m_work->path(), u".unfinished-"_s).isEmpty());
    QVERIFY2(!runFolderLeftBehind(), "the run's encoder folder was left behind");
}

void TestCli::fewDescriptorsStartFewerAtOnce()
{
    constexpr int files = 12;
    QVERIFY(testfiles::makeAvi(path(u"0.avi"_s), 0.5));
    QVERIFY(QDir().mkpath(path(u"in"_s)));
    for (int i = 0; i < files; ++i)
        QVERIFY(QFile::copy(path(u"0.avi"_s), path(u"in/%1.avi"_s.arg(i))));

    QProcess process;
    // As after "ulimit -n 24": far fewer descriptors than 64 encodes need.
    process.setChildProcessModifier([] {
        // Soft and hard limit both 24, so the program cannot raise it again.
        const rlimit limit{24, 24};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(120);
    });
    // 64 jobs for twelve files: the descriptor limit, not --jobs, decides how many encodes run at
    // once.
    startCli(process, {u"--jobs"_s, u"64"_s, path(u"in"_s)}, m_work->path(), temp());
    const CliResult result = finishedResult(process);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QVERIFY2(result.errors.contains(u"brevanta-cli: too many open files: running at most "_s),
             qPrintable(result.errors));
    QVERIFY2(result.errors.count(u"too many open files"_s) == 1, qPrintable(result.errors)); // said once
    // Every file still converts, at the lower number of encodes at a time.
    QVERIFY2(result.errors.contains(u"%1 converted in "_s.arg(files)), qPrintable(result.errors));
    // Nothing else said: no start was tried and failed on the way.
    const QStringList lines = result.errors.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(u"converted "_s) || line.startsWith(u"brevanta-cli: too many open files"_s)
                     || line.startsWith(u"%1 converted in "_s.arg(files)),
                 qPrintable(line));
    for (int i = 0; i < files; ++i)
        QVERIFY(isValidOutput(path(u"in/%1.wmv"_s.arg(i))));
}

void TestCli::closedStandardStreams_data()
{
    QTest::addColumn<QList<int>>("closed"); // the descriptors closed when the program starts
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("reportLost"); // standard output, which carries the JSON report, is closed
    // Only here is standard error still open with standard output closed, so this is the row that
    // sees the Bad file descriptor message.
    QTest::newRow("input and output closed, JSON report") << QList<int>{0, 1} << true << true;
    QTest::newRow("every stream closed, JSON report") << QList<int>{0, 1, 2} << true << true;
    // Closing only standard error loses diagnostics but never the report, so both files convert
    // and the exit code is 0.
    QTest::newRow("standard error closed") << QList<int>{2} << false << false;
    QTest::newRow("standard error closed, JSON report") << QList<int>{2} << true << false;
}

// Started as a service manager or "<&- >&- 2>&-" starts it: a report that cannot be written ends
// the run as any such report does, never lands in a file or socket of the program's own; a
// diagnostic that cannot be written ends nothing.
void TestCli::closedStandardStreams()
{
    QFETCH(QList<int>, closed);
    QFETCH(bool, json);
    QFETCH(bool, reportLost);
    QVERIFY(testfiles::makeAvi(path(u"first.avi"_s), 0.5));
    QVERIFY(QFile::copy(path(u"first.avi"_s), path(u"second.avi"_s)));

    QProcess process;
    // Runs in the child before the program starts, closing each listed descriptor.
    process.setChildProcessModifier([closed] {
        for (const int descriptor : closed)
            ::close(descriptor);
    });
    QStringList arguments{u"--jobs"_s, u"1"_s, path(u"first.avi"_s), path(u"second.avi"_s)};
    if (json)
        arguments.prepend(u"--json"_s);
    startCli(process, arguments, m_work->path(), temp());
    const CliResult result = finishedResult(process);
    // A lost report stops the run with exit code 1, while a lost standard error changes nothing.
    QCOMPARE(result.exitCode, reportLost ? 1 : 0);
    if (!closed.contains(2))
        QVERIFY2(result.errors.contains(
                     u"brevanta-cli: the report could not be written (Bad file descriptor); the run was stopped"_s),
                 qPrintable(result.errors));
    QVERIFY(isValidOutput(path(u"first.wmv"_s)));
    // The second file is converted only when the report could still be written.
    QCOMPARE(isValidOutput(path(u"second.wmv"_s)), !reportLost);
    // With JSON and only standard error closed, both files still get "converted" lines on standard
    // output.
    if (json && !reportLost) {
        const QList<QByteArray> lines = result.output.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        for (const QByteArray &line : lines)
            QCOMPARE(QJsonDocument::fromJson(line).object().value(u"status"_s).toString(), u"converted"_s);
    }
    QVERIFY(filesNamed(m_work->path(), u".unfinished-"_s).isEmpty());
    QVERIFY2(!runFolderLeftBehind(), "the run's encoder folder was left behind");
}

void TestCli::closedStandardStreamsStillEndOnSigterm()
{
    // Encodes that wait as long ones do, noting their process ids.
    const QString encoder = path(u"slow-encoder"_s);
    const QString pids = path(u"pids"_s);
    QVERIFY(testfiles::writeFile(encoder, "#!/bin/sh\n"
                                          "for out; do :; done\n"
                                          "printf 'partial' > \"$out\"\n"
                                          "echo $$ >> \"$PIDS\"\n"
                                          "exec sleep 300\n"));
    QVERIFY(QFile::setPermissions(encoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Two jobs for four slow inputs: two encodes start and sleep, and two inputs wait.
    QStringList arguments{u"--json"_s, u"--jobs"_s, u"2"_s, u"--encoder"_s, encoder};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(testfiles::writeFile(path(u"slow %1.avi"_s.arg(i)), "video"));
        arguments.append(path(u"slow %1.avi"_s.arg(i)));
    }

    QProcess process;
    QProcessEnvironment environment = environmentWith(temp());
    environment.insert(u"PIDS"_s, pids);
    process.setProcessEnvironment(environment);
    process.setProgram(kProgram);
    process.setArguments(arguments);
    process.setWorkingDirectory(m_work->path());
    // Standard input and output are closed in the child, so the JSON report has nowhere to go
    // while the encodes wait.
    process.setChildProcessModifier([] {
        ::close(0);
        ::close(1);
    });
    process.start();
    QVERIFY(process.waitForStarted());
    // Both sleeping encodes have noted their ids before the signal is sent.
    QTRY_COMPARE_WITH_TIMEOUT(testfiles::contents(pids).count('\n'), 2, 20000);

    ::kill(pid_t(process.processId()), SIGTERM);
    const CliResult result = finishedResult(process);
    // 143 is 128 plus SIGTERM (15), the code the program itself exits with even with its standard
    // streams closed.
    QCOMPARE(result.exitCode, 143);
    // Every encoder that noted its id must be gone once the program has exited.
    for (const QByteArray &line : testfiles::contents(pids).split('\n')) {
        if (!line.isEmpty())
            QVERIFY2(!processExists(line.toLongLong()), "an encoder outlived the program");
    }
    QVERIFY(filesNamed(m_work->path(), u".unfinished-"_s).isEmpty());
    QVERIFY2(!runFolderLeftBehind(), "the run's encoder folder was left behind");
}

// Runs with no window system; only the separate program and its encoders are started.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
