/*
 * Tests reading an AVI's stated length from its headers: real files made by ffmpeg, a real header
 * cut short at each boundary, and hand-built RIFF byte strings whose sizes lie, whose fields are
 * missing or whose chunks run past a limit. Besides the length, the facts from readAviHeader say
 * whether the header looks unfinished and which stream is the first video one, which
 * aviIndexedSeconds needs to read the frame index. isPlausibleLength weighs a stated length
 * against the file's size and frame interval. The helpers write every number little-endian and pad
 * each chunk body to an even size, as RIFF does.
 */
#include "conversion/aviheader.h"
#include "support/fetched.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace brevanta;

using namespace Qt::StringLiterals;

namespace {

// RIFF sizes and header fields are 32-bit little-endian.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A chunk as written: its id, its size (the body's unless told), the body padded to even.
QByteArray chunk(const QByteArray &id, const QByteArray &body, std::optional<quint32> statedSize = std::nullopt)
{
    // A stated size lets a test write a size that disagrees with the body; the padding byte is
    // never counted in it.
    QByteArray bytes = id + le32(statedSize.value_or(quint32(body.size()))) + body;
    if (body.size() % 2)
        bytes += '\0';
    return bytes;
}

QByteArray list(const QByteArray &type, const QByteArray &children, std::optional<quint32> statedSize = std::nullopt)
{
    // The list's four-byte type is part of its body, so the stated size covers the type plus its
    // children.
    return chunk("LIST", type + children, statedSize);
}

// The 56 bytes of a main header with its rate and frame count.
QByteArray avih(quint32 microsecondsPerFrame, quint32 frames)
{
    // Microseconds per frame go at offset 0 and the total frame count at offset 16; every other
    // field stays zero, so avih(40000, 100) states 4 s.
    QByteArray body(56, '\0');
    qToLittleEndian(microsecondsPerFrame, body.data());
    qToLittleEndian(frames, body.data() + 16);
    return body;
}

// A stream list whose header gives the stream's kind, its rate as scale/rate and its length.
QByteArray strl(const QByteArray &kind, quint32 scale, quint32 rate, quint32 length)
{
    // Four bytes of kind plus 52 make the 56-byte stream header, with scale at 20, rate at 24 and
    // length at 32; the rows expect length × scale / rate seconds, so ("auds", 1, 8000, 48000)
    // states 6 s.
    QByteArray body = kind + QByteArray(52, '\0');
    qToLittleEndian(scale, body.data() + 20);
    qToLittleEndian(rate, body.data() + 24);
    qToLittleEndian(length, body.data() + 32);
    return list("strl", chunk("strh", body));
}

QByteArray avi(const QByteArray &hdrlChildren, const QByteArray &after = {})
{
    // The RIFF size is left at 0; the rows that still expect a length show the reader goes on
    // without it.
    return "RIFF" + le32(0) + "AVI " + list("hdrl", hdrlChildren) + after;
}

std::optional<AviHeaderFacts> factsOf(QByteArray bytes)
{
    // The buffer reads the caller's copy of the bytes; if it cannot open, the result is no facts
    // at all.
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readAviHeader(buffer);
}

std::optional<double> secondsOf(const QByteArray &bytes)
{
    const std::optional<AviHeaderFacts> facts = factsOf(bytes);
    return facts ? facts->statedSeconds : std::nullopt;
}

} // namespace

class TestAviHeader final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void realFiles_data();
    void realFiles();
    void realFileCutShort_data();
    void realFileCutShort();
    void writtenHeaders_data();
    void writtenHeaders();
    void unfinishedHeaders_data();
    void unfinishedHeaders();
    void plausibleLengths_data();
    void plausibleLengths();
    void indexedLength();
    void fileShrinkingWhileRead();
    void notRegularFiles();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // Read once in initTestCase and cut to various lengths by the tests that follow.
    QByteArray m_clip; // 3 s at 10 frames a second, with sound
};

void TestAviHeader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(testfiles::makeAvi(path(u"clip.avi"_s), 3.0));
    m_clip = testfiles::contents(path(u"clip.avi"_s));
}

