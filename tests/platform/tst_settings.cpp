/*
 * Tests Settings, a store of named keys kept in an INI file at a given path, or in the native user
 * store when no path is given. Each key has a fixed name and a default that is returned when the
 * key is absent, and reading never stores anything. Truth values are written as "True"/"False" and
 * read through truthFromText. Every save reaches the disk at once and every read sees the file as
 * it is now. A failed save throws a Failure with PathFileAccess that names the file and the
 * reason, and ErrorTrap shows it for each failing line. initTestCase points the user config
 * location at a temporary folder for the whole case.
 */
#include "logic/errortrap.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "support/fetched.h"
#include "support/fusemount.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

// Lets SettingKey be used as a column type in the data-driven tests.
Q_DECLARE_METATYPE(SettingKey)

namespace {

// Gives an empty string when the file cannot be opened, so contains() checks on a missing file
// simply fail.
QString fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestSettings final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void defaultsOfAnEmptyStore_data();
    void defaultsOfAnEmptyStore();
    void readingNeverCreatesAKey();
    void storedEmptyFolderIsNotAbsent();

    void truthWords();
    void truthFromText_data();
    void truthFromText();
    void storedOptionsConvert();

    void textsSurviveTheStore_data();
    void textsSurviveTheStore();
    void everyWriteReachesTheDisk();
    void everyReadSeesTheDisk();
    void writeFailureThrows();
    void writeFailureNamesTheFileEveryTime_data();
    void writeFailureNamesTheFileEveryTime();

    void nativeStoreLivesUnderTheOrganisation();
    void aStoreThatIsNoRegularFileIsNeverOpened();

private:
    // Stands in for the user's config location for every test in the case; it is removed when the
    // object is destroyed.
    QTemporaryDir m_userConfig;
};

void TestSettings::initTestCase()
{
    // Nothing here may reach the user's own settings, whatever a test does by mistake.
    QVERIFY(m_userConfig.isValid());
    // Both the environment variable and the QSettings user paths point at the temporary folder, so
    // a store found either way lands there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_userConfig.path()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_userConfig.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_userConfig.path());
}

void TestSettings::defaultsOfAnEmptyStore_data()
{
    QTest::addColumn<SettingKey>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Output Folder defaults to desktopPath(), Option1 to "1", Option2 to "0", Extension to "avi",
    // and the last three to an empty string.
    QTest::newRow("output folder") << SettingKey::OutputFolder << u"Output Folder"_s << desktopPath();
    QTest::newRow("option1") << SettingKey::SaveIntoFolder << u"Option1"_s << u"1"_s;
    QTest::newRow("option2") << SettingKey::SaveBesideSource << u"Option2"_s << u"0"_s;
    QTest::newRow("extension") << SettingKey::Extension << u"Extension"_s << u"avi"_s;
    QTest::newRow("last folder") << SettingKey::LastFolder << u"LastFolder"_s << QString();
    QTest::newRow("last folder dot") << SettingKey::LastFolderDot << u"LastFolderDot"_s << QString();
    QTest::newRow("snapshot") << SettingKey::Snapshot << u"Snapshot"_s << QString();
}

void TestSettings::defaultsOfAnEmptyStore()
{
    QFETCH(SettingKey, key);
    QCOMPARE(settingKeyName(key), FETCHED(QString, name));
    QTemporaryDir dir;
    const Settings settings(dir.filePath(u"store.ini"_s));
    QCOMPARE(settings.getSetting(key), FETCHED(QString, expected));
    // A default passed to getSetting replaces the built-in one when the key is absent.
    QCOMPARE(settings.getSetting(key, u"given default"_s), u"given default"_s);
}

