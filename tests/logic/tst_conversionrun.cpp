// The run's own decisions with a fake encoder: what counts as converted, what is left in the
// output folder, which rows are refused and why. No widget is linked here.

#include "logic/conversionrun.h"
#include "support/fakeencoder.h"
#include "support/fetched.h"
#include "support/fusemount.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "util/failure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// The closing message of a run that ends on its own, shown after any failure messages.
const QString kDone = u"Done."_s;

// The text of a row's failure message; row is the path exactly as listed.
QString failedText(const QString &row)
{
    return u"Failed to convert avi "_s + row + u'.';
}

// Everything in the folder but the sources the test made.
QStringList leftIn(const QString &folder)
{
    // Hidden and system entries are included so no leftover escapes the comparison. Sorting by
    // name makes the lists compare in a fixed order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The phrases FFmpeg uses when it cannot write; they prove nothing by themselves.
const QStringList kWriteErrorPhrases = {u"No space left on device"_s, u"Disk quota exceeded"_s,
                                        u"File too large"_s,          u"Input/output error"_s,
                                        u"Error writing trailer"_s,   u"Error closing file"_s};

// The system's FFmpeg as the run's encoder.
class SystemEncoder final : public EncoderSource
{
public:
    // Hands the run the bytes of the ffmpeg found on the search path.
    QByteArray bytes() const override { return testfiles::contents(QStandardPaths::findExecutable(u"ffmpeg"_s)); }
};

} // namespace

class TestConversionRun final : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function. TEMP points at a fresh folder, so the run's encoder folder
    // lands there and tests can require it to be empty afterwards. The host goes back to writing
    // outputs beside their sources.
    void init();
    void encoderOutcomes_data();
    void encoderOutcomes();
    void stoppedRunLeavesNothing();
    void outputFolderGoneMidEncode_data();
    void outputFolderGoneMidEncode();
    void fullDiskIsNamed();
    void outputNames_data();
    void outputNames();
    void realEncoderIgnoresWordsInNamesAndTitle();
    void realEncoderSourceUnreadableHalfway();
    void realEncoderWordsInTheBoxes();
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
    // Writes the bytes under the work folder, creating folders as needed. It aborts the whole test
    // binary on failure, since it returns a path and has no verdict to give.
    QString source(const QString &relative, const QByteArray &bytes = "avi bytes");
    // Wraps the shell body in a FakeEncoder, runs one ConversionRun over the fixture's host and
    // dialogs, and waits until it ends.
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
    QVERIFY(runToEnd(conversion));
}

void TestConversionRun::encoderOutcomes_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QString>("reason"); // words the failure's details must hold
    const QString writes = FakeEncoder::writesOutput();
    // Writes a few bytes to $out, the output path the fake encoder is given, so there is a partial
    // output.
    const QString part = u"printf part > \"$out\"; "_s;
    QTest::newRow("whole encode, exit 0") << writes << true << QString();
    // Words are no proof either way: the encoder echoes paths and metadata that may hold them.
    QString phrases = writes;
    for (const QString &words : {u"No space left on device"_s, u"Disk quota exceeded"_s, u"File too large"_s,
                                 u"Input/output error"_s, u"Error writing trailer"_s, u"Error closing file"_s})
        phrases += u"; echo '    title           : "_s + words + u"' >&2"_s;
    QTest::newRow("whole encode whose report holds every write-error phrase") << phrases << true << QString();
    QTest::newRow("no duration reported: status and output decide")
        << FakeEncoder::writesOutput(u"N/A"_s, u"00:00:00.90"_s) << true << QString();
    // Exit status 0 with no output written does not count as converted.
    QTest::newRow("exits 0, writes nothing") << u"exit 0"_s << false << u"wrote no output"_s;
    QTest::newRow("part of a file, exit 3")
        << part + u"echo 'Conversion failed!' >&2; exit 3"_s << false << u"exit status 3"_s;
    // A header that promises more than the streams hold does not make a whole encode fail.
    QTest::newRow("header longer than the streams, exit 0")
        << FakeEncoder::writesOutput(u"00:00:06.00"_s, u"00:00:00.80"_s) << true << QString();
    // The source fails to read halfway but the encoder still exits 0; the reason quotes 1.50
    // seconds as 0:01.5.
    QTest::newRow("source unreadable halfway, exit 0")
        << FakeEncoder::writesOutput(u"00:00:06.00"_s, u"00:00:01.50"_s)
               + u"; echo \"$srcfd: Input/output error\" >&2"_s
        << false << u"The source could not be read to its end: Input/output error; it stopped at 0:01.5 of 0:06."_s;
    QTest::newRow("closing index not written, exit 0")
        << writes + u"; echo \"Error writing trailer of $outfd: No space left on device\" >&2"_s << false
        << u"The output could not be written to its end: No space left on device."_s;
    QTest::newRow("stopped short, exit 1")
        << part + FakeEncoder::reports(u"00:00:20.00"_s, u"00:00:05.85"_s) + u"; exit 1"_s << false
        << u"The encoder failed (exit status 1); it stopped at 0:05.8 of 0:20."_s;
    QTest::newRow("no end reported, exit 0")
        << part + u"printf '  Duration: 00:00:06.00, start: 0.000000, bitrate: 1 kb/s\\n' >&2"_s << false
        << u"The encoder did not report the end of its encode."_s;
    // kill -9 $$ kills the encoder's own shell, so there is no exit status, only a signal.
    QTest::newRow("killed by a signal") << part + u"kill -9 $$"_s << false << u"ended before"_s;
}

