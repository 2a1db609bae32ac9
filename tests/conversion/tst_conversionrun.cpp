// The run's own decisions with a fake encoder: what counts as converted, what is left in the
// output folder, which rows are refused and why. No widget is linked here.

#include "conversion/conversionrun.h"
#include "support/fakeencoder.h"
#include "support/fetched.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "util/failure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kDone = u"Done."_s;

QString failedText(const QString &row)
{
    return u"Failed to convert avi "_s + row + u'.';
}

// Everything in the folder but the sources the test made.
QStringList leftIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestConversionRun final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void encoderOutcomes_data();
    void encoderOutcomes();
    void stoppedRunLeavesNothing();
    void refusesOutputsThatAreListedFiles_data();
    void refusesOutputsThatAreListedFiles();
    void laterRowMayNotOverwriteAnotherRowsOutput();
    void sameSourceTwiceConvertsTwice();
    void pipeSourceIsRefusedAtOnce();
    void linkAtOutputNameIsReplaced();
    void encoderThatCannotBeProvided_data();
    void encoderThatCannotBeProvided();
    void nestedRunsKeepTheirOwnEncoder();
    void abandonedEncoderFoldersAreRemoved();

private:
    QString source(const QString &relative, const QByteArray &bytes = "avi bytes");
    void run(const QString &encoderBody);

    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<QTemporaryDir> m_work;
    ScriptedDialogs m_dialogs;
    TestConversionHost m_host;
};

void TestConversionRun::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    qputenv("TEMP", QFile::encodeName(m_temp->path()));
    m_dialogs = ScriptedDialogs();
    m_host.rows.clear();
    m_host.intoFolder = false;
    m_host.besideSource = true;
    m_host.onEvents = nullptr;
}