void TestSettings::readingNeverCreatesAKey()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    Settings settings(file);
    // One save creates the file, so the check below reads a real file that holds this key.
    settings.saveSetting(SettingKey::Extension, u"mpg"_s);
    for (SettingKey key : {SettingKey::OutputFolder, SettingKey::SaveIntoFolder, SettingKey::SaveBesideSource,
                           SettingKey::LastFolder, SettingKey::LastFolderDot, SettingKey::Snapshot}) {
        settings.getSetting(key);
        settings.getSetting(key, u"x"_s);
    }
    // After every other key is read, with and without a default, the file still holds only
    // Extension: defaults are returned, never written.
    QCOMPARE(QSettings(file, QSettings::IniFormat).allKeys(), QStringList{u"Extension"_s});
}

void TestSettings::storedEmptyFolderIsNotAbsent()
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(u"store.ini"_s));
    // A saved empty value is a present key: it reads back as empty, not as desktopPath().
    settings.saveSetting(SettingKey::OutputFolder, QString());
    QCOMPARE(settings.getSetting(SettingKey::OutputFolder), QString());
}

void TestSettings::truthWords()
{
    QCOMPARE(truthText(true), u"True"_s);
    QCOMPARE(truthText(false), u"False"_s);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    Settings settings(file);
    // saveTruth writes the truth words. getSetting returns the raw "False", while getTruth
    // converts "True" back to true.
    settings.saveTruth(SettingKey::SaveIntoFolder, false);
    settings.saveTruth(SettingKey::SaveBesideSource, true);
    QVERIFY(fileText(file).contains(u"Option1=False"_s));
    QVERIFY(fileText(file).contains(u"Option2=True"_s));
    QCOMPARE(settings.getSetting(SettingKey::SaveIntoFolder), u"False"_s);
    QCOMPARE(settings.getTruth(SettingKey::SaveBesideSource), true);
}

void TestSettings::truthFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 conversion failure
    // Truth words match in any case and with blanks around them. Any nonzero decimal is true, even
    // 1e999 and 1e-999; every zero form (00, 0.0, -0, 0e5) is false.
    QTest::newRow("True") << u"True"_s << 1;
    QTest::newRow("False") << u"False"_s << 0;
    QTest::newRow("true") << u"true"_s << 1;
    QTest::newRow("FALSE") << u"FALSE"_s << 0;
    QTest::newRow("blanks around") << u" True "_s << 1;
    QTest::newRow("1") << u"1"_s << 1;
    QTest::newRow("0") << u"0"_s << 0;
    QTest::newRow("-1") << u"-1"_s << 1;
    QTest::newRow("00") << u"00"_s << 0;
    QTest::newRow("2.5") << u"2.5"_s << 1;
    QTest::newRow("0.0") << u"0.0"_s << 0;
    QTest::newRow(".5") << u".5"_s << 1;
    QTest::newRow("-0") << u"-0"_s << 0;
    QTest::newRow("1e3") << u"1e3"_s << 1;
    QTest::newRow("0e5") << u"0e5"_s << 0;
    QTest::newRow("huge") << u"1e999"_s << 1;
    QTest::newRow("tiny") << u"1e-999"_s << 1;
    // Empty, blank, partial or extended words, hex, inf, nan, a comma decimal, two numbers, a lone
    // sign, dot or exponent, and a non-ASCII digit must all fail.
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("blank") << u"  "_s << -1;
    QTest::newRow("maybe") << u"maybe"_s << -1;
    QTest::newRow("yes") << u"yes"_s << -1;
    QTest::newRow("Tru") << u"Tru"_s << -1;
    QTest::newRow("True1") << u"True1"_s << -1;
    QTest::newRow("hex") << u"0x1"_s << -1;
    QTest::newRow("inf") << u"inf"_s << -1;
    QTest::newRow("nan") << u"nan"_s << -1;
    QTest::newRow("comma") << u"1,5"_s << -1;
    QTest::newRow("two numbers") << u"1 0"_s << -1;
    QTest::newRow("sign alone") << u"-"_s << -1;
    QTest::newRow("dot alone") << u"."_s << -1;
    QTest::newRow("exponent alone") << u"e5"_s << -1;
    QTest::newRow("arabic digit") << u"\u0661"_s << -1;
}