void TestConversionRun::encoderOutcomes()
{
    QFETCH(QString, encoder);
    QFETCH(bool, converted);
    const QString clip = source(u"in/clip.avi"_s);
    const QString output = m_work->filePath(u"in/clip.wmv"_s);
    // An earlier output with mode 0640 sits at the output name. A failure must leave it as it was;
    // success must replace it.
    QVERIFY(testfiles::writeFile(output, "earlier good output"));
    QVERIFY(::chmod(QFile::encodeName(output).constData(), 0640) == 0);
    m_host.rows = {clip};

    run(encoder);

    const QList<Message> messages = m_dialogs.messages();
    if (converted) {
        QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
        QCOMPARE(testfiles::contents(output), FakeEncoder::outputFor(clip));
        // A new file of the user's usual mode, not the temporary file's private one.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat info = {};
        QVERIFY(::stat(QFile::encodeName(output).constData(), &info) == 0);
        // For example, with a mask of 022 the mode is 0644, not the 0640 of the file it replaced.
        QCOMPARE(int(info.st_mode & 0777), int(0666 & ~mask));
    } else {
        QCOMPARE(m_dialogs.messageTexts(), QStringList({failedText(clip), kDone}));
        QVERIFY2(messages.first().details.contains(FETCHED(QString, reason)), qPrintable(messages.first().details));
        QCOMPARE(testfiles::contents(output), QByteArray("earlier good output"));
    }
    // Whatever the outcome, only the source and the output are left: no unfinished file.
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
    // The encoder writes part of its output and then sleeps for 60 seconds, so the run is caught
    // mid-encode.
    const FakeEncoder encoder(u"printf part > \"$out\"; exec sleep 60"_s);
    ConversionRun conversion(m_host, m_dialogs, encoder);
    // Ends the run once the encoder is at work, as closing the window does.
    QTimer watch;
    // Every 10 ms the timer looks for an unfinished file that already holds bytes, and ends the
    // run as soon as it sees one.
    connect(&watch, &QTimer::timeout, this, [&] {
        for (const QString &name : leftIn(m_work->filePath(u"in"_s))) {
            if (name.contains(u".unfinished-"_s) && QFileInfo(m_work->filePath(u"in/"_s + name)).size() > 0)
                conversion.end();
        }
    });
    watch.start(10);
    QElapsedTimer clock;
    clock.start();

    QVERIFY(runToEnd(conversion));

    // The run ended long before the encoder's sleep would have.
    QVERIFY(clock.elapsed() < 30000);   // not the encoder's 60 s
    QVERIFY(m_dialogs.shown.isEmpty()); // no failure box, no "Done."
    // one.wmv is untouched, two.avi was never converted and no unfinished file is left.
    QCOMPARE(leftIn(m_work->filePath(u"in"_s)), QStringList({u"one.avi"_s, u"one.wmv"_s, u"two.avi"_s}));
    QCOMPARE(testfiles::contents(m_work->filePath(u"in/one.wmv"_s)), QByteArray("earlier good output"));
    QVERIFY(QDir(m_temp->path()).isEmpty());
    QVERIFY(!conversion.isBusy());
    QVERIFY(!m_host.busy);
    // The program is ending: a further press starts nothing.
    conversion.run();
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TestConversionRun::outputFolderGoneMidEncode_data()
{
    QTest::addColumn<QString>("removal"); // what the encoder's neighbour does to the folder
    // The body reaches the output path through $out, and moves the folder that holds it.
    QTest::newRow("renamed") << u"mv \"$(dirname \"$out\")\" \"$(dirname \"$out\").moved\""_s;
    QTest::newRow("deleted") << u"rm -rf \"$(dirname \"$out\")\""_s;
}

void TestConversionRun::outputFolderGoneMidEncode()
{
    QFETCH(QString, removal);
    const QString clip = source(u"in/clip.avi"_s);
    const QString out = m_work->filePath(u"out"_s);
    QVERIFY(QDir().mkpath(out));
    m_host.rows = {clip};
    m_host.besideSource = false;
    m_host.intoFolder = true;
    m_host.folder = out;

    // The removal runs after the output is written and before the encoder exits.
    run(FakeEncoder::writesOutput() + u"; "_s + removal);

    QCOMPARE(m_dialogs.messageTexts(), QStringList({failedText(clip), kDone}));
    const QString details = m_dialogs.messages().first().details;
    // The details name the output folder as the host gave it.
    QVERIFY2(details.contains(u"The output folder "_s + out + u" is gone"_s), qPrintable(details));
}

void TestConversionRun::fullDiskIsNamed()
{
    // A small file system of the test's own, in a mount namespace of its own so nothing else
    // sees it.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP("no private mount namespace here (needs root or user namespaces)");
    const QString out = m_work->filePath(u"small disk"_s);
    QVERIFY(QDir().mkpath(out));
    // A 256 KiB tmpfs, small enough to fill.
    if (::mount("tmpfs", QFile::encodeName(out).constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("no tmpfs can be mounted here");
    // The guard detaches the mount even when a check returns early.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(out).constData(), MNT_DETACH); });
    const QString clip = source(u"in/clip.avi"_s);
    m_host.rows = {clip};
    m_host.besideSource = false;
    m_host.intoFolder = true;
    m_host.folder = out;

    // As FFmpeg does when the disk fills: what fits is written, then exit status 1.
    run(u"dd if=/dev/zero of=\"$out\" bs=64k count=64 2>/dev/null; "_s
        + FakeEncoder::reports(u"00:00:20.00"_s, u"00:00:05.85"_s) + u"; exit 1"_s);

    QCOMPARE(m_dialogs.messageTexts(), QStringList({failedText(clip), kDone}));
    const QString details = m_dialogs.messages().first().details;
    QVERIFY2(details.contains(u"The encoder failed (exit status 1); it stopped at 0:05.8 of 0:20. "
                              "The disk of the output folder is full (no space left)."_s),
             qPrintable(details));
    QVERIFY(QDir(out).isEmpty()); // the unfinished file went, freeing the space
}

void TestConversionRun::outputNames_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("folderAtOutput");
    QTest::addColumn<QString>("refusal");  // empty: converted
    const QString accented = u"e\u0301"_s; // three bytes, one character
    // The limit is 255 bytes for each name. 251 a's plus ".wmv" makes 255. 125 two-byte letters
    // make 250 bytes, plus 4 gives 254. 83 accented letters of 3 bytes make 249, plus 4 gives 253.
    QTest::newRow("233-byte stem") << QString(233, u'a') << u".avi"_s << false << QString();
    QTest::newRow("234-byte stem: unfinished name shortened") << QString(234, u'a') << u".avi"_s << false << QString();
    QTest::newRow("251-byte stem: the longest output name") << QString(251, u'a') << u".avi"_s << false << QString();
    QTest::newRow("two-byte letters") << QString(125, u'\u00e9') << u".avi"_s << false << QString();
    QTest::newRow("letters with combining accents") << accented.repeated(83) << u".avi"_s << false << QString();
    // 252 a's plus ".wmv" makes 256 bytes, one too many. The source's own ".ts" extension plays no
    // part, since the output name always ends in ".wmv".
    QTest::newRow("252-byte stem: the output name cannot fit")
        << QString(252, u'a') << u".ts"_s << false << u"a file name may have at most 255 bytes"_s;
    QTest::newRow("folder at the output name")
        << u"clip"_s << u".avi"_s << true << u"A folder is at the output's name"_s;
}

void TestConversionRun::outputNames()
{
    QFETCH(QString, stem);
    QFETCH(QString, extension);
    QFETCH(bool, folderAtOutput);
    QFETCH(QString, refusal);
    const QString clip = source(u"in/"_s + stem + extension);
    const QString output = m_work->filePath(u"in/"_s + stem + u".wmv"_s);
    if (folderAtOutput)
        QVERIFY(QDir().mkpath(output));
    m_host.rows = {clip};
    const QString record = m_work->filePath(u"unfinished name"_s);

    // The fake encoder writes the base name of the unfinished file it was given into record.
    run(FakeEncoder::writesOutput() + u"; basename \"$out\" > '"_s + record + u"'"_s);

    if (!refusal.isEmpty()) {
        QCOMPARE(m_dialogs.messageTexts(), QStringList({failedText(clip), kDone}));
        QVERIFY2(m_dialogs.messages().first().details.contains(refusal),
                 qPrintable(m_dialogs.messages().first().details));
        QVERIFY(!QFileInfo::exists(record)); // refused before the encoder ran
        QCOMPARE(QFileInfo(output).isDir(), folderAtOutput);
        return;
    }
    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    QCOMPARE(testfiles::contents(output), FakeEncoder::outputFor(clip));
    // trimmed drops the newline that basename prints.
    const QByteArray unfinished = testfiles::contents(record).trimmed();
    // The unfinished name must also fit in 255 bytes.
    QVERIFY2(unfinished.size() <= 255, unfinished.constData());
    QVERIFY(unfinished.endsWith(".wmv"));
    const QString name = QString::fromUtf8(unfinished);
    // The bytes survive decoding and re-encoding only if no UTF-8 sequence was cut in two.
    QCOMPARE(name.toUtf8(), unfinished); // whole characters only
    // What comes before ".unfinished-" is the part of the stem that was kept, which must be a
    // leading part of the stem.
    const QString kept = name.left(name.indexOf(u".unfinished-"_s));
    QVERIFY2(!kept.isEmpty() && stem.startsWith(kept), qPrintable(kept));
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, stem);
    boundaries.setPosition(kept.size());
    QVERIFY(boundaries.isAtBoundary()); // no accent parted from its letter
}

void TestConversionRun::realEncoderIgnoresWordsInNamesAndTitle()
{
    // "Input/output error" holds a separator, so the path is a few folders deep: the phrases
    // stand in the path as the encoder echoes it all the same.
    const QString phrases = kWriteErrorPhrases.join(u", "_s);
    // The folder name holds every phrase joined by ", ". The slash in "Input/output error" makes
    // it several folders deep.
    const QString clip = m_work->filePath(phrases) + u'/' + kWriteErrorPhrases.join(u" "_s) + u".avi"_s;
    QVERIFY(QDir().mkpath(QFileInfo(clip).path()));
    const QString plain = m_work->filePath(u"plain.avi"_s);
    QVERIFY(testfiles::makeAvi(plain, 1.0));
    // ffmpeg copies the plain clip into the listed path with a title that holds every phrase; -y
    // allows overwriting.
    QVERIFY(testfiles::run(u"ffmpeg"_s, {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-i"_s, plain, u"-c"_s,
                                         u"copy"_s, u"-metadata"_s, u"title="_s + phrases, u"-y"_s, clip}));
    m_host.rows = {clip};

    const SystemEncoder encoder;
    ConversionRun conversion(m_host, m_dialogs, encoder);
    QVERIFY(runToEnd(conversion));

    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    // chopped(4) drops ".avi", giving the output written beside the source.
    const testfiles::MediaInfo info = testfiles::probe(clip.chopped(4) + u".wmv"_s);
    QCOMPARE(info.videoCodec, u"wmv2"_s);
    QCOMPARE(info.audioChannels, 2);
}

void TestConversionRun::realEncoderWordsInTheBoxes()
{
    // A whole clip, the same cut in half (its index, written last, is gone), and a file that
    // is no video.
    const QString whole = m_work->filePath(u"whole.avi"_s);
    QVERIFY(testfiles::makeAvi(whole, 3.0));
    const QString cut = m_work->filePath(u"cut.avi"_s);
    const QByteArray bytes = testfiles::contents(whole);
    // Only the first half of the whole clip's bytes are kept.
    QVERIFY(testfiles::writeFile(cut, bytes.first(bytes.size() / 2)));
    // 4000 'x' bytes that no decoder can read as video.
    const QString junk = source(u"junk.avi"_s, QByteArray(4000, 'x'));
    m_host.rows = {whole, cut, junk};

    const SystemEncoder encoder;
    ConversionRun conversion(m_host, m_dialogs, encoder);
    QVERIFY(runToEnd(conversion));

    // The failure names the user's file and carries the encoder's error, not its banner.
    QCOMPARE(m_dialogs.messageTexts(), QStringList({failedText(junk), kDone}));
    const QString failure = m_dialogs.messages().first().details;
    // The details start with the exit status and end with ffmpeg's error for the user's path. They
    // hold neither a /proc/self/fd path nor the build configuration banner.
    QVERIFY2(failure.startsWith(u"The encoder failed (exit status 1)."_s)
                 && failure.endsWith(junk + u": Invalid data found when processing input"_s)
                 && !failure.contains(u"/proc/self/fd"_s) && !failure.contains(u"configuration:"_s),
             qPrintable(failure));
    // The success stays "Done."; what is known of the cut file is in its details.
    const QString notes = m_dialogs.messages().last().details;
    QVERIFY2(
        notes.startsWith(u"Converted, with a note:\n\n"_s + cut + u": the source ends early: its streams end at 0:01"_s)
            && notes.contains(u" of the 0:03 its header gives; it may be cut short or damaged"_s)
            && !notes.contains(whole),
        qPrintable(notes));
}

void TestConversionRun::realEncoderSourceUnreadableHalfway()
{
    const QString real = m_work->filePath(u"real"_s);
    const QString shown = m_work->filePath(u"shown"_s);
    const QString out = m_work->filePath(u"out"_s);
    for (const QString &folder : {real, shown, out})
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(testfiles::makeAvi(real + u"/clip.avi"_s, 6.0));
    // Reads past the first 100 kB fail: FFmpeg says so, keeps what it has and exits 0.
    const FailingReadMount mount(real, 100000, shown);
    if (!mount.whyNot().isEmpty())
        QSKIP(qPrintable(mount.whyNot()));
    m_host.rows = {shown + u"/clip.avi"_s};
    m_host.besideSource = false;
    m_host.intoFolder = true;
    m_host.folder = out;

    const SystemEncoder encoder;
    ConversionRun conversion(m_host, m_dialogs, encoder);
    QVERIFY(runToEnd(conversion));

    QCOMPARE(m_dialogs.messageTexts(), QStringList({failedText(m_host.rows.first()), kDone}));
    const QString details = m_dialogs.messages().first().details;
    // Where the encode stops varies, so only the start of the stop time and the 0:06 length are
    // checked.
    QVERIFY2(details.startsWith(u"The source could not be read to its end: Input/output error; it stopped at 0:0"_s)
                 && details.contains(u" of 0:06."_s),
             qPrintable(details));
    // The partial output is removed, leaving the output folder empty.
    QVERIFY(QDir(out).isEmpty());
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
        // v.wmv is itself listed, and it is also the name v.avi's output would take.
        const QString wmv = source(u"in/v.wmv"_s, "listed wmv");
        m_host.rows = {avi, wmv};
    } else if (layout == u"hardlink"_s) {
        const QString avi = source(u"in/v.avi"_s, "the source");
        // v.wmv is the source itself under a second name, so writing the output would change the
        // source.
        QVERIFY(::link(QFile::encodeName(avi).constData(), QFile::encodeName(in + u"/v.wmv"_s).constData()) == 0);
        m_host.rows = {avi};
    } else {
        // A WMV source converted into a folder that is its own, spelled so FFmpeg cannot see it.
        const QString wmv = source(u"in/v.wmv"_s, "listed wmv");
        m_host.rows = {wmv};
        m_host.besideSource = false;
        m_host.intoFolder = true;
        // A link and a "sub/.." spelling both reach in/ without naming it, so comparing paths as
        // text would miss that the output is the listed v.wmv.
        if (layout == u"link"_s) {
            QVERIFY(QFile::link(in, m_work->filePath(u"alias"_s)));
            m_host.folder = m_work->filePath(u"alias"_s);
        } else {
            QVERIFY(QDir().mkpath(in + u"/sub"_s));
            m_host.folder = in + u"/sub/.."_s;
        }
    }
    // A snapshot of every file's contents, to prove afterwards that nothing in in/ was changed,
    // added or removed.
    QMap<QString, QByteArray> before;
    for (const QString &name : leftIn(in))
        before.insert(name, testfiles::contents(in + u'/' + name));

    run(FakeEncoder::writesOutput());

    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(testfiles::contents(in + u'/' + it.key()), it.value());
    QCOMPARE(leftIn(in), before.keys());
    const QList<Message> messages = m_dialogs.messages();
    // At least the failure and "Done." are shown; the pair layout also converts its other row.
    QVERIFY(messages.size() >= 2);
    QCOMPARE(messages.first().text, failedText(m_host.rows.first()));
    QVERIFY2(messages.first().details.contains(u"is one of the files to convert"_s),
             qPrintable(messages.first().details));
}

