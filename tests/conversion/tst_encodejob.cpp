// One file's encode as both programs drive it, with a fake encoder: how it ends, what is left
// in the output folder, and that a cancelled or destroyed job leaves no unfinished file.

#include "conversion/encodejob.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/outputguards.h"
#include "support/fakeencoder.h"
#include "support/fetched.h"
#include "support/testfiles.h"
#include "util/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

const QByteArray kEarlierOutput = "earlier good output";

QStringList leftIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool hasUnfinishedFile(const QString &folder)
{
    for (const QString &name : leftIn(folder)) {
        if (name.contains(u".unfinished-"_s) && QFileInfo(QDir(folder).filePath(name)).size() > 0)
            return true;
    }
    return false;
}

} // namespace

class TestEncodeJob final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void outcomes_data();
    void outcomes();
    void noEncoder_data();
    void noEncoder();
    void laterJobMayNotWriteAnEarlierJobsOutput();
    void cancelOrDestroyLeavesNoUnfinishedFile_data();
    void cancelOrDestroyLeavesNoUnfinishedFile();
    void aFolderMovedDuringTheEncodeLeavesNoUnfinishedFile_data();
    void aFolderMovedDuringTheEncodeLeavesNoUnfinishedFile();

private:
    QString path(const QString &name) const { return m_work->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<QTemporaryDir> m_work;
};

void TestEncodeJob::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    qputenv("TEMP", QFile::encodeName(m_temp->path()));
}

void TestEncodeJob::outcomes_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<bool>("sourceThere");
    QTest::addColumn<EncodeOutcome>("outcome");
    QTest::addColumn<EncodeStep>("step");
    QTest::addColumn<QString>("reason"); // the start of it
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("runs");
    // The encoder's last words kept for the failure, with the user's names (%1 the source, %2
    // the output), never the descriptors it was handed; an encoder that marks no levels, as
    // this stand-in, has its last lines kept, less its status lines.
    QTest::addColumn<QString>("words");

    const QString part = u"printf part > \"$out\"; "_s;
    const QString report = FakeEncoder::reports(u"00:00:01.00"_s, u"00:00:00.90"_s);
    QTest::newRow("whole encode") << FakeEncoder::writesOutput() << true << EncodeOutcome::Converted
                                  << EncodeStep::Encoding << QString() << QString() << true << QString();
    QTest::newRow("encoder fails") << part + FakeEncoder::reports(u"00:00:20.00"_s, u"00:00:05.85"_s) + u"; exit 1"_s
                                   << true << EncodeOutcome::Failed << EncodeStep::Encoding
                                   << u"The encoder failed (exit status 1); it stopped at 0:05.8 of 0:20."_s
                                   << QString() << true << u"Output #0, asf, to '%2':"_s;
    // A source whose streams end before the length it states is converted whole, with a note.
    QTest::newRow("streams end early")
        << FakeEncoder::writesOutput(u"00:00:06.00"_s, u"00:00:00.80"_s) << true << EncodeOutcome::Converted
        << EncodeStep::Encoding << QString()
        << u"the source ends early: its streams end at 0:00.8 of the 0:06 the source states; it may be cut short or damaged"_s
        << true << QString();
    // FFmpeg reports these two and still ends with status 0.
    QTest::newRow("source unreadable halfway")
        << FakeEncoder::writesOutput(u"00:00:06.00"_s, u"00:00:01.50"_s)
               + u"; echo \"$srcfd: Input/output error\" >&2"_s
        << true << EncodeOutcome::Failed << EncodeStep::Encoding
        << u"The source could not be read to its end: Input/output error; it stopped at 0:01.5 of 0:06."_s << QString()
        << true << u"%1: Input/output error"_s;
    QTest::newRow("closing index not written")
        << FakeEncoder::writesOutput() + u"; echo \"Error writing trailer of $outfd: No space left on device\" >&2"_s
        << true << EncodeOutcome::Failed << EncodeStep::Encoding
        << u"The output could not be written to its end: No space left on device."_s << QString() << true
        << u"Error writing trailer of %2: No space left on device"_s;
    QTest::newRow("no end reported") << part + u"echo working >&2; "_s + FakeEncoder::reportOf(u"00:00:00.50"_s, false)
                                     << true << EncodeOutcome::Failed << EncodeStep::Encoding
                                     << u"The encoder did not report the end of its encode."_s << QString() << true
                                     << u"working"_s;
    QTest::newRow("no output written") << report + u"; echo nothing written >&2"_s << true << EncodeOutcome::Failed
                                       << EncodeStep::Encoding << u"The encoder wrote no output."_s << QString() << true
                                       << u"nothing written"_s;
    QTest::newRow("source missing") << FakeEncoder::writesOutput() << false << EncodeOutcome::Refused
                                    << EncodeStep::Checks << u"The file does not exist."_s << QString() << false
                                    << QString();
}