void TestSettings::truthFromText()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    try {
        const bool value = brevanta::truthFromText(text);
        // Reached only when no exception was thrown, so a row expected to fail ends here.
        QVERIFY2(expected != -1, "a text that is neither a truth word nor a number must fail");
        QCOMPARE(value, expected == 1);
    } catch (const Failure &failure) {
        QVERIFY2(expected == -1, qPrintable(failure.description()));
        // Every text that cannot be converted fails with number 13 and the description "Type
        // mismatch".
        QCOMPARE(failure.number(), 13);
        QCOMPARE(failure.description(), u"Type mismatch"_s);
    }
}

void TestSettings::storedOptionsConvert()
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(u"store.ini"_s));
    // The defaults convert: "1" to true and "0" to false.
    QCOMPARE(settings.getTruth(SettingKey::SaveIntoFolder), true);
    QCOMPARE(settings.getTruth(SettingKey::SaveBesideSource), false);
    settings.saveSetting(SettingKey::SaveIntoFolder, u"maybe"_s);
    // A stored text that is not a truth throws; getTruth does not fall back to the default.
    QVERIFY_THROWS_EXCEPTION(Failure, settings.getTruth(SettingKey::SaveIntoFolder));
}

void TestSettings::textsSurviveTheStore_data()
{
    QTest::addColumn<QString>("text");
    // The texts include INI syntax, escapes, blanks and texts that look like QSettings' own
    // encodings. Each must come back exactly as saved.
    QTest::newRow("empty") << QString();
    QTest::newRow("windows folder") << u"C:\\Videos\\Out\\"_s;
    QTest::newRow("network folder") << u"\\\\server\\share\\"_s;
    QTest::newRow("quotes and dollar") << u"/home/u/\"my\" $HOME 'x'/"_s;
    QTest::newRow("newline and tab") << u"/a\nb\tc/"_s;
    QTest::newRow("non-ASCII") << u"/home/ü/Vidéos/日本/"_s;
    QTest::newRow("blanks around") << u"  /v/  "_s;
    QTest::newRow("ini syntax") << u"a=b;c#d[e]"_s;
    QTest::newRow("comma list") << u"a,b, c"_s;
    QTest::newRow("variant lookalike") << u"@Variant(\\0\\0\\0\\x7f)"_s;
    QTest::newRow("at sign") << u"@"_s;
    QTest::newRow("percent escapes") << u"%20%U0041"_s;
}

void TestSettings::textsSurviveTheStore()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    Settings writer(file);
    writer.saveSetting(SettingKey::OutputFolder, text);
    writer.saveSetting(SettingKey::Snapshot, text);
    // A second store on the same file must read what the first one wrote.
    const Settings reader(file);
    QCOMPARE(reader.getSetting(SettingKey::OutputFolder), text);
    // The stored value, even an empty one, wins over the given default "False".
    QCOMPARE(reader.getSetting(SettingKey::Snapshot, u"False"_s), text);
    // Exactly two keys: no text was split into more keys or written under another name.
    QCOMPARE(QSettings(file, QSettings::IniFormat).allKeys().size(), 2);
}

void TestSettings::everyWriteReachesTheDisk()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    Settings settings(file);
    settings.saveSetting(SettingKey::LastFolderDot, u"/first"_s);
    // Checked right after the save, with no flush and no destroyed object, so each save writes the
    // file at once.
    QVERIFY(fileText(file).contains(u"LastFolderDot=/first"_s));
    settings.saveSetting(SettingKey::LastFolderDot, u"/second/one"_s);
    QVERIFY(fileText(file).contains(u"LastFolderDot=/second/one"_s));
    // The new value replaces the old one; nothing of "/first" is left behind.
    QVERIFY(!fileText(file).contains(u"/first"_s));
}

