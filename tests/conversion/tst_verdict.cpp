// The verdict on real files that FFmpeg makes here, encoded by the real encoder through the
// encode job that both programs drive: a whole encode is kept whatever its source's header
// says, a cut one never counts as converted, and nothing in a name can sway either.

#include "conversion/encodejob.h"
#include "conversion/encoderprovisioning.h"
#include "conversion/outputguards.h"
#include "support/fetched.h"
#include "support/fusemount.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>

#include <unistd.h>

using namespace brevanta;

Q_DECLARE_METATYPE(brevanta::LengthNoteKind)

using namespace Qt::StringLiterals;

namespace {

// A tmpfs of the given size mounted at the folder while the object lives (root only).
class SmallDisk
{
    Q_DISABLE_COPY_MOVE(SmallDisk)

public:
    SmallDisk(const QString &folder, qint64 bytes) : m_folder(folder)
    {
        m_mounted = ::geteuid() == 0
                    && testfiles::run(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=%1k"_s.arg(bytes / 1024),
                                                   u"tmpfs"_s, folder});
    }
    ~SmallDisk()
    {
        if (m_mounted)
            testfiles::run(u"umount"_s, {m_folder});
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// Cuts the file at a fraction of its length, as a copy or a download that stopped leaves it.
bool cutAt(const QString &path, double at)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(qint64(double(file.size()) * at));
}

// Rewrites the lengths the AVI's header gives, as a broken or hostile writer leaves them: the
// frame count of the main header (the fifth field of 'avih') and of the OpenDML header (the
// first of 'dmlh'), and the length of each stream header (the ninth field of 'strh').
bool rewriteHeaderLengths(const QString &path, const std::function<quint32(quint32)> &rewrite)
{
    QByteArray bytes = testfiles::contents(path);
    const auto change = [&](qsizetype at) {
        if (at < 0 || at + 4 > bytes.size())
            return false;
        quint32 value = 0;
        std::memcpy(&value, bytes.constData() + at, 4);
        value = rewrite(value);
        std::memcpy(bytes.data() + at, &value, 4);
        return true;
    };
    bool changed = change(bytes.indexOf("avih") + 8 + 16) && change(bytes.indexOf("dmlh") + 8);
    for (qsizetype at = bytes.indexOf("strh"); at >= 0; at = bytes.indexOf("strh", at + 4))
        changed = change(at + 8 + 32) && changed;
    return changed && testfiles::writeFile(path, bytes);
}

// Zeroes the middle fifth of the file: its header and index stay, the media they list is gone.
bool zeroMiddleFifth(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 length = file.size() / 5;
    return file.seek(2 * length) && file.write(QByteArray(length, '\0')) == length;
}

// The encoder working on the source: the process that holds it open as its descriptor 3.
qint64 encoderOf(const QString &source)
{
    const QString canonical = QFileInfo(source).canonicalFilePath();
    for (const QString &pid : QDir(u"/proc"_s).entryList({u"[0-9]*"_s}, QDir::Dirs)) {
        QFile arguments(u"/proc/"_s + pid + u"/cmdline"_s);
        if (QFileInfo(u"/proc/"_s + pid + u"/fd/3"_s).symLinkTarget() == canonical
            && arguments.open(QIODevice::ReadOnly) && arguments.readAll().contains("\0-progress\0"))
            return pid.toLongLong();
    }
    return 0;
}

} // namespace

class TestVerdict final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void realFiles_data();
    void realFiles();
    void reasonsInTheUsersWords_data();
    void reasonsInTheUsersWords();
    void readErrorHalfwayFails();
    void diskFullAtTheClosingIndexFails_data();
    void diskFullAtTheClosingIndexFails();

private:
    // Encodes the source into the folder; the result, with the folder's entries after it.
    EncodeResult encode(const QString &source, const QString &folder, const std::function<bool()> &beforeBegin = {});

    QTemporaryDir m_temp;
    RunEncoder m_encoder;
    std::unique_ptr<QTemporaryDir> m_work;
};

void TestVerdict::initTestCase()
{
    qputenv("TEMP", QFile::encodeName(m_temp.path()));
    m_encoder.provide(testfiles::contents(QStandardPaths::findExecutable(u"ffmpeg"_s)));
}

void TestVerdict::init()
{
    m_work = std::make_unique<QTemporaryDir>();
}

