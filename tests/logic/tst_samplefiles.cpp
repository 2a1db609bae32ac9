/*
 * Tests how a list of sample-file paths is enciphered and stored, and the record-and-load steps
 * built on it. recordSampleFiles writes the files of a program folder's Samples folder,
 * enciphered, into the Snapshot setting. loadSampleFiles reads that record back, appends paths
 * that still exist and are not yet listed, asks a yes/no question and calls the opener on yes.
 * Each test builds a ProgramWorld, which holds its own temporary program folder, settings file,
 * scripted dialogs, file list and an opener that only records what it is given.
 */
#include "logic/codepage.h"
#include "logic/filelistmodel.h"
#include "logic/samplefiles.h"
#include "platform/settings.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "util/failure.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// storedPaths deciphers the record with this key, so the comparisons against recorded paths only
// hold while it is the key the record was written with.
const QString kKey = u"vordelix"_s;
// Compared character for character with every asked message, so any change in the question's
// wording has to be made here as well.
const QString kQuestion =
    u"Would you like this software to open the folder where these sample files are stored (so that you can view "
    "them before working with them)?"_s;

// Each int becomes one UTF-16 unit, so expected stored forms can be written by number; {183, 176}
// gives a two-character string, and codes above 0xFFFF would be cut down by the char16_t cast.
QString textOfCodes(std::initializer_list<int> codes)
{
    QString text;
    for (const int code : codes)
        text.append(QChar(char16_t(code)));
    return text;
}

// A program folder of its own with a Samples folder, and a settings store beside it.
struct ProgramWorld
{
    // Members initialize in declaration order, so dir exists before program and samples take their
    // paths from it; the Samples folder is created at once, empty.
    explicit ProgramWorld(const QString &folderName = u"program"_s)
        : program(dir.filePath(folderName)), samples(program + u"/Samples"_s)
    {
        QDir().mkpath(samples);
    }

    // Returns the path with forward slashes; tests pass it through QDir::toNativeSeparators before
    // comparing with rows or records.
    QString addSample(const QString &name, const QByteArray &bytes = "RIFF")
    {
        const QString path = samples + u'/' + name;
        testfiles::writeFile(path, bytes);
        return path;
    }

    QStringList storedPaths() const
    {
        // An empty record gives an empty list rather than a list holding one empty path.
        const QString plain = decipherText(settings.getSetting(SettingKey::Snapshot), kKey);
        return plain.isEmpty() ? QStringList() : plain.split(u'|');
    }

    QTemporaryDir dir;
    QString program;
    QString samples;
    // The store lies under store/ in the same temporary folder, outside the program folder, so
    // removing a program folder leaves its record in place.
    Settings settings{dir.filePath(u"store/settings.ini"_s)};
    ScriptedDialogs dialogs;
    FileListModel list;
    QStringList opened;
    // Records the folder instead of opening it, so tests can check whether the yes answer led to
    // an open and with which path.
    OpenFolder opener = [this](const QString &folder) { opened.append(folder); };

    // Always uses the world's own program folder; eachCopyKeepsToItsOwnSamples calls
    // loadSampleFiles directly to load for another folder.
    void load() { loadSampleFiles(list, settings, dialogs, program, opener); }
    QStringList rows() const
    {
        QStringList texts;
        // Rows are numbered from 1 through count() inclusive, the range rowText takes.
        for (int row = 1; row <= list.count(); ++row)
            texts.append(list.rowText(row));
        return texts;
    }
};

} // namespace

class TestSampleFiles final : public QObject
{
    Q_OBJECT

private slots:
    void cipherKeepsTheStoredForm_data();
    void cipherKeepsTheStoredForm();
    void cipherGivesBackEveryCodePageText();
    void cipherGivesBackTextsBeyondTheCodePage_data();
    void cipherGivesBackTextsBeyondTheCodePage();
    void recordListsTheFilesOfTheSamplesFolder();
    void recordEmptyOrMissingFolder();
    void loadAddsEachSampleOncePerPressAndAlwaysAsks();
    void loadSkipsDeletedAndListedSamples();
    void loadOpensTheFolderOnYes();
    void loadRecordsAgainWhenNoSampleIsLeft();
    void loadKeepsARecordWithSamplesLeft();
    void eachCopyKeepsToItsOwnSamples();
    void longListIsStoredAndReadBack();
    void pathsBeyondTheCodePageAreStoredAndLoaded();
    void loadingFailureIsReported();
};