void TestConversionRun::laterRowMayNotOverwriteAnotherRowsOutput()
{
    // Two sources named a.avi in different folders, both converted into one folder where each
    // would be a.wmv.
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
    // The refusal names the earlier row by its number, counted from 1, and by its path.
    QVERIFY(m_dialogs.messages().first().details.contains(u"row 1 ("_s + first + u')'));
    // The first row's output is the one kept.
    QCOMPARE(testfiles::contents(out + u"/a.wmv"_s), FakeEncoder::outputFor(first));
}

void TestConversionRun::sameSourceTwiceConvertsTwice()
{
    const QString clip = source(u"in/a.avi"_s);
    m_host.rows = {clip, clip};
    int encodes = 0;
    const QString counter = m_work->filePath(u"encodes"_s);

    // The fake encoder appends an 'x' to counter on each encode, so the number of x's counts the
    // encodes.
    run(FakeEncoder::writesOutput() + u"; echo x >> '"_s + counter + u"'"_s);

    encodes = int(testfiles::contents(counter).count('x'));
    QCOMPARE(encodes, 2);
    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
}

void TestConversionRun::pipeSourceIsRefusedAtOnce()
{
    // A named pipe and a folder, both with .avi names, are each refused before any encode. The
    // marker file proves the encoder never ran.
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
    // A symbolic link at the output name points at an unrelated file. The link must be replaced by
    // the output, not written through.
    QVERIFY(QFile::link(other, m_work->filePath(u"in/clip.wmv"_s)));
    m_host.rows = {clip};

    run(FakeEncoder::writesOutput());

    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    QCOMPARE(testfiles::contents(other), QByteArray("precious"));
    const QFileInfo output(m_work->filePath(u"in/clip.wmv"_s));
    QVERIFY(!output.isSymLink());
    QCOMPARE(testfiles::contents(output.filePath()), FakeEncoder::outputFor(clip));
}