EncodeResult TestVerdict::encode(const QString &source, const QString &folder, const std::function<bool()> &beforeBegin)
{
    RunGuards guards;
    guards.addSource(source);
    EncodeJob job(guards);
    QSignalSpy finished(&job, &EncodeJob::finished);
    const QString output = QDir(folder).filePath(QFileInfo(source).completeBaseName() + u".wmv"_s);
    if (job.prepare(source, output, m_encoder) && (!beforeBegin || beforeBegin()) && job.begin())
        finished.wait(60000);
    return job.result();
}

void TestVerdict::realFiles_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<LengthNoteKind>("noteKind");
    QTest::addColumn<QString>("note"); // the start of it; empty: none
    const QString clip = u"clip.avi"_s;
    using Kind = LengthNoteKind;
    QTest::newRow("whole") << u"whole"_s << clip << true << Kind::None << QString();
    // Each of these is encoded whole and kept; the note says what the source's own facts show.
    QTest::newRow("written to a pipe: its header was never finished")
        << u"pipe"_s << clip << true << Kind::Unfinished
        << u"the source's header was never finished (as when a program writes AVI to a pipe); its streams end at 0:0"_s;
    QTest::newRow("cut in half: its index is gone")
        << u"cut"_s << clip << true << Kind::EndsEarly << u"the source ends early: its streams end at 0:01"_s;
    QTest::newRow("cut during the encode")
        << u"cut during"_s << clip << true << Kind::EndsEarly << u"the source ends early: its streams end at 0:0"_s;
    QTest::newRow("a fifth of its middle zeroed: its index lists what is lost")
        << u"zeroed"_s << clip << true << Kind::EndsEarly << u"the source ends early: its streams end at 0:0"_s;
    QTest::newRow("header counts ten times its frames")
        << u"tenfold"_s << clip << true << Kind::HeaderWrong
        << u"the source's header gives 0:30, but its streams and its index end at 0:02.9"_s;
    QTest::newRow("header counts a tenth of its frames")
        << u"tenth"_s << clip << true << Kind::HeaderWrong
        << u"the source's header gives 0:00.3, but its streams run on to 0:02.9"_s;
    QTest::newRow("header gives more than the file can hold")
        << u"absurd"_s << clip << true << Kind::Ignored
        << u"the source's header gives 5124095573:38:39.6, more than this file can hold"_s;
    // Lines the encoder's own report could hold, in names: they change nothing.
    QTest::newRow("a length line in the name")
        << u"whole"_s << u"clip\n  Duration: 01:00:00.00, start: 0.000000, bitrate: 1 kb\n.avi"_s << true << Kind::None
        << QString();
    QTest::newRow("error lines in the name")
        << u"whole"_s
        << u"clip\nError writing trailer of clip.wmv: No space left on device\nclip.avi: No such device\n.avi"_s << true
        << Kind::None << QString();
}

void TestVerdict::realFiles()
{
    QFETCH(QString, made);
    QFETCH(QString, name);
    const QString source = m_work->filePath(name);
    if (made == u"pipe"_s) {
        QByteArray avi;
        QVERIFY(testfiles::run(u"ffmpeg"_s,
                               {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                u"testsrc=size=160x120:rate=10:duration=3"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                u"sine=duration=3"_s, u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"mp2"_s, u"-f"_s, u"avi"_s,
                                u"pipe:1"_s},
                               &avi));
        QVERIFY(testfiles::writeFile(source, avi));
    } else { // made under a plain name: FFmpeg's own name for its output is no concern here
        QVERIFY(testfiles::makeAvi(m_work->filePath(u"made.avi"_s), 3.0));
        QVERIFY(QFile::rename(m_work->filePath(u"made.avi"_s), source));
    }
    if (made == u"tenfold"_s)
        QVERIFY(rewriteHeaderLengths(source, [](quint32 count) { return count * 10; }));
    if (made == u"tenth"_s)
        QVERIFY(rewriteHeaderLengths(source, [](quint32 count) { return count / 10; }));
    if (made == u"absurd"_s) {
        QVERIFY(rewriteHeaderLengths(source, [](quint32) { return 0xFFFFFFFFu; }));
        QByteArray bytes = testfiles::contents(source); // the longest frame time too
        bytes.replace(bytes.indexOf("avih") + 8, 4, QByteArray(4, '\xff'));
        QVERIFY(testfiles::writeFile(source, bytes));
    }
    if (made == u"cut"_s)
        QVERIFY(cutAt(source, 0.5));
    if (made == u"zeroed"_s)
        QVERIFY(zeroMiddleFifth(source));
    const QString out = m_work->filePath(u"out"_s);
    QVERIFY(QDir().mkpath(out));

    // Cut once the job has read the header whole, before the encoder reads the rest.
    const EncodeResult result = encode(
        source, out,
        made == u"cut during"_s ? std::function<bool()>([&] { return cutAt(source, 0.6); }) : std::function<bool()>());

    QFETCH(QString, note);
    const bool converted = FETCHED(bool, converted);
    QVERIFY2((result.outcome == EncodeOutcome::Converted) == converted, qPrintable(result.reason));
    QVERIFY2(result.note.startsWith(note) && result.note.isEmpty() == note.isEmpty(), qPrintable(result.note));
    QCOMPARE(result.noteKind, FETCHED(LengthNoteKind, noteKind));
    const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, converted ? QStringList{QFileInfo(source).completeBaseName() + u".wmv"_s} : QStringList{});
    if (converted)
        QCOMPARE(testfiles::probe(QDir(out).filePath(left.first())).videoCodec, u"wmv2"_s);
}

