#include "platform/childjob.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

ChildCommand shell(const QString &script)
{
    return {u"/bin/sh"_s, {u"-c"_s, script}};
}

bool processExists(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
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

QTEST_GUILESS_MAIN(TestChildJob)
#include "tst_childjob.moc"