QString TestConversionRun::source(const QString &relative, const QByteArray &bytes)
{
    const QString path = m_work->filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    if (!testfiles::writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestConversionRun::run(const QString &encoderBody)
{
    const FakeEncoder encoder(encoderBody);
    ConversionRun conversion(m_host, m_dialogs, encoder);
    conversion.run();
}

void TestConversionRun::encoderOutcomes_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QString>("reason"); // words the failure's details must hold
    const QString writes = FakeEncoder::writesOutput();
    QTest::newRow("writes and exits 0") << writes << true << QString();
    QTest::newRow("exits 0, writes nothing") << u"exit 0"_s << false << u"wrote no output"_s;
    QTest::newRow("part of a file, exit 3") << u"printf part > \"$out\"; echo 'Conversion failed!' >&2; exit 3"_s
                                            << false << u"exit status 3"_s;
    QTest::newRow("disk full, exit 0")
        << u"printf part > \"$out\"; echo 'av_interleaved_write_frame(): No space left on device' >&2; exit 0"_s
        << false << u"No space left on device"_s;
    QTest::newRow("trailer not written, exit 0")
        << u"printf part > \"$out\"; echo 'Error writing trailer of out.wmv: Invalid argument' >&2; exit 0"_s << false
        << u"Error writing trailer"_s;
    QTest::newRow("killed by a signal") << u"printf part > \"$out\"; kill -9 $$"_s << false << u"ended before"_s;
}

void TestConversionRun::encoderOutcomes()
{
    QFETCH(QString, encoder);
    QFETCH(bool, converted);
    const QString clip = source(u"in/clip.avi"_s);
    const QString output = m_work->filePath(u"in/clip.wmv"_s);
    QVERIFY(testfiles::writeFile(output, "earlier good output"));
    QVERIFY(::chmod(QFile::encodeName(output).constData(), 0640) == 0);
    m_host.rows = {clip};

    run(encoder);

    const QList<Message> messages = m_dialogs.messages();
    if (converted) {
        QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
        QCOMPARE(testfiles::contents(output), "video of " + QFile::encodeName(clip));
        // A new file of the user's usual mode, not the temporary file's private one.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(output).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 0777), int(0666 & ~mask));
    } else {
        QCOMPARE(m_dialogs.messageTexts(), QStringList({failedText(clip), kDone}));
        QVERIFY2(messages.first().details.contains(FETCHED(QString, reason)), qPrintable(messages.first().details));
        QCOMPARE(testfiles::contents(output), QByteArray("earlier good output"));
    }
    QCOMPARE(leftIn(m_work->filePath(u"in"_s)), QStringList({u"clip.avi"_s, u"clip.wmv"_s}));
    QVERIFY(QDir(m_temp->path()).isEmpty()); // the run's encoder folder went with it
    QVERIFY(!m_host.busy);
}

void TestConversionRun::stoppedRunLeavesNothing()
{
    const QString first = source(u"in/one.avi"_s);
    const QString second = source(u"in/two.avi"_s);
    QVERIFY(testfiles::writeFile(m_work->filePath(u"in/one.wmv"_s), "earlier good output"));
    m_host.rows = {first, second};
    const FakeEncoder encoder(u"printf part > \"$out\"; exec sleep 60"_s);
    ConversionRun conversion(m_host, m_dialogs, encoder);
    // Ends the run once the encoder is at work, as closing the window does.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        for (const QString &name : leftIn(m_work->filePath(u"in"_s))) {
            if (name.contains(u".unfinished-"_s) && QFileInfo(m_work->filePath(u"in/"_s + name)).size() > 0)
                conversion.end();
        }
    });
    watch.start(10);
    QElapsedTimer clock;
    clock.start();

    conversion.run();

    QVERIFY(clock.elapsed() < 30000); // not the encoder's 60 s
    QVERIFY(m_dialogs.shown.isEmpty()); // no failure box, no "Done."
    QCOMPARE(leftIn(m_work->filePath(u"in"_s)), QStringList({u"one.avi"_s, u"one.wmv"_s, u"two.avi"_s}));
    QCOMPARE(testfiles::contents(m_work->filePath(u"in/one.wmv"_s)), QByteArray("earlier good output"));
    QVERIFY(QDir(m_temp->path()).isEmpty());
    QVERIFY(!conversion.isBusy());
    QVERIFY(!m_host.busy);
    // The program is ending: a further press starts nothing.
    conversion.run();
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestConversionRun::refusesOutputsThatAreListedFiles_data()
{
    QTest::addColumn<QString>("layout"); // how the output comes to be a listed file
    QTest::newRow("v.avi and v.wmv listed") << u"pair"_s;
    QTest::newRow("folder through a link to the source's folder") << u"link"_s;
    QTest::newRow("folder spelled with sub/..") << u"dotdot"_s;
    QTest::newRow("hard link of the source under the output name") << u"hardlink"_s;
}

void TestConversionRun::refusesOutputsThatAreListedFiles()
{
    QFETCH(QString, layout);
    const QString in = m_work->filePath(u"in"_s);
    if (layout == u"pair"_s) {
        const QString avi = source(u"in/v.avi"_s);
        const QString wmv = source(u"in/v.wmv"_s, "listed wmv");
        m_host.rows = {avi, wmv};
    } else if (layout == u"hardlink"_s) {
        const QString avi = source(u"in/v.avi"_s, "the source");
        QVERIFY(::link(QFile::encodeName(avi).constData(), QFile::encodeName(in + u"/v.wmv"_s).constData()) == 0);
        m_host.rows = {avi};
    } else {
        // A WMV source converted into a folder that is its own, spelled so FFmpeg cannot see it.
        const QString wmv = source(u"in/v.wmv"_s, "listed wmv");
        m_host.rows = {wmv};
        m_host.besideSource = false;
        m_host.intoFolder = true;
        if (layout == u"link"_s) {
            QVERIFY(QFile::link(in, m_work->filePath(u"alias"_s)));
            m_host.folder = m_work->filePath(u"alias"_s);
        } else {
            QVERIFY(QDir().mkpath(in + u"/sub"_s));
            m_host.folder = in + u"/sub/.."_s;
        }
    }
    QMap<QString, QByteArray> before;
    for (const QString &name : leftIn(in))
        before.insert(name, testfiles::contents(in + u'/' + name));

    run(FakeEncoder::writesOutput());

    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(testfiles::contents(in + u'/' + it.key()), it.value());
    QCOMPARE(leftIn(in), before.keys());
    const QList<Message> messages = m_dialogs.messages();
    QVERIFY(messages.size() >= 2);
    QCOMPARE(messages.first().text, failedText(m_host.rows.first()));
    QVERIFY2(messages.first().details.contains(u"is one of the files to convert"_s),
             qPrintable(messages.first().details));
}