void TestSampleFiles::cipherKeepsTheStoredForm_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("stored");
    // "A" (65) + "v" (118) = 183; 200 + 118 = 318, wrapped to 63; "€" is code 128 in the
    // code page, + 118 = 246; the key's second letter "o" (111) shifts the second character.
    QTest::newRow("plain sum") << u"A"_s << textOfCodes({183});
    QTest::newRow("wraps at 255") << textOfCodes({200}) << u"?"_s;
    QTest::newRow("code page letter") << u"\u20AC"_s << textOfCodes({246});
    QTest::newRow("key moves on") << u"AA"_s << textOfCodes({183, 176});
    QTest::newRow("to a code page letter") << textOfCodes({15}) << u"\u2026"_s; // 15 + 118 = 133
    // Empty plain text stores as empty text and reads back as empty.
    QTest::newRow("empty") << QString() << QString();
}

void TestSampleFiles::cipherKeepsTheStoredForm()
{
    QFETCH(QString, plain);
    QFETCH(QString, stored);
    // Both directions are checked, so a stored form that only deciphers correctly is not enough.
    QCOMPARE(encipherText(plain, kKey), stored);
    QCOMPARE(decipherText(stored, kKey), plain);
}

void TestSampleFiles::cipherGivesBackEveryCodePageText()
{
    // Every code from 1 to 255 at every key position, then random texts of such codes.
    QString all;
    // The key has 8 letters and 255 leaves 7 over 8, so across 8 rounds of 2040 characters each
    // code meets every key position once.
    for (int round = 0; round < 8; ++round)
        for (int code = 1; code <= 255; ++code)
            all.append(windows1252Character(code));
    QList<QString> texts{all};
    // A fixed seed keeps the random texts, and any failure, the same on every run.
    QRandomGenerator random(20210831);
    for (int i = 0; i < 50; ++i) {
        QString text;
        // Lengths run from 1 to 399 and codes from 1 to 255; code 0 is never produced.
        const int length = random.bounded(1, 400);
        for (int c = 0; c < length; ++c)
            text.append(windows1252Character(random.bounded(1, 256)));
        texts.append(text);
    }
    for (const QString &text : std::as_const(texts)) {
        const QString stored = encipherText(text, kKey);
        // Code-page text stores one character per plain character.
        QCOMPARE(stored.size(), text.size());
        QCOMPARE(decipherText(stored, kKey), text);
    }
}

void TestSampleFiles::cipherGivesBackTextsBeyondTheCodePage_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("greek") << u"/home/\u03C7\u03C1\u03AE\u03C3\u03C4\u03B7\u03C2/Samples/a.avi"_s;
    QTest::newRow("cyrillic and latin-1")
        << u"C:\\\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u044B\\caf\u00E9.avi"_s;
    QTest::newRow("beyond the basic plane") << u"/clips/\U0001F3AC.avi|/clips/b.avi"_s;
    QTest::newRow("a mark of its own") << u"\u0100"_s;
}

void TestSampleFiles::cipherGivesBackTextsBeyondTheCodePage()
{
    QFETCH(QString, plain);
    const QString stored = encipherText(plain, kKey);
    QCOMPARE(decipherText(stored, kKey), plain);
    // Past its mark the stored text keeps to characters of codes 1 to 255.
    QVERIFY(windows1252Code(stored.at(0)) < 0);
    for (const QChar character : QStringView(stored).sliced(1))
        QVERIFY(windows1252Code(character) >= 1);
}

void TestSampleFiles::recordListsTheFilesOfTheSamplesFolder()
{
    ProgramWorld world;
    world.addSample(u"b.avi"_s);
    world.addSample(u"a.wmv"_s);
    world.addSample(u".hidden.avi"_s);
    QDir(world.samples).mkdir(u"sub"_s);
    testfiles::writeFile(world.samples + u"/sub/inner.avi"_s, "RIFF");

    recordSampleFiles(world.settings, world.program);
    QStringList expected;
    // The expectation follows the folder's own unsorted order and includes hidden files, so the
    // hidden file counts and the sub folder and its file do not: 3 paths.
    for (const QString &name : QDir(world.samples).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted))
        expected.append(QDir::toNativeSeparators(world.samples + u'/' + name));
    QCOMPARE(world.storedPaths().size(), 3);
    QCOMPARE(world.storedPaths(), expected);
    // No '|' in the stored value: the separators between paths are enciphered along with the
    // paths.
    QCOMPARE(world.settings.getSetting(SettingKey::Snapshot).count(u'|'), 0); // enciphered, not plain
}