void TestAviHeader::realFiles_data()
{
    QTest::addColumn<QStringList>("ffmpegArguments"); // the output name is added
    QTest::addColumn<std::optional<double>>("seconds");

    // A lavfi test picture plus a sine tone, cut to the given length, with MPEG-4 video and PCM
    // sound.
    const auto withTone = [](const QString &video, const QString &length) {
        return QStringList{
            u"-f"_s, u"lavfi"_s, u"-i"_s,   video,      u"-f"_s,   u"lavfi"_s,    u"-i"_s, u"sine=sample_rate=44100"_s,
            u"-t"_s, length,     u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"pcm_s16le"_s};
    };
    QTest::newRow("10 frames a second, 1 s")
        << withTone(u"testsrc=size=160x120:rate=10"_s, u"1"_s) << std::optional<double>(1.0);
    QTest::newRow("25 frames a second, 7.2 s")
        << withTone(u"testsrc=size=320x240:rate=25"_s, u"7.2"_s) << std::optional<double>(7.2);
    QTest::newRow("NTSC rate, no sound")
        << QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s,   u"testsrc=size=160x120:rate=30000/1001"_s,
                       u"-t"_s, u"2"_s,     u"-c:v"_s, u"mpeg4"_s}
        << std::optional<double>(
               60 * 1001 / 30000.0); // the stream header's exact rate, over the main header's whole microseconds
    QTest::newRow("sound only: the stream header's length")
        << QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine"_s, u"-t"_s, u"1"_s, u"-c:a"_s, u"pcm_s16le"_s}
        << std::optional<double>(1.0);
}

void TestAviHeader::realFiles()
{
    QFETCH(QStringList, ffmpegArguments);
    QFETCH(std::optional<double>, seconds);
    // Each row writes its own file, named after its data tag.
    const QString file = path(QString::fromLatin1(QTest::currentDataTag()) + u".avi"_s);
    QVERIFY(testfiles::run(u"ffmpeg"_s, QStringList{u"-hide_banner"_s, u"-loglevel"_s, u"error"_s} + ffmpegArguments
                                            + QStringList{u"-f"_s, u"avi"_s, u"-y"_s, file}));

    const std::optional<double> read = aviHeaderSeconds(file);
    QCOMPARE(read.has_value(), seconds.has_value());
    if (seconds)
        QVERIFY2(qAbs(*read - *seconds) < 1e-6, qPrintable(QString::number(*read)));
}

void TestAviHeader::realFileCutShort_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("known");

    // The main header's fields needed end at byte 52: RIFF header 12, hdrl list header 12,
    // 'avih' header 8, then 20 bytes of it.
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("inside the RIFF header") << 11 << false;
    QTest::newRow("inside the list header") << 20 << false;
    QTest::newRow("inside the avih chunk header") << 30 << false;
    QTest::newRow("one byte short of the frame count") << 51 << false;
    // 52 bytes already give the full 3.0, and cuts past that keep it, since the rate and frame
    // count are enough.
    QTest::newRow("the frame count whole") << 52 << true;
    QTest::newRow("inside the stream headers") << 1000 << true;
    QTest::newRow("whole") << -1 << true;
}

void TestAviHeader::realFileCutShort()
{
    QFETCH(int, length);
    QFETCH(bool, known);
    // Read as the header states it: whether so short a file can hold it is another question.
    const std::optional<double> read = secondsOf(length < 0 ? m_clip : m_clip.first(length));
    QCOMPARE(read.has_value(), known);
    if (known)
        QCOMPARE(*read, 3.0);
}