void TestEncodeJob::outcomes()
{
    QFETCH(QString, encoder);
    QFETCH(bool, sourceThere);
    QFETCH(QString, reason);
    QFETCH(bool, runs);
    QFETCH(QString, words);
    const QString source = path(u"clip $ 'q'.avi"_s);
    const QString output = path(u"clip $ 'q'.wmv"_s);
    if (sourceThere)
        QVERIFY(testfiles::writeFile(source, "avi bytes"));
    QVERIFY(testfiles::writeFile(output, kEarlierOutput));
    RunEncoder runEncoder;
    runEncoder.provide(FakeEncoder(encoder).bytes());
    RunGuards guards;
    guards.addSource(source);
    EncodeJob job(guards);
    QSignalSpy finished(&job, &EncodeJob::finished);

    const bool running = job.start(source, output, runEncoder);

    QCOMPARE(running, runs);
    if (running)
        QVERIFY(finished.wait(30000));
    QVERIFY(job.hasEnded());
    QCOMPARE(finished.count(), running ? 1 : 0);
    const EncodeResult &result = job.result();
    QCOMPARE(result.outcome, FETCHED(EncodeOutcome, outcome));
    QCOMPARE(result.step, FETCHED(EncodeStep, step));
    QVERIFY2(result.reason.startsWith(reason) && result.reason.isEmpty() == reason.isEmpty(),
             qPrintable(result.reason));
    QCOMPARE(result.note, FETCHED(QString, note));
    QCOMPARE(result.encoderLines.isEmpty() ? QString() : result.encoderLines.constLast(),
             QString(words).replace(u"%1"_s, source).replace(u"%2"_s, output));
    QCOMPARE(job.child().end() == ChildEnd::Exited, runs);
    // Only a proven encode replaces the earlier output; the unfinished file never stays.
    const bool converted = result.outcome == EncodeOutcome::Converted;
    QCOMPARE(testfiles::contents(output), converted ? FakeEncoder::outputFor(source) : kEarlierOutput);
    QStringList expected{QFileInfo(output).fileName()};
    if (sourceThere)
        expected.prepend(QFileInfo(source).fileName());
    QCOMPARE(leftIn(m_work->path()), expected);
    if (converted) // the source's length as its header gives it
        QVERIFY(job.progress().duration() == 1.0 || job.progress().duration() == 6.0);
}

void TestEncodeJob::noEncoder_data()
{
    QTest::addColumn<QString>("program"); // empty: the copy could not be put in place
    QTest::addColumn<EncodeStep>("step");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not put in place")
        << QString() << EncodeStep::Checks
        << u"The encoder could not be put in place: The encoder built into the program is empty"_s;
    // The reason names the program and says what is wrong with it.
    QTest::newRow("missing") << u"{work}/no such encoder"_s << EncodeStep::Starting
                             << u"The encoder could not be started: {work}/no such encoder does not exist."_s;
    QTest::newRow("not a program") << u"{work}/a.avi"_s << EncodeStep::Starting
                                   << u"The encoder could not be started: {work}/a.avi is not a program this user "
                                      "may run."_s;
    QTest::newRow("a folder") << u"{work}"_s << EncodeStep::Starting
                              << u"The encoder could not be started: {work} is a folder, not a program."_s;
}

void TestEncodeJob::noEncoder()
{
    QFETCH(QString, program);
    const QString source = path(u"a.avi"_s);
    QVERIFY(testfiles::writeFile(source, "avi bytes"));
    RunEncoder runEncoder;
    if (program.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(Failure, runEncoder.provide({}));
        runEncoder.noteFailure(u"a later reason"_s); // the first reason is the one every file gives
    } else {
        runEncoder.useProgram(program.replace(u"{work}"_s, m_work->path()));
    }
    RunGuards guards;
    guards.addSource(source);
    EncodeJob job(guards);
    QSignalSpy finished(&job, &EncodeJob::finished);

    QVERIFY(!job.start(source, path(u"a.wmv"_s), runEncoder));

    QVERIFY(job.hasEnded());
    QCOMPARE(job.result().outcome, EncodeOutcome::Failed);
    QCOMPARE(job.result().step, FETCHED(EncodeStep, step));
    QCOMPARE(job.result().reason,
             QDir::toNativeSeparators(QString(FETCHED(QString, reason)).replace(u"{work}"_s, m_work->path())));
    QCOMPARE(leftIn(m_work->path()), QStringList{u"a.avi"_s});
    QCOMPARE(finished.count(), 0);
}

