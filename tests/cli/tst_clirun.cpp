// A command-line run in the test's own process, its console captured as a terminal's, with the
// real encoder behind a script that can hold an encode back: what it draws.

#include "cli/clirun.h"
#include "conversion/encodersource.h"
#include "support/testfiles.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace brevanta;
using namespace brevanta::cli;

using namespace Qt::StringLiterals;

namespace {

// The run is given an encoder program (--encoder), so the built-in one is never asked for.
class NoBuiltInEncoder final : public EncoderSource
{
public:
    QByteArray bytes() const override { return {}; }
};

} // namespace

class TestCliRun final : public QObject
{
    Q_OBJECT

private slots:
    void overallLineWeighsWaitingWorkByItsHeader();
};

void TestCliRun::overallLineWeighsWaitingWorkByItsHeader()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // long.avi's encode waits, before the encoder says anything, until the test lets it go;
    // the short ones run at once. The source is handed to the encoder as its descriptor 3.
    const QString go = dir.filePath(u"go"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(go).constData(), 0600), 0);
    qputenv("GO", QFile::encodeName(go));
    const QString script = dir.filePath(u"encoder"_s);
    QVERIFY(testfiles::writeFile(script,
                                 "#!/bin/sh\n"
                                 "case \"$(readlink /proc/self/fd/3)\" in *long.avi) read line < \"$GO\";; esac\n"
                                 "exec ffmpeg \"$@\"\n"));
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(testfiles::makeAvi(dir.filePath(u"a short.avi"_s), 1.0));
    QVERIFY(testfiles::makeAvi(dir.filePath(u"b short.avi"_s), 1.0));
    QVERIFY(testfiles::makeAvi(dir.filePath(u"long.avi"_s), 4.0));

    CliOptions options;
    for (const QString &name : {u"a short.avi"_s, u"b short.avi"_s, u"long.avi"_s})
        options.inputs.append({dir.filePath(name), {}});
    options.jobs = 2;
    options.encoder = script;
    QByteArray errors;
    CliConsole console;
    console.writeError = [&errors](const QByteArray &bytes) {
        errors += bytes;
        return 0;
    };
    console.writeOutput = [](const QByteArray &) { return 0; };
    console.terminal = true;
    console.columns = [] { return 80; };
    const NoBuiltInEncoder builtIn;
    CliRun run(options, builtIn, console);
    QSignalSpy finished(&run, &CliRun::finished);
    run.start();

    // The short files done, the long one waiting: 2 of 6 s. Weighing the long one as the mean
    // of the lengths the encoder reported (1 s each) would say 2 of 3.
    QTRY_VERIFY_WITH_TIMEOUT(errors.contains("2/3 files"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(errors.contains("2/3 files  33%"), 2000);
    QVERIFY(!errors.contains("2/3 files  66%"));
    QVERIFY(finished.isEmpty());

    QVERIFY(testfiles::writeFile(go, "go\n"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().toInt(), 0);
    QVERIFY2(errors.contains("3 converted in "), errors.constData());
}

QTEST_GUILESS_MAIN(TestCliRun)
#include "tst_clirun.moc"
