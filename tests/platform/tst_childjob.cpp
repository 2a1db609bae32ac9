#include "platform/childjob.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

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

// The holder program runs a child job; gives the child's process id.
qint64 startHolder(QProcess &holder)
{
    holder.start(QStringLiteral(BREVANTA_CHILDJOB_HOLDER), {});
    if (!holder.waitForReadyRead(10000))
        return 0;
    return holder.readLine().trimmed().toLongLong();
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
    void childDiesWithTheProgram_data();
    void childDiesWithTheProgram();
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

void TestChildJob::childDiesWithTheProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGKILL, no chance to clean up") << int(SIGKILL);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestChildJob::childDiesWithTheProgram()
{
    QFETCH(int, signalNumber);
    QProcess holder;
    const qint64 child = startHolder(holder);
    QVERIFY(processExists(child));
    ::kill(pid_t(holder.processId()), signalNumber);
    QVERIFY(holder.waitForFinished(10000));
    if (signalNumber != SIGKILL) { // asked to end: it ends its child and leaves by itself
        QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(holder.exitCode(), 128 + signalNumber);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(child), 10000);
}

QTEST_GUILESS_MAIN(TestChildJob)
#include "tst_childjob.moc"