void TestConversionRun::laterRowMayNotOverwriteAnotherRowsOutput()
{
    const QString first = source(u"in/a.avi"_s);
    const QString second = source(u"in2/a.avi"_s);
    const QString out = m_work->filePath(u"out"_s);
    QVERIFY(QDir().mkpath(out));
    m_host.rows = {first, second};
    m_host.besideSource = false;
    m_host.intoFolder = true;
    m_host.folder = out;

    run(FakeEncoder::writesOutput());

    QCOMPARE(m_dialogs.messageTexts(), QStringList({failedText(second), kDone}));
    QVERIFY(m_dialogs.messages().first().details.contains(u"row 1 ("_s + first + u')'));
    QCOMPARE(testfiles::contents(out + u"/a.wmv"_s), "video of " + QFile::encodeName(first));
}

void TestConversionRun::sameSourceTwiceConvertsTwice()
{
    const QString clip = source(u"in/a.avi"_s);
    m_host.rows = {clip, clip};
    int encodes = 0;
    const QString counter = m_work->filePath(u"encodes"_s);

    run(FakeEncoder::writesOutput() + u"; echo x >> '"_s + counter + u"'"_s);

    encodes = int(testfiles::contents(counter).count('x'));
    QCOMPARE(encodes, 2);
    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
}

void TestConversionRun::pipeSourceIsRefusedAtOnce()
{
    const QString pipe = m_work->filePath(u"x.avi"_s);
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const QString folder = m_work->filePath(u"folder.avi"_s);
    QVERIFY(QDir().mkpath(folder));
    m_host.rows = {pipe, folder};
    const QString ran = m_work->filePath(u"encoder ran"_s);

    run(u"touch '"_s + ran + u"'"_s);

    QCOMPARE(m_dialogs.messageTexts(), QStringList({failedText(pipe), failedText(folder), kDone}));
    QVERIFY(m_dialogs.messages().at(0).details.contains(u"not a regular file"_s));
    QVERIFY(m_dialogs.messages().at(1).details.contains(u"folder"_s));
    QVERIFY(!QFileInfo::exists(ran));
}

void TestConversionRun::linkAtOutputNameIsReplaced()
{
    const QString clip = source(u"in/clip.avi"_s);
    const QString other = source(u"elsewhere/precious.txt"_s, "precious");
    QVERIFY(QFile::link(other, m_work->filePath(u"in/clip.wmv"_s)));
    m_host.rows = {clip};

    run(FakeEncoder::writesOutput());

    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    QCOMPARE(testfiles::contents(other), QByteArray("precious"));
    const QFileInfo output(m_work->filePath(u"in/clip.wmv"_s));
    QVERIFY(!output.isSymLink());
    QCOMPARE(testfiles::contents(output.filePath()), "video of " + QFile::encodeName(clip));
}

// A source of the encoder that has nothing to give.
class BrokenEncoder final : public EncoderSource
{
public:
    explicit BrokenEncoder(bool throws) : m_throws(throws) {}
    QByteArray bytes() const override
    {
        if (m_throws)
            throw Failure(Failure::FileNotFound, u"The encoder is missing from the program's resources"_s);
        return {};
    }

private:
    bool m_throws;
};

void TestConversionRun::encoderThatCannotBeProvided_data()
{
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty bytes") << false << u"empty"_s;
    QTest::newRow("unreadable resource") << true << u"missing from the program's resources"_s;
}