// A source of the encoder that has nothing to give.
class BrokenEncoder final : public EncoderSource
{
public:
    // Either throws a FileNotFound failure or returns no bytes, the two ways the encoder can be
    // missing.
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

    QVERIFY(runToEnd(conversion));

    // Reported at its step (loading the bytes at 110, putting them in place at 112), then
    // every row fails with the reason and nothing runs.
    QList<Message> messages = m_dialogs.messages();
    QVERIFY(!messages.isEmpty());
    // The first message comes from the error report, titled "Application Error". All of those are
    // removed before counting one failure per row plus "Done.".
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
    // Neither an output nor an unfinished file is left beside the sources.
    QCOMPARE(leftIn(m_work->filePath(u"in"_s)), QStringList({u"a.avi"_s, u"b.avi"_s}));
    QVERIFY(QDir(m_temp->path()).isEmpty());
}

void TestConversionRun::nestedRunsKeepTheirOwnEncoder()
{
    // A second copy of the program converting at once with the same temporary folder: here a
    // second run that starts and ends while the first one is between its rows.
    const QString a1 = source(u"a/1.avi"_s);
    const QString a2 = source(u"a/2.avi"_s);
    const QString b1 = source(u"b/1.avi"_s);
    m_host.rows = {a1, a2};
    TestConversionHost otherHost;
    otherHost.rows = {b1};
    ScriptedDialogs otherDialogs;
    const FakeEncoder encoder(FakeEncoder::writesOutput());
    ConversionRun first(m_host, m_dialogs, encoder);
    // Both runs share one FakeEncoder object, but each must set up and remove its own encoder
    // folder in the shared TEMP.
    ConversionRun second(otherHost, otherDialogs, encoder);
    QSignalSpy secondEnded(&second, &ConversionRun::finished);
    bool started = false;
    // The second run starts once, when the first run's progress text shows it working on 2.avi.
    connect(&m_host.bar, &RecordedProgress::textChanged, this, [&](const QString &text) {
        if (!started && text.startsWith(u"Processing: 2.avi"_s)) {
            started = true;
            second.run();
        }
    });

    QVERIFY(runToEnd(first));
    QVERIFY(started);
    // The second run may already have finished; otherwise the test waits up to 120 seconds for it.
    QVERIFY(!secondEnded.isEmpty() || secondEnded.wait(120000));

    QCOMPARE(otherDialogs.messageTexts(), QStringList{kDone});
    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    for (const QString &output : {u"a/1.wmv"_s, u"a/2.wmv"_s, u"b/1.wmv"_s})
        QVERIFY2(QFileInfo::exists(m_work->filePath(output)), qPrintable(output));
    // Both runs removed their encoder folders.
    QVERIFY(QDir(m_temp->path()).isEmpty());
}