void TestAviHeader::writtenHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<double>>("seconds");

    // 40,000 µs a frame for 100 frames states 4 s.
    const QByteArray fourSeconds = avih(40000, 100);
    const std::optional<double> none;
    QTest::newRow("plain") << avi(chunk("avih", fourSeconds)) << std::optional<double>(4.0);
    QTest::newRow("garbage") << QByteArray("not a video at all, just words in a file") << none;
    // The form type is WAVE, not AVI, so the header list inside is not read.
    QTest::newRow("a WAVE file") << ("RIFF" + le32(100) + "WAVE" + list("hdrl", chunk("avih", fourSeconds))) << none;
    QTest::newRow("no frames, no streams") << avi(chunk("avih", avih(40000, 0))) << none;
    QTest::newRow("no rate") << avi(chunk("avih", avih(0, 100))) << none;
    // 19 bytes stop before the frame count at offsets 16 to 19.
    QTest::newRow("main header too small for its fields") << avi(chunk("avih", fourSeconds.first(19))) << none;
    // The longest length wins: the video states 100 / 25 = 4 s, the sound 48000 / 8000 = 6 s.
    QTest::newRow("a stream header longer than the main header")
        << avi(chunk("avih", fourSeconds) + strl("vids", 1, 25, 100) + strl("auds", 1, 8000, 48000))
        << std::optional<double>(6.0);
    // A stream with a rate of 0 gives no length, so the main header's 4 s stands.
    QTest::newRow("a stream header without a rate")
        << avi(chunk("avih", fourSeconds) + strl("auds", 1, 0, 48000)) << std::optional<double>(4.0);
    QTest::newRow("a placeholder stream length is no length")
        << avi(chunk("avih", fourSeconds) + strl("vids", 1, 25, 1u << 30)) << std::optional<double>(4.0);
    // A chunk size running past its list still lets the fields actually present be read.
    QTest::newRow("main header saying it is larger than its list")
        << avi(chunk("avih", fourSeconds, 0xFFFFFFF0)) << std::optional<double>(4.0);
    // A stated size of 8 is read as too small for the 20 bytes needed, even though those bytes
    // follow.
    QTest::newRow("main header saying it is smaller than its fields")
        << ("RIFF" + le32(0) + "AVI " + list("hdrl", "avih" + le32(8) + fourSeconds)) << none;
    QTest::newRow("header list saying it is 4 GiB")
        << ("RIFF" + le32(0) + "AVI " + list("hdrl", chunk("avih", fourSeconds), 0xFFFFFFFF))
        << std::optional<double>(4.0);
    // A list of 20 bytes, type included, cannot hold the avih chunk's 8-byte header and its 20
    // bytes of fields.
    QTest::newRow("header list too small for the main header")
        << ("RIFF" + le32(0) + "AVI " + list("hdrl", chunk("avih", fourSeconds), 20)) << none;
    QTest::newRow("no main header") << avi(chunk("strh", fourSeconds)) << none;
    // 33 bytes of junk are padded to 34, so the reader must skip the padding to find the header
    // list.
    QTest::newRow("junk before the header list")
        << ("RIFF" + le32(0) + "AVI " + chunk("JUNK", QByteArray(33, 'j')) + list("hdrl", chunk("avih", fourSeconds)))
        << std::optional<double>(4.0);
    // The reader does not look past media data for a header list that comes after it.
    QTest::newRow("the media before any header")
        << ("RIFF" + le32(0) + "AVI " + list("movi", chunk("00dc", "frame")) + list("hdrl", chunk("avih", fourSeconds)))
        << none;
    // The limit on chunks scanned before the main header lies between the 12 passed below and
    // these 300.
    QTest::newRow("main header after more chunks than a header holds")
        << avi(QByteArray(chunk("JUNK", {})).repeated(300) + chunk("avih", fourSeconds)) << none;
    QTest::newRow("main header after a dozen chunks")
        << avi(QByteArray(chunk("JUNK", "x")).repeated(12) + chunk("avih", fourSeconds)) << std::optional<double>(4.0);
    // A chunk claiming 4 GiB cannot be skipped, so the search ends without a main header.
    QTest::newRow("a chunk saying it is 4 GiB before the main header")
        << avi(chunk("JUNK", "x", 0xFFFFFFFF) + chunk("avih", fourSeconds)) << none;
    // The dmlh count of 250 frames at 40,000 µs gives 10 s and overrides the main header's 100
    // frames.
    QTest::newRow("OpenDML count of every part")
        << avi(chunk("avih", fourSeconds) + list("odml", chunk("dmlh", le32(250) + QByteArray(244, '\0'))))
        << std::optional<double>(10.0);
    // A dmlh inside a JUNK chunk is never read.
    QTest::newRow("OpenDML placeholder left as junk")
        << avi(chunk("avih", fourSeconds) + chunk("JUNK", "odml" + chunk("dmlh", le32(250))))
        << std::optional<double>(4.0);
    // Cut to 10 bytes, the dmlh chunk holds only two bytes of its count, so the count is ignored.
    QTest::newRow("OpenDML count cut short")
        << avi(chunk("avih", fourSeconds) + list("odml", chunk("dmlh", le32(250)).first(10)))
        << std::optional<double>(4.0);
    // A list size of 6 cannot hold the dmlh chunk, so the main header's 4 s stands.
    QTest::newRow("OpenDML count saying it is larger than its list")
        << avi(chunk("avih", fourSeconds) + list("odml", chunk("dmlh", le32(250)), 6)) << std::optional<double>(4.0);
    QTest::newRow("largest counts do not overflow")
        << avi(chunk("avih", avih(0xFFFFFFFF, 0xFFFFFFFF))) << std::optional<double>(18446744065119.617025);
}

void TestAviHeader::unfinishedHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("unfinished");
    const QByteArray video = strl("vids", 1, 25, 100);
    QTest::newRow("finished") << avi(chunk("avih", avih(40000, 100)) + video) << false;
    // As FFmpeg leaves a header it could not come back to: no frames, placeholder lengths.
    QTest::newRow("written to a pipe") << avi(chunk("avih", avih(40000, 0)) + strl("vids", 1, 25, 1u << 30)
                                              + strl("auds", 1, 8000, 1u << 30))
                                       << true;
    QTest::newRow("video, but no frames counted") << avi(chunk("avih", avih(40000, 0)) + video) << true;
    QTest::newRow("sound only counts no frames")
        << avi(chunk("avih", avih(0, 0)) + strl("auds", 1, 8000, 8000)) << false;
}