void TestSettings::everyReadSeesTheDisk()
{
    // Another copy of the program writes the file while this store object lives.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    Settings settings(file);
    settings.saveSetting(SettingKey::LastFolder, u"/mine"_s);
    QCOMPARE(settings.getSetting(SettingKey::LastFolder), u"/mine"_s);
    for (const QString &other : {u"/theirs/a"_s, u"/theirs/longer"_s}) {
        // Each loop rewrites the whole file outside the store, and the store's next read must
        // return the new value.
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
        raw.write("[General]\nLastFolder=" + other.toUtf8() + "\n");
        raw.close();
        QCOMPARE(settings.getSetting(SettingKey::LastFolder), other);
    }
}

void TestSettings::writeFailureThrows()
{
    // A folder that cannot be made: its parent is a file (root may write anywhere else).
    QTemporaryDir dir;
    // An empty plain file. The store path below treats it as a folder, so that folder cannot be
    // created.
    QFile blocker(dir.filePath(u"plain-file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Settings settings(dir.filePath(u"plain-file/store.ini"_s));
    try {
        settings.saveSetting(SettingKey::OutputFolder, u"/v/"_s);
        QFAIL("a store that cannot be written must fail");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), int(Failure::PathFileAccess));
    }
    // The store stays usable after the failure: reads still give the default.
    QCOMPARE(settings.getSetting(SettingKey::Extension), u"avi"_s);
}

void TestSettings::writeFailureNamesTheFileEveryTime_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("why");
    QTest::newRow("a folder at the file's name") << u"folder"_s << u"a folder has its name"_s;
    // Root writes through file modes, not through a read-only file system.
    QTest::newRow("a read-only file") << u"read-only"_s << u"the file is read-only"_s;
}

void TestSettings::writeFailureNamesTheFileEveryTime()
{
    QFETCH(QString, blocker);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString file = dir.filePath(u"store.ini"_s);
    // Keeps the mount alive until the test ends. It stays empty in the folder case.
    std::unique_ptr<FailingReadMount> readOnly;
    if (blocker == u"folder"_s) {
        // Makes a folder at the exact path where the store file should go.
        QVERIFY(QDir().mkpath(file));
    } else {
#ifdef Q_OS_WIN
        // The read-only attribute holds for administrators too: no file system of its own needed.
        QVERIFY(testfiles::writeFile(file, "[General]\nExtension=mkv\n"));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser));
#else
        QVERIFY(QDir().mkpath(dir.filePath(u"real"_s)));
        QVERIFY(QDir().mkpath(dir.filePath(u"shown"_s)));
        QVERIFY(testfiles::writeFile(dir.filePath(u"real/store.ini"_s), "[General]\nExtension=mkv\n"));
        readOnly = std::make_unique<FailingReadMount>(dir.filePath(u"real"_s), 1 << 20, dir.filePath(u"shown"_s));
        // A non-empty reason means the mount could not be made, so the test is skipped rather than
        // failed.
        if (!readOnly->whyNot().isEmpty())
            QSKIP(qPrintable(readOnly->whyNot()));
        // From here on, the store is used through "shown", not through "real".
        file = dir.filePath(u"shown/store.ini"_s);