void TestConversionRun::encoderThatCannotBeProvided()
{
    QFETCH(bool, throws);
    const QString first = source(u"in/a.avi"_s);
    const QString second = source(u"in/b.avi"_s);
    m_host.rows = {first, second};
    const BrokenEncoder encoder(throws);
    ConversionRun conversion(m_host, m_dialogs, encoder);

    conversion.run();

    // Reported at its step (loading the bytes at 110, putting them in place at 112), then
    // every row fails with the reason and nothing runs.
    QList<Message> messages = m_dialogs.messages();
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages.first().title, u"Application Error"_s);
    QVERIFY(messages.first().text.contains(throws ? u"at line 110"_s : u"at line 112"_s));
    while (!messages.isEmpty() && messages.first().title == u"Application Error"_s)
        messages.removeFirst();
    QCOMPARE(messages.size(), 3);
    for (int i : {0, 1}) {
        QCOMPARE(messages.at(i).text, failedText(m_host.rows.at(i)));
        QVERIFY2(messages.at(i).details.contains(FETCHED(QString, reason)), qPrintable(messages.at(i).details));
    }
    QCOMPARE(messages.at(2).text, kDone);
    QCOMPARE(leftIn(m_work->filePath(u"in"_s)), QStringList({u"a.avi"_s, u"b.avi"_s}));
    QVERIFY(QDir(m_temp->path()).isEmpty());
}

void TestConversionRun::nestedRunsKeepTheirOwnEncoder()
{
    // A second copy of the program converting at once with the same temporary folder: here a
    // second run that starts and ends while the first one waits between its rows.
    const QString a1 = source(u"a/1.avi"_s);
    const QString a2 = source(u"a/2.avi"_s);
    const QString b1 = source(u"b/1.avi"_s);
    m_host.rows = {a1, a2};
    TestConversionHost otherHost;
    otherHost.rows = {b1};
    ScriptedDialogs otherDialogs;
    const FakeEncoder encoder(FakeEncoder::writesOutput());
    ConversionRun first(m_host, m_dialogs, encoder);
    ConversionRun second(otherHost, otherDialogs, encoder);
    bool started = false;
    m_host.onEvents = [&] {
        if (!started && QFileInfo::exists(m_work->filePath(u"a/1.wmv"_s))) {
            started = true;
            second.run();
        }
    };

    first.run();

    QVERIFY(started);
    QCOMPARE(otherDialogs.messageTexts(), QStringList{kDone});
    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    for (const QString &output : {u"a/1.wmv"_s, u"a/2.wmv"_s, u"b/1.wmv"_s})
        QVERIFY2(QFileInfo::exists(m_work->filePath(output)), qPrintable(output));
    QVERIFY(QDir(m_temp->path()).isEmpty());
}

void TestConversionRun::abandonedEncoderFoldersAreRemoved()
{
    QDir temp(m_temp->path());
    // A run killed outright: its lock names a process that is gone.
    QVERIFY(temp.mkpath(u"brevanta-run-dead"_s));
    QByteArray deadPid;
    QVERIFY(testfiles::run(u"/bin/sh"_s, {u"-c"_s, u"echo $$"_s}, &deadPid));
    QVERIFY(testfiles::writeFile(temp.filePath(u"brevanta-run-dead/run.lock"_s),
                                 deadPid.trimmed() + "\nbrevanta\n"
                                     + QSysInfo::machineHostName().toUtf8() + "\n"));
    QVERIFY(testfiles::writeFile(temp.filePath(u"brevanta-run-dead/ffmpeg.exe"_s), "old encoder"));
    // A copy of the program still converting: its lock is held.
    QVERIFY(temp.mkpath(u"brevanta-run-alive"_s));
    QLockFile alive(temp.filePath(u"brevanta-run-alive/run.lock"_s));
    QVERIFY(alive.tryLock(0));
    // Something else of the user's in the temporary folder.
    QVERIFY(temp.mkpath(u"other"_s));

    m_host.rows = {source(u"in/a.avi"_s)};
    run(FakeEncoder::writesOutput());

    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    QCOMPARE(temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({u"brevanta-run-alive"_s, u"other"_s}));
}

QTEST_GUILESS_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