void TestAviHeader::unfinishedHeaders()
{
    QFETCH(QByteArray, bytes);
    const std::optional<AviHeaderFacts> facts = factsOf(bytes);
    QVERIFY(facts);
    QCOMPARE(facts->unfinished, FETCHED(bool, unfinished));
    // An unfinished header's length is never plausible.
    if (facts->unfinished)
        QVERIFY(!plausibleSeconds(*facts));
}

void TestAviHeader::plausibleLengths_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("bytes");
    // A zero interval is passed as unknown.
    QTest::addColumn<double>("frameInterval"); // 0: not known
    QTest::addColumn<bool>("plausible");
    constexpr qint64 mb = 1024 * 1024;
    QTest::newRow("ten minutes in 75 MB") << 600.0 << 75 * mb << 0.04 << true;
    // A day, 86,400 s, is the most accepted; one second more is refused.
    QTest::newRow("a day") << 86400.0 << 8000 * mb << 0.04 << true;
    QTest::newRow("more than a day") << 86401.0 << 8000 * mb << 0.04 << false;
    // 100 s at 0.04 s a frame is 2,500 frames, each needing at least 8 bytes, so 20,000 bytes pass
    // and 19,992 do not.
    QTest::newRow("more frames than 8-byte chunks fit") << 100.0 << qint64(2499 * 8) << 0.04 << false;
    QTest::newRow("just enough 8-byte chunks") << 100.0 << qint64(2500 * 8) << 0.04 << true;
    QTest::newRow("the largest counts") << 18446744065119.6 << 500 * mb << 4294.967295 << false;
    // A single frame's length for 75 MB is refused at both frame rates, while a second of frames
    // at 60 a second in 373 MB passes.
    QTest::newRow("one frame for 75 MB") << 0.04 << 75 * mb << 0.04 << false;
    QTest::newRow("uncompressed 1080p, a second") << 1.0 << 373 * mb << 1.0 / 60 << true;
    QTest::newRow("one frame for 75 MB at 10 a second") << 0.1 << 75 * mb << 0.1 << false;
    QTest::newRow("no length") << 0.0 << 75 * mb << 0.0 << false;
    // With no frame interval known, 600 s in 75 MB still passes.
    QTest::newRow("rate not known") << 600.0 << 75 * mb << 0.0 << true;
}

void TestAviHeader::plausibleLengths()
{
    QFETCH(double, frameInterval);
    QCOMPARE(isPlausibleLength(FETCHED(double, seconds), FETCHED(qint64, bytes),
                               frameInterval > 0.0 ? std::optional<double>(frameInterval) : std::nullopt),
             FETCHED(bool, plausible));
}

void TestAviHeader::indexedLength()
{
    // The index lists every frame of the first video stream; a file cut short has lost it.
    QFile whole(path(u"clip.avi"_s));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // The facts from the whole file are reused below on the cut copy, whose index is lost because
    // it sits at the file's end.
    const std::optional<AviHeaderFacts> facts = readAviHeader(whole);
    QVERIFY(facts);
    QCOMPARE(facts->videoStream, 0);
    const std::optional<double> indexed = aviIndexedSeconds(whole, *facts);
    QVERIFY(indexed);
    QCOMPARE(*indexed, 3.0);

    QByteArray cut = m_clip.first(m_clip.size() - 100);
    QBuffer cutShort(&cut);
    QVERIFY(cutShort.open(QIODevice::ReadOnly));
    QVERIFY(!aviIndexedSeconds(cutShort, *facts));
}

void TestAviHeader::writtenHeaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<double>, seconds);
    const std::optional<double> read = secondsOf(bytes);
    QCOMPARE(read.has_value(), seconds.has_value());
    if (seconds)
        QVERIFY2(qFuzzyCompare(*read, *seconds), qPrintable(QString::number(*read, 'f')));
}

void TestAviHeader::fileShrinkingWhileRead()
{
    // Its size was taken before another program cut it: every read is checked for its bytes.
    class ShrunkFile final : public QBuffer
    {
    public:
        using QBuffer::QBuffer;
        // Reports 4,096 bytes more than the buffer holds; with only 51 real bytes, one short of
        // the frame count, every read must come up short.
        qint64 size() const override { return QBuffer::size() + 4096; }
    };
    QByteArray bytes = m_clip.first(51);
    ShrunkFile file(&bytes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!readAviHeader(file));
}

void TestAviHeader::notRegularFiles()
{
    // A pipe would block the open until someone writes to it; a folder is no file.
    const QString pipe = path(u"pipe.avi"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(!aviHeaderSeconds(pipe));
    // A folder and a missing file give no length either.
    QVERIFY(!aviHeaderSeconds(m_dir.path()));
    QVERIFY(!aviHeaderSeconds(path(u"missing.avi"_s)));
}

QTEST_GUILESS_MAIN(TestAviHeader)
#include "tst_aviheader.moc"