#endif
    }

    // The step that wrote shows the box, the file named in its details, even when the value
    // is the one the file holds already.
    ScriptedDialogs dialogs;
    Settings settings(file);
    {
        ErrorTrap trap(dialogs, u"in Test.Step "_s);
        // The save writes "mkv", which the file already holds, yet it must still fail and be
        // reported.
        trap.line(110, [&] { settings.saveSetting(SettingKey::Extension, u"mkv"_s); });
    }
    QCOMPARE(dialogs.messages().size(), 1);
    const Message box = dialogs.messages().first();
    // The box text begins with the failure's name, then CRLF, the trap's prefix and the number
    // passed to trap.line.
    QVERIFY2(box.text.startsWith(u"Path/File access error\r\nin Test.Step at line 110"_s), qPrintable(box.text));
    // The file as the platform writes it; a drive letter's colon is part of it.
    const QString named = u"The settings could not be saved to "_s + QDir::toNativeSeparators(file) + u": "_s;
    QVERIFY2(box.details.startsWith(named), qPrintable(box.details));
    QVERIFY2(box.details.contains(why), qPrintable(box.details));

    // Every later write that fails says so again, in the box of the step that wrote.
    {
        ErrorTrap trap(dialogs, u"in Test.Step "_s);
        trap.line(112, [&] { settings.saveSetting(SettingKey::Extension, u"mpg"_s); });
        trap.line(114, [&] { settings.saveSetting(SettingKey::LastFolder, u"/w/"_s); });
    }
    // One more box for each failing line, for a different value and for a different key alike.
    QCOMPARE(dialogs.messages().size(), 3);
    QVERIFY(dialogs.messages().at(1).text.contains(u"at line 112"_s));
    QVERIFY(dialogs.messages().at(2).text.contains(u"at line 114"_s));
    QVERIFY(dialogs.messages().at(2).details.startsWith(named));
}

void TestSettings::nativeStoreLivesUnderTheOrganisation()
{
#ifdef Q_OS_WIN
    QSKIP("the native store is the registry there");
#else
    // initTestCase pointed the native user store at a temporary folder.
    Settings settings;
    settings.saveSetting(SettingKey::Extension, u"mkv"_s);
    // The native store is the file "Tavorin/Brevanta.conf" under the redirected config folder.
    const QString file = m_userConfig.filePath(u"Tavorin/Brevanta.conf"_s);
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QVERIFY(fileText(file).contains(u"Extension=mkv"_s));
    // A new Settings object reads back the saved value from the native store.
    QCOMPARE(Settings().getSetting(SettingKey::Extension), u"mkv"_s);
#endif
}

void TestSettings::aStoreThatIsNoRegularFileIsNeverOpened()
{
#ifdef Q_OS_WIN
    QSKIP("the native store is the registry there, and Windows has no named pipes in folders");
#else
    // A pipe at the store's name: opening it to read would wait for a writer for ever. Read as an
    // unreadable file (the defaults), written never, with the reason.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    // mkfifo returns 0 on success and makes a pipe that only the owner can read and write.
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    ::alarm(60); // a wait in open() ends the test as a failure
    // Cancels the alarm on every exit, including an early return from a failed check.
    const auto disarm = qScopeGuard([] { ::alarm(0); });
    Settings settings(file);
    // Reads give the defaults, as for a file that cannot be read.
    QCOMPARE(settings.getSetting(SettingKey::Extension), u"avi"_s);
    QCOMPARE(settings.getSetting(SettingKey::OutputFolder), desktopPath());
    try {
        settings.saveSetting(SettingKey::Extension, u"mkv"_s);
        QFAIL("a pipe must not take the settings");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), int(Failure::PathFileAccess));
        QVERIFY2(failure.details().contains(u"The settings could not be saved to "_s + file
                                            + u": it is not a regular file"_s),
                 qPrintable(failure.details()));
    }
    // The pipe is still there: the failed save did not replace it with a regular file.
    QCOMPARE(fileKind(file), FileKind::Other);
    // The native store alike.
    QVERIFY(QDir().mkpath(m_userConfig.filePath(u"Tavorin"_s)));
    const QString native = m_userConfig.filePath(u"Tavorin/Brevanta.conf"_s);
    // Clears a file an earlier test may have left there, so that mkfifo can create the pipe.
    QFile::remove(native);
    QCOMPARE(::mkfifo(QFile::encodeName(native).constData(), 0600), 0);
    // Removes the pipe on exit so no later store finds it.
    const auto removePipe = qScopeGuard([native] { QFile::remove(native); });
    // A new native store with a pipe at its file gives the default without waiting.
    QCOMPARE(Settings().getSetting(SettingKey::Extension), u"avi"_s);
#endif
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