void TestVerdict::reasonsInTheUsersWords_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("reason");       // the whole of it, %1 the output folder as shown
    QTest::addColumn<QString>("encoderWords"); // the encoder's last error line, %1 the source
    QTest::newRow("not a video: the user's file is named")
        << u"not a video"_s << u"The encoder failed (exit status 1)."_s
        << u"%1: Invalid data found when processing input"_s;
    QTest::newRow("a killed encoder says how far it got")
        << u"killed"_s << u"The encoder was ended before it finished (it crashed or was killed); it "_s << QString();
    QTest::newRow("a rename that fails says why, and what became of the unfinished file")
        << u"rename fails"_s
        << u"The finished output could not be renamed to %1/clip.wmv: Device or resource busy. The unfinished output was removed."_s
        << QString();
    QTest::newRow("a doubled separator is shown single")
        << u"folder at the output"_s << u"A folder is at the output's name %1/clip.wmv; it was not replaced."_s
        << QString();
}

void TestVerdict::reasonsInTheUsersWords()
{
    QFETCH(QString, made);
    const QString source = m_work->filePath(u"clip.avi"_s);
    if (made == u"not a video"_s)
        QVERIFY(testfiles::writeFile(source, QByteArray(4000, 'x')));
    else
        QVERIFY(testfiles::makeAvi(source, made == u"killed"_s ? 60.0 : 1.0));
    const QString out = m_work->filePath(u"out"_s);
    QVERIFY(QDir().mkpath(out));
    const QString doubled = out + u"//clip.wmv"_s; // as the window's output rule may give it
    if (made == u"folder at the output"_s)
        QVERIFY(QDir().mkpath(out + u"/clip.wmv"_s));

    RunGuards guards;
    guards.addSource(source);
    EncodeJob job(guards);
    QSignalSpy finished(&job, &EncodeJob::finished);
    QString busy; // a file mounted over the output's name: it cannot be renamed over
    const auto unmount = qScopeGuard([&] {
        if (!busy.isEmpty())
            testfiles::run(u"umount"_s, {doubled});
    });
    if (job.prepare(source, doubled, m_encoder)) {
        if (made == u"rename fails"_s) {
            busy = m_work->filePath(u"busy"_s);
            QVERIFY(testfiles::writeFile(busy, "x") && testfiles::writeFile(out + u"/clip.wmv"_s, "y"));
            if (::geteuid() != 0 || !testfiles::run(u"mount"_s, {u"--bind"_s, busy, doubled})) {
                busy.clear();
                QSKIP("a file cannot be mounted here (the tests mount one as root)");
            }
        }
        QVERIFY(job.begin());
        if (made == u"killed"_s) {
            qint64 encoder = 0;
            QTRY_VERIFY((encoder = encoderOf(source)) > 0);
            QCOMPARE(::kill(pid_t(encoder), SIGKILL), 0);
        }
        QVERIFY(finished.wait(60000));
    }

    const EncodeResult result = job.result();
    QCOMPARE(result.outcome, made == u"folder at the output"_s ? EncodeOutcome::Refused : EncodeOutcome::Failed);
    QFETCH(QString, reason);
    const QString expected = reason.contains(u"%1"_s) ? reason.arg(out) : reason;
    QVERIFY2(made == u"killed"_s ? result.reason.startsWith(expected) : result.reason == expected,
             qPrintable(result.reason));
    QFETCH(QString, encoderWords);
    if (encoderWords.isEmpty())
        QVERIFY2(made == u"killed"_s || result.encoderLines.isEmpty(), qPrintable(result.encoderLines.join(u'|')));
    else
        QCOMPARE(result.encoderLines.value(result.encoderLines.size() - 1), encoderWords.arg(source));
    for (const QString &line : result.encoderLines)
        QVERIFY2(!line.contains(u"/proc/self/fd"_s), qPrintable(line));
    // Nothing unfinished is left behind.
    const QStringList left = QDir(out).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    QVERIFY2(left.filter(u".unfinished-"_s).isEmpty(), qPrintable(left.join(u' ')));
}