void TestEncodeJob::laterJobMayNotWriteAnEarlierJobsOutput()
{
    const QString first = path(u"a.avi"_s);
    const QString second = path(u"b.avi"_s);
    const QString output = path(u"out.wmv"_s);
    QVERIFY(testfiles::writeFile(first, "a") && testfiles::writeFile(second, "b"));
    RunEncoder runEncoder;
    runEncoder.provide(FakeEncoder(FakeEncoder::writesOutput()).bytes());
    RunGuards guards;
    guards.addSource(first);
    guards.addSource(second);
    EncodeJob earlier(guards);
    QSignalSpy finished(&earlier, &EncodeJob::finished);
    QVERIFY(earlier.start(first, output, runEncoder, u"the first file"_s));
    QVERIFY(finished.wait(30000));
    QCOMPARE(earlier.result().outcome, EncodeOutcome::Converted);

    EncodeJob later(guards);
    QVERIFY(!later.start(second, output, runEncoder));

    QCOMPARE(later.result().outcome, EncodeOutcome::Refused);
    QVERIFY2(later.result().reason.contains(u"the first file"_s), qPrintable(later.result().reason));
    QCOMPARE(testfiles::contents(output), FakeEncoder::outputFor(first));
}

void TestEncodeJob::cancelOrDestroyLeavesNoUnfinishedFile_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("cancelled") << false;
    QTest::newRow("destroyed") << true;
}

void TestEncodeJob::cancelOrDestroyLeavesNoUnfinishedFile()
{
    QFETCH(bool, destroy);
    const QString source = path(u"a.avi"_s);
    const QString output = path(u"a.wmv"_s);
    QVERIFY(testfiles::writeFile(source, "avi bytes"));
    QVERIFY(testfiles::writeFile(output, kEarlierOutput));
    RunEncoder runEncoder;
    runEncoder.provide(FakeEncoder(u"printf part > \"$out\"; exec sleep 60"_s).bytes());
    RunGuards guards;
    guards.addSource(source);
    auto job = std::make_unique<EncodeJob>(guards);
    QSignalSpy finished(job.get(), &EncodeJob::finished);
    QVERIFY(job->start(source, output, runEncoder));
    QTRY_VERIFY_WITH_TIMEOUT(hasUnfinishedFile(m_work->path()), 30000);

    if (destroy) {
        job.reset();
    } else {
        job->cancel();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!job->isRunning());
        QCOMPARE(job->result().outcome, EncodeOutcome::Failed);
        QCOMPARE(job->result().reason, u"The conversion was stopped."_s);
    }

    QCOMPARE(leftIn(m_work->path()), QStringList({u"a.avi"_s, u"a.wmv"_s}));
    QCOMPARE(testfiles::contents(output), kEarlierOutput);
}

void TestEncodeJob::aFolderMovedDuringTheEncodeLeavesNoUnfinishedFile_data()
{
    QTest::addColumn<bool>("replaced"); // another folder put at its name
    QTest::newRow("moved") << false;
    QTest::newRow("moved and replaced") << true;
}

// The encoder writes on into the file it was handed, wherever its folder goes; the job says
// what happened and removes that file where it went, and touches nothing at the old name.
void TestEncodeJob::aFolderMovedDuringTheEncodeLeavesNoUnfinishedFile()
{
    QFETCH(bool, replaced);
    const QString source = path(u"a.avi"_s);
    const QString folder = path(u"out"_s);
    const QString moved = path(u"moved"_s);
    QVERIFY(testfiles::writeFile(source, "avi bytes"));
    QVERIFY(QDir().mkpath(folder));
    QString body = FakeEncoder::writesOutput() + u"; mv \"$(dirname \"$out\")\" '"_s + moved + u"'"_s;
    if (replaced)
        body += u"; mkdir '"_s + folder + u"' && cp '"_s + moved + u"'/* '"_s + folder + u"'/"_s;
    RunEncoder runEncoder;
    runEncoder.provide(FakeEncoder(body).bytes());
    RunGuards guards;
    guards.addSource(source);
    EncodeJob job(guards);
    QSignalSpy finished(&job, &EncodeJob::finished);
    QVERIFY(job.start(source, folder + u"/a.wmv"_s, runEncoder));
    QVERIFY(finished.wait(30000));

    QCOMPARE(job.result().outcome, EncodeOutcome::Failed);
    QCOMPARE(
        job.result().reason,
        replaced
            ? u"The output folder %1 was replaced during the encode; the unfinished output was removed where the folder went."_s
                  .arg(folder)
            : u"The output folder %1 is gone: it was renamed or deleted during the encode."_s.arg(folder));
    QVERIFY(leftIn(moved).isEmpty());
    // A copy standing at the old name is not the job's to remove.
    QCOMPARE(leftIn(folder).size(), replaced ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestEncodeJob)
#include "tst_encodejob.moc"
