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
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace brevanta;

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

// Overwrites a stretch of the file's bytes, or cuts the file, at a fraction of its length.
bool damage(const QString &path, double at, bool cut)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 offset = qint64(double(file.size()) * at);
    if (cut)
        return file.resize(offset);
    return file.seek(offset) && file.write(QByteArray(3000, '\xff')) == 3000;
}

// Multiplies the frame counts of the AVI's main header and of each stream header by ten, as a
// broken writer leaves them.
bool tenfoldHeaderLength(const QString &path)
{
    QByteArray bytes = testfiles::contents(path);
    const auto scale = [&bytes](qsizetype at) {
        if (at < 0 || at + 4 > bytes.size())
            return false;
        quint32 value = 0;
        std::memcpy(&value, bytes.constData() + at, 4);
        value *= 10;
        std::memcpy(bytes.data() + at, &value, 4);
        return true;
    };
    // avih: the total frame count is the fifth field; strh: the length is the ninth.
    bool scaled = scale(bytes.indexOf("avih") + 8 + 16);
    for (qsizetype at = bytes.indexOf("strh"); at >= 0; at = bytes.indexOf("strh", at + 4))
        scaled = scale(at + 8 + 32) && scaled;
    return scaled && testfiles::writeFile(path, bytes);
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
    void readErrorHalfwayFails();
    void diskFullAtTheClosingIndexFails_data();
    void diskFullAtTheClosingIndexFails();

private:
    // Encodes the source into the folder; the result, with the folder's entries after it.
    EncodeResult encode(const QString &source, const QString &folder);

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

EncodeResult TestVerdict::encode(const QString &source, const QString &folder)
{
    RunGuards guards;
    guards.addSource(source);
    EncodeJob job(guards);
    QSignalSpy finished(&job, &EncodeJob::finished);
    const QString output = QDir(folder).filePath(QFileInfo(source).completeBaseName() + u".wmv"_s);
    if (job.start(source, output, m_encoder))
        finished.wait(60000);
    return job.result();
}

void TestVerdict::realFiles_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QString>("note"); // the start of it; empty: none
    const QString clip = u"clip.avi"_s;
    QTest::newRow("whole") << u"whole"_s << clip << true << QString();
    // Encoded whole and kept, with what the header claimed.
    QTest::newRow("written to a pipe: its header was never finished")
        << u"pipe"_s << clip << true << u"the source's header gives "_s;
    QTest::newRow("header counts ten times its frames")
        << u"tenfold"_s << clip << true << u"the source's header gives 0:30, its streams end at 0:0"_s;
    // Without its closing index, FFmpeg takes the length from what the file holds.
    QTest::newRow("cut at half: what it holds") << u"cut"_s << clip << true << QString();
    QTest::newRow("damaged in the middle") << u"damaged"_s << clip << true << QString();
    // Lines the encoder's own report could hold, in names: they change nothing.
    QTest::newRow("a length line in the name")
        << u"whole"_s << u"clip\n  Duration: 01:00:00.00, start: 0.000000, bitrate: 1 kb\n.avi"_s << true << QString();
    QTest::newRow("error lines in the name")
        << u"whole"_s
        << u"clip\nError writing trailer of clip.wmv: No space left on device\nclip.avi: No such device\n.avi"_s << true
        << QString();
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
        QVERIFY(tenfoldHeaderLength(source));
    if (made == u"cut"_s || made == u"damaged"_s)
        QVERIFY(damage(source, 0.5, made == u"cut"_s));
    const QString out = m_work->filePath(u"out"_s);
    QVERIFY(QDir().mkpath(out));

    const EncodeResult result = encode(source, out);

    QFETCH(QString, note);
    const bool converted = FETCHED(bool, converted);
    QVERIFY2((result.outcome == EncodeOutcome::Converted) == converted, qPrintable(result.reason));
    QVERIFY2(result.note.startsWith(note) && result.note.isEmpty() == note.isEmpty(), qPrintable(result.note));
    const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, converted ? QStringList{QFileInfo(source).completeBaseName() + u".wmv"_s} : QStringList{});
    if (converted)
        QCOMPARE(testfiles::probe(QDir(out).filePath(left.first())).videoCodec, u"wmv2"_s);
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