void TestVerdict::readErrorHalfwayFails()
{
    const QString real = m_work->filePath(u"real"_s);
    const QString shown = m_work->filePath(u"shown"_s);
    const QString out = m_work->filePath(u"out"_s);
    for (const QString &folder : {real, shown, out})
        QVERIFY(QDir().mkpath(folder));
    // A name that holds the status line of an encode that reached the end (no "/": not in a name).
    const QString name = u"clip\nframe=   60 fps=0.0 q=2.0 Lsize=  300kB time=00:00:06.00 speed=10x\n.avi"_s;
    QVERIFY(testfiles::makeAvi(real + u"/made.avi"_s, 6.0));
    QVERIFY(QFile::rename(real + u"/made.avi"_s, real + u'/' + name));
    // Reads past the first 100 kB fail with EIO: FFmpeg says so, keeps what it has and exits 0.
    const FailingReadMount mount(real, 100000, shown);
    if (!mount.whyNot().isEmpty())
        QSKIP(qPrintable(mount.whyNot()));

    const EncodeResult result = encode(shown + u'/' + name, out);

    QCOMPARE(result.outcome, EncodeOutcome::Failed);
    QVERIFY2(result.reason.startsWith(u"The source could not be read to its end: Input/output error; it stopped at "_s),
             qPrintable(result.reason));
    QVERIFY(QDir(out).isEmpty());
}

void TestVerdict::diskFullAtTheClosingIndexFails_data()
{
    // The encoder writes its last packets and its closing index at the end: a disk this much
    // smaller than the whole output fills there, and FFmpeg still exits 0 (seen from one page
    // to twelve pages short).
    QTest::addColumn<int>("pagesShort");
    QTest::newRow("one page short") << 1;
    QTest::newRow("four pages short") << 4;
    QTest::newRow("eight pages short") << 8;
}

void TestVerdict::diskFullAtTheClosingIndexFails()
{
    QFETCH(int, pagesShort);
    const QString source = m_work->filePath(u"clip.avi"_s);
    QVERIFY(testfiles::makeAvi(source, 6.0));
    const QString roomy = m_work->filePath(u"roomy"_s);
    QVERIFY(QDir().mkpath(roomy));
    QCOMPARE(encode(source, roomy).outcome, EncodeOutcome::Converted);
    const qint64 whole = QFileInfo(QDir(roomy).filePath(u"clip.wmv"_s)).size();
    QVERIFY(whole > 12 * 4096);

    const QString small = m_work->filePath(u"small"_s);
    QVERIFY(QDir().mkpath(small));
    const SmallDisk disk(small, (whole / 4096 - pagesShort) * 4096);
    if (!disk.mounted())
        QSKIP("a tmpfs cannot be mounted here (the tests mount one as root)");

    const EncodeResult result = encode(source, small);

    QCOMPARE(result.outcome, EncodeOutcome::Failed);
    QVERIFY2(result.reason.startsWith(u"The output could not be written to its end: No space left on device."_s),
             qPrintable(result.reason));
    QVERIFY(QDir(small).isEmpty());
}

QTEST_GUILESS_MAIN(TestVerdict)
#include "tst_verdict.moc"