void TestSampleFiles::recordEmptyOrMissingFolder()
{
    ProgramWorld world;
    recordSampleFiles(world.settings, world.program);
    // An empty folder writes an empty record instead of leaving the key unset, which would have
    // returned "unset".
    QCOMPARE(world.settings.getSetting(SettingKey::Snapshot, u"unset"_s), QString());
    QDir(world.samples).removeRecursively();
    // A stale value is replaced by an empty record once the Samples folder is gone.
    world.settings.saveSetting(SettingKey::Snapshot, u"x"_s);
    recordSampleFiles(world.settings, world.program);
    QCOMPARE(world.settings.getSetting(SettingKey::Snapshot, u"unset"_s), QString());

    world.load();
    QCOMPARE(world.list.count(), 0);
    // With nothing to offer, the load still asks its question once.
    QCOMPARE(world.dialogs.messageTexts(), QStringList{kQuestion});
}

void TestSampleFiles::loadAddsEachSampleOncePerPressAndAlwaysAsks()
{
    ProgramWorld world;
    world.addSample(u"one.avi"_s);
    world.addSample(u"two.avi"_s);
    world.addSample(u"three.avi"_s);
    recordSampleFiles(world.settings, world.program);
    const QString recorded = world.settings.getSetting(SettingKey::Snapshot);

    world.load();
    QCOMPARE(world.rows(), world.storedPaths());
    // The second load adds no rows because every recorded path is already listed.
    world.load();
    QCOMPARE(world.rows(), world.storedPaths());

    const QList<Message> asked = world.dialogs.messages();
    // One question per load, even on the load that added nothing.
    QCOMPARE(asked.size(), 2);
    for (const Message &message : asked) {
        QCOMPARE(message.text, kQuestion);
        QCOMPARE(message.buttons, MessageButtons::YesNo);
        QCOMPARE(message.icon, MessageIcon::None);
        QCOMPARE(message.title, QString()); // the application title
    }
    QVERIFY(world.opened.isEmpty());
    // Loading with samples still present leaves the record exactly as written.
    QCOMPARE(world.settings.getSetting(SettingKey::Snapshot), recorded);
}

void TestSampleFiles::loadSkipsDeletedAndListedSamples()
{
    ProgramWorld world;
    const QString kept = world.addSample(u"kept.avi"_s);
    const QString gone = world.addSample(u"gone.avi"_s);
    const QString listed = world.addSample(u"listed.avi"_s);
    recordSampleFiles(world.settings, world.program);
    QVERIFY(QFile::remove(gone));
    // Paths are compared with letter case, so the upper-case row does not stop kept from being
    // added again; gone is skipped as deleted and listed is not added twice.
    world.list.addRow(QDir::toNativeSeparators(kept).toUpper()); // letter case differs: not the same
    world.list.addRow(QDir::toNativeSeparators(listed));

    world.load();
    // Rows already listed stay first and new ones are appended after them.
    QStringList expected{QDir::toNativeSeparators(kept).toUpper(), QDir::toNativeSeparators(listed),
                         QDir::toNativeSeparators(kept)};
    QCOMPARE(world.rows(), expected);
}

void TestSampleFiles::loadOpensTheFolderOnYes()
{
    ProgramWorld world;
    world.addSample(u"a.avi"_s);
    recordSampleFiles(world.settings, world.program);
    world.dialogs.answerMessage(MessageAnswer::Yes);
    world.load();
    // The opener receives the native Samples path with a trailing separator.
    QCOMPARE(world.opened, QStringList{QDir::toNativeSeparators(world.samples) + QDir::separator()});
    QCOMPARE(world.list.count(), 1);
}

void TestSampleFiles::loadRecordsAgainWhenNoSampleIsLeft()
{
    // Recorded where the program stood before it was moved.
    ProgramWorld before(u"before"_s);
    before.addSample(u"old.avi"_s);
    recordSampleFiles(before.settings, before.program);
    const QString stored = before.settings.getSetting(SettingKey::Snapshot);
    // Removing the first program folder makes every recorded path point at a file that no longer
    // exists.
    QVERIFY(QDir(before.program).removeRecursively());

    ProgramWorld moved(u"moved"_s);
    const QString sample = moved.addSample(u"new.avi"_s);
    // The moved copy starts with a record whose paths are all missing, so the load records its own
    // Samples folder and offers that.
    moved.settings.saveSetting(SettingKey::Snapshot, stored);
    moved.load();
    QCOMPARE(moved.rows(), QStringList{QDir::toNativeSeparators(sample)});
    QCOMPARE(moved.storedPaths(), QStringList{QDir::toNativeSeparators(sample)});
}