void TestConversionRun::abandonedEncoderFoldersAreRemoved()
{
    QDir temp(m_temp->path());
    // A run killed outright: its lock names a process that is gone.
    QVERIFY(temp.mkpath(u"brevanta-run-dead"_s));
    QByteArray deadPid;
    // The shell prints its own process id and exits, so the lock names a process that no longer
    // runs.
    QVERIFY(testfiles::run(u"/bin/sh"_s, {u"-c"_s, u"echo $$"_s}, &deadPid));
    // The lock holds a process id, a program name and the host name, each on its own line.
    QVERIFY(testfiles::writeFile(temp.filePath(u"brevanta-run-dead/run.lock"_s),
                                 deadPid.trimmed() + "\nbrevanta\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    QVERIFY(testfiles::writeFile(temp.filePath(u"brevanta-run-dead/ffmpeg.exe"_s), "old encoder"));
    // A copy of the program still converting: its lock is held.
    QVERIFY(temp.mkpath(u"brevanta-run-alive"_s));
    QLockFile alive(temp.filePath(u"brevanta-run-alive/run.lock"_s));
    // The lock is taken at once and held until alive is destroyed at the end of the test.
    QVERIFY(alive.tryLock(0));
    // Something else of the user's in the temporary folder.
    QVERIFY(temp.mkpath(u"other"_s));

    m_host.rows = {source(u"in/a.avi"_s)};
    run(FakeEncoder::writesOutput());

    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    // Only the folder whose lock names a gone process is removed; the held one and the unrelated
    // folder stay.
    QCOMPARE(temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({u"brevanta-run-alive"_s, u"other"_s}));
}

QTEST_GUILESS_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