void TestSampleFiles::loadKeepsARecordWithSamplesLeft()
{
    ProgramWorld world;
    const QString first = world.addSample(u"first.avi"_s);
    recordSampleFiles(world.settings, world.program);
    world.addSample(u"later.avi"_s); // put there after the list was recorded: not offered
    world.load();
    QCOMPARE(world.rows(), QStringList{QDir::toNativeSeparators(first)});
}

void TestSampleFiles::eachCopyKeepsToItsOwnSamples()
{
    // A zip's copy and an installed one, one user's store: the zip's copy started first.
    ProgramWorld zip(u"zip"_s);
    const QString zipSample = zip.addSample(u"zip sample.avi"_s);
    // The installed copy sits beside the zip's program folder and shares its settings store.
    const QString installed = zip.dir.filePath(u"installed"_s);
    QVERIFY(QDir().mkpath(installed + u"/Samples"_s));
    const QString installedSample = installed + u"/Samples/installed sample.avi"_s;
    QVERIFY(testfiles::writeFile(installedSample, "RIFF"));
    recordSampleFiles(zip.settings, zip.program);

    // The record names the zip's sample, yet the load for the installed folder offers only the
    // installed sample.
    loadSampleFiles(zip.list, zip.settings, zip.dialogs, installed, zip.opener);
    QCOMPARE(zip.rows(), QStringList{QDir::toNativeSeparators(installedSample)});
    // And the zip's copy, started again, still offers its own, in the stored form.
    zip.list.clear();
    zip.load();
    QCOMPARE(zip.rows(), QStringList{QDir::toNativeSeparators(zipSample)});
    // After both loads the record still gives the zip's own sample.
    QCOMPARE(zip.storedPaths(), QStringList{QDir::toNativeSeparators(zipSample)});
}

void TestSampleFiles::longListIsStoredAndReadBack()
{
    ProgramWorld world;
    for (int i = 0; i < 180; ++i)
        world.addSample(QString::number(1000 + i) + QString().fill(u'x', 200) + u".avi"_s);
    recordSampleFiles(world.settings, world.program);
    const QString stored = world.settings.getSetting(SettingKey::Snapshot);
    // On failure the actual stored size is printed.
    QVERIFY2(stored.size() > 40000, qPrintable(QString::number(stored.size())));
    world.load();
    QCOMPARE(world.list.count(), 180);
    QCOMPARE(world.rows(), world.storedPaths());
}

void TestSampleFiles::pathsBeyondTheCodePageAreStoredAndLoaded()
{
    // Greek and Cyrillic letters in the folder name put every path outside the code page.
    ProgramWorld world(u"\u03A0\u03C1\u03CC\u03B3\u03C1\u03B1\u03BC\u03BC\u03B1 \u041F\u0440\u043E\u0433"_s);
    const QString sample = world.addSample(u"caf\u00E9 \u0436.avi"_s);
    recordSampleFiles(world.settings, world.program);
    // Read back from the store on disk by a store of its own.
    Settings reopened(world.dir.filePath(u"store/settings.ini"_s));
    QCOMPARE(decipherText(reopened.getSetting(SettingKey::Snapshot), kKey), QDir::toNativeSeparators(sample));
    world.load();
    QCOMPARE(world.rows(), QStringList{QDir::toNativeSeparators(sample)});
}

void TestSampleFiles::loadingFailureIsReported()
{
    ProgramWorld world;
    world.addSample(u"a.avi"_s);
    recordSampleFiles(world.settings, world.program);
    world.dialogs.answerMessage(MessageAnswer::Yes);
    // The yes answer makes the load call this opener, which throws.
    const OpenFolder failing = [](const QString &) { throw Failure(Failure::PathNotFound); };
    loadSamplesWithTrap(world.list, world.settings, world.dialogs, world.program, failing);
    // The sample is still added even though opening the folder fails.
    QCOMPARE(world.list.count(), 1);
    const QStringList texts = world.dialogs.messageTexts();
    // The failure is reported as a second message after the question.
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.last().contains(u"in Ostrelle2021/08/31.Form1.PushButton6_Click "_s), qPrintable(texts.last()));
    QVERIFY2(texts.last().contains(u"100"_s), qPrintable(texts.last()));
}

// No GUI is needed: every dialog is scripted and folder opening is recorded.
QTEST_GUILESS_MAIN(TestSampleFiles)
#include "tst_samplefiles.moc"
