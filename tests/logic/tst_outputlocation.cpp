/*
 * Tests OutputLocation, the handlers behind a window's output-folder choice. Each case drives it
 * through FakeView and a ScriptedDialogs double and keeps its own INI store in a temporary folder.
 * A Fixture wires the view to the location, so setting a control runs the same handler the toolkit
 * would, and each handler writes the choice to the store through Settings. Startup goes through
 * restoreOutputLocation inside an ErrorTrap carrying the load location, while browsing calls
 * onBrowseClicked directly. Results are checked on the fake controls, in the raw store file and in
 * the messages the dialogs double received.
 */
#include "logic/errortrap.h"
#include "logic/outputlocation.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "support/fetched.h"
#include "support/scripteddialogs.h"
#include "util/paths.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// Expected report locations; the checks trim the trailing space before appending the line.
const QString kLoadLocation = u"in Ostrelle2021/08/31.Form1.Form_Load "_s;
const QString kBrowseLocation = u"in Ostrelle2021/08/31.Form2.PushButton7_Click "_s;
const QString kPrompt = u"Please select folder:"_s;

// The window's controls as the toolkit behaves: a changed text runs onOutputFolderEdited; an option
// that becomes chosen unchooses the other and runs its click handler.
class FakeView final : public OutputLocationView
{
public:
    // Must be set before any setter runs, since the setters call back into it; Fixture does this
    // in its constructor.
    OutputLocation *handlers = nullptr;
    bool saveIntoFolderOption = true; // the designed state
    bool saveBesideSourceOption = false;
    bool outputFolderGroup = true;
    QString text;

    bool saveIntoFolder() const override { return saveIntoFolderOption; }
    bool saveBesideSource() const override { return saveBesideSourceOption; }
    // Setting the current value returns at once and runs no handler. Unchecking runs no handler
    // either; only checking an option does, and it also clears the other option.
    void setSaveIntoFolder(bool checked) override
    {
        if (checked == saveIntoFolderOption)
            return;
        saveIntoFolderOption = checked;
        if (checked) {
            saveBesideSourceOption = false;
            handlers->onSaveIntoFolderChosen();
        }
    }
    void setSaveBesideSource(bool checked) override
    {
        if (checked == saveBesideSourceOption)
            return;
        saveBesideSourceOption = checked;
        if (checked) {
            saveIntoFolderOption = false;
            handlers->onSaveBesideSourceChosen();
        }
    }
    void setOutputFolderEnabled(bool enabled) override { outputFolderGroup = enabled; }
    QString outputFolder() const override { return text; }
    // Unchanged text runs no handler, so only a real edit reaches onOutputFolderEdited.
    void setOutputFolder(const QString &value) override
    {
        if (value == text)
            return;
        text = value;
        handlers->onOutputFolderEdited();
    }
};

// One window's worth of output location over a store of its own.
struct Fixture
{
    // The members are declared so that dialogs, view and settings are built before location, which
    // takes references to all three. The separator is what browsing appends to a chosen folder.
    explicit Fixture(const QString &storeFile, QChar separator = u'/')
        : settings(storeFile), location(view, settings, dialogs, separator)
    {
        view.handlers = &location;
    }

    void restore()
    {
        // Any failure during restore is reported through the dialogs under the load location.
        ErrorTrap trap(dialogs, kLoadLocation);
        restoreOutputLocation(trap, view, settings);
    }

    // Collects, in order, the start folder given to each folder picker shown; an empty string
    // means the picker opened with no preset.
    QStringList pickerStarts() const
    {
        QStringList starts;
        for (const ScriptedDialogs::Shown &shown : dialogs.shown) {
            if (shown.kind == ScriptedDialogs::Kind::PickFolder)
                starts.append(shown.preset);
        }
        return starts;
    }

    ScriptedDialogs dialogs;
    FakeView view;
    Settings settings;
    OutputLocation location;
};

// The raw store, to tell an absent key from a stored one.
QVariant rawValue(const QString &file, const QString &key)
{
    // A new QSettings reads the file as it is stored now; an absent key gives an invalid QVariant.
    return QSettings(file, QSettings::IniFormat).value(key);
}

QString unwritableStore(const QTemporaryDir &dir)
{
    // Creates a plain file where the store expects a folder, so no path beneath it can be written.
    // An empty result means the blocker could not be made, and callers stop on it.
    QFile blocker(dir.filePath(u"plain-file"_s));
    if (!blocker.open(QIODevice::WriteOnly))
        return {};
    return dir.filePath(u"plain-file/store.ini"_s);
}

} // namespace

class TestOutputLocation final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void firstStartWithEmptyStore();
    void startUpRestoresOptions_data();
    void startUpRestoresOptions();
    void startUpRestoresStoredFolder();

    void optionClicksStoreBothAndEnableTheFolder();
    void typingStoresEveryIntermediateText();
    void untrappedStoreFailureIsReportedOnce();

    void browseCancelChangesNothing();
    void browseSetsFolderWithOneTrailingSeparator_data();
    void browseSetsFolderWithOneTrailingSeparator();
    void nextBrowseStartsWhereThisButtonChoseLast();
    void browseStoreFailureIsReportedAndGoesOn();
};

void TestOutputLocation::initTestCase()
{
    // Puts QStandardPaths into Qt's test mode before any case runs.
    QStandardPaths::setTestModeEnabled(true);
}

void TestOutputLocation::firstStartWithEmptyStore()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    Fixture f(file);
    f.restore();
    const QString desktop = desktopPath();
    // On an empty store, the desktop folder ending in the native separator becomes the output
    // folder and is written back.
    QVERIFY(desktop.endsWith(nativeSeparator()));
    QCOMPARE(f.view.text, desktop);
    QCOMPARE(rawValue(file, u"Output Folder"_s), QVariant(desktop));
    QVERIFY(f.view.saveIntoFolderOption);
    QVERIFY(!f.view.saveBesideSourceOption);
    QVERIFY(f.view.outputFolderGroup);
    QVERIFY(f.dialogs.shown.isEmpty());
    // No option handler ran, so nothing but the folder was written.
    QCOMPARE(QSettings(file, QSettings::IniFormat).allKeys(), QStringList{u"Output Folder"_s});
}

void TestOutputLocation::startUpRestoresOptions_data()
{
    // Stored texts: an invalid QVariant is an absent key.
    QTest::addColumn<QVariant>("stored1");
    QTest::addColumn<QVariant>("stored2");
    QTest::addColumn<bool>("saveIntoFolderOption");
    QTest::addColumn<bool>("saveBesideSourceOption");
    QTest::addColumn<int>("reportedLine"); // 0: no report
    QTest::addColumn<QVariant>("after1");
    QTest::addColumn<QVariant>("after2");
    const QVariant absent;
    const QVariant T(u"True"_s);
    const QVariant F(u"False"_s);
    QTest::newRow("absent") << absent << absent << true << false << 0 << absent << absent;
    QTest::newRow("False, True") << F << T << false << true << 0 << F << T;
    QTest::newRow("both False") << F << F << false << false << 0 << F << F;
    QTest::newRow("Option1 1") << QVariant(u"1"_s) << absent << true << false << 0 << QVariant(u"1"_s) << absent;
    QTest::newRow("numbers 0 and -1") << QVariant(u"0"_s) << QVariant(u"-1"_s) << false << true << 0 << F << T;
    QTest::newRow("lower-case words") << QVariant(u"false"_s) << QVariant(u"true"_s) << false << true << 0 << F << T;
    QTest::newRow("both True: the second wins") << T << T << false << true << 0 << F << T;
    QTest::newRow("Option1 maybe") << QVariant(u"maybe"_s) << absent << true << false << 138 << QVariant(u"maybe"_s)
                                   << absent;
    QTest::newRow("Option1 empty") << QVariant(QString()) << absent << true << false << 138 << QVariant(QString())
                                   << absent;
    QTest::newRow("Option2 maybe") << F << QVariant(u"maybe"_s) << false << false << 140 << F << QVariant(u"maybe"_s);
}

void TestOutputLocation::startUpRestoresOptions()
{
    QFETCH(QVariant, stored1);
    QFETCH(QVariant, stored2);
    QFETCH(int, reportedLine);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    {
        // The inner scope closes the raw QSettings, which writes it out before the fixture reads
        // the same file.
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue(u"Output Folder"_s, u"/videos/out/"_s);
        if (stored1.isValid())
            raw.setValue(u"Option1"_s, stored1);
        if (stored2.isValid())
            raw.setValue(u"Option2"_s, stored2);
    }
    Fixture f(file);
    f.restore();

    QCOMPARE(f.view.saveIntoFolderOption, FETCHED(bool, saveIntoFolderOption));
    QCOMPARE(f.view.saveBesideSourceOption, FETCHED(bool, saveBesideSourceOption));
    // Whether the folder group is enabled follows the into-folder option; it is not restored
    // separately.
    QCOMPARE(f.view.outputFolderGroup, f.view.saveIntoFolderOption);
    QCOMPARE(f.view.text, u"/videos/out/"_s);
    QCOMPARE(rawValue(file, u"Option1"_s), FETCHED(QVariant, after1));
    QCOMPARE(rawValue(file, u"Option2"_s), FETCHED(QVariant, after2));
    const QStringList reports = f.dialogs.messageTexts();
    if (reportedLine == 0) {
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'|')));
    } else {
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().startsWith(u"Type mismatch\r\n"_s));
        // The report names the load location and the line where it failed.
        QVERIFY(reports.first().contains(kLoadLocation.trimmed() + u" at line "_s + QString::number(reportedLine)));
    }
}

void TestOutputLocation::startUpRestoresStoredFolder()
{
    // A stored folder is put back as it was, odd or empty, and never replaced by the desktop.
    for (const QString &stored : {u"C:\\Videos\\"_s, u"no folder at all $x \"y\""_s, QString()}) {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"store.ini"_s);
        QSettings(file, QSettings::IniFormat).setValue(u"Output Folder"_s, stored);
        Fixture f(file);
        // A placeholder text shows that restore overwrites the control even when the stored folder
        // is empty.
        f.view.text = u"designed"_s;
        f.restore();
        QCOMPARE(f.view.text, stored);
        QCOMPARE(rawValue(file, u"Output Folder"_s), QVariant(stored));
    }
}

void TestOutputLocation::optionClicksStoreBothAndEnableTheFolder()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    Fixture f(file);
    // Checking one option unchecks the other, and its handler writes both keys, so the store never
    // holds an old pair.
    f.view.setSaveBesideSource(true);
    QVERIFY(!f.view.saveIntoFolderOption);
    QVERIFY(!f.view.outputFolderGroup);
    QCOMPARE(rawValue(file, u"Option1"_s), QVariant(u"False"_s));
    QCOMPARE(rawValue(file, u"Option2"_s), QVariant(u"True"_s));
    f.view.setSaveIntoFolder(true);
    QVERIFY(f.view.outputFolderGroup);
    QCOMPARE(rawValue(file, u"Option1"_s), QVariant(u"True"_s));
    QCOMPARE(rawValue(file, u"Option2"_s), QVariant(u"False"_s));

    // The next start, in a new window over the same store, comes back to the last choice.
    f.view.setSaveBesideSource(true);
    // A second Fixture over the same file stands for the next start and restores the beside-source
    // choice just made.
    Fixture next(file);
    next.restore();
    QVERIFY(next.view.saveBesideSourceOption);
    QVERIFY(!next.view.saveIntoFolderOption);
    QVERIFY(!next.view.outputFolderGroup);
}

void TestOutputLocation::typingStoresEveryIntermediateText()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    Fixture f(file);
    const Settings otherCopy(file); // another copy of the program sees each keystroke
    const QString typed = u"/v/\"ü\" $x"_s;
    QStringList seen;
    for (QChar c : typed) {
        // Each keystroke sets the whole text one character longer and is stored before the next
        // one. The other Settings therefore reads every prefix, quotes, dollar sign and non-ASCII
        // letter included.
        f.view.setOutputFolder(f.view.text + c);
        seen.append(otherCopy.getSetting(SettingKey::OutputFolder));
    }
    QStringList prefixes;
    for (qsizetype n = 1; n <= typed.size(); ++n)
        prefixes.append(typed.left(n));
    QCOMPARE(seen, prefixes);
    // Clearing the text stores an empty folder rather than dropping the key.
    f.view.setOutputFolder(QString());
    QCOMPARE(otherCopy.getSetting(SettingKey::OutputFolder), QString());
    QVERIFY(f.dialogs.shown.isEmpty());

    f.view.setOutputFolder(typed);
    Fixture next(file);
    next.restore();
    QCOMPARE(next.view.text, typed);
}

void TestOutputLocation::untrappedStoreFailureIsReportedOnce()
{
    QTemporaryDir dir;
    // Every write to this store fails.
    const QString file = unwritableStore(dir);
    QVERIFY(!file.isEmpty());
    Fixture f(file);
    for (QChar c : u"/abc"_s)
        f.view.setOutputFolder(f.view.text + c);
    f.view.setSaveBesideSource(true);
    QCOMPARE(f.view.text, u"/abc"_s);
    QVERIFY(!f.view.outputFolderGroup); // the frame follows the option even when nothing could be stored
    const QStringList reports = f.dialogs.messageTexts();
    // Four keystrokes and one option click all fail to store, yet only one message appears, and it
    // names Text1_Change.
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports.first().contains(u"Text1_Change"_s));
}

void TestOutputLocation::browseCancelChangesNothing()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    Fixture f(file);
    // LastFolderDot is where the picker starts.
    f.settings.saveSetting(SettingKey::LastFolderDot, u"/last"_s);
    f.view.setOutputFolder(u"/typed/"_s);
    f.location.onBrowseClicked(); // the scripted picker cancels
    QCOMPARE(f.pickerStarts(), QStringList{u"/last"_s});
    QCOMPARE(f.dialogs.shown.first().prompt, kPrompt);
    // Cancelling keeps the typed text and both stored keys, and shows no message.
    QCOMPARE(f.view.text, u"/typed/"_s);
    QCOMPARE(rawValue(file, u"LastFolderDot"_s), QVariant(u"/last"_s));
    QCOMPARE(rawValue(file, u"Output Folder"_s), QVariant(u"/typed/"_s));
    QCOMPARE(f.dialogs.messages().size(), 0);
}

void TestOutputLocation::browseSetsFolderWithOneTrailingSeparator_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expectedText");
    QTest::newRow("posix root") << u"/"_s << u"/"_s << u"/"_s;
    QTest::newRow("posix folder") << u"/"_s << u"/media/videos"_s << u"/media/videos/"_s;
    QTest::newRow("hostile folder") << u"/"_s << u"/m/it's \"$x\"\nü"_s << u"/m/it's \"$x\"\nü/"_s;
    QTest::newRow("drive root") << u"\\"_s << u"D:\\"_s << u"D:\\"_s;
    QTest::newRow("windows folder") << u"\\"_s << u"C:\\Videos"_s << u"C:\\Videos\\"_s;
    QTest::newRow("network folder") << u"\\"_s << u"\\\\server\\share"_s << u"\\\\server\\share\\"_s;
}

void TestOutputLocation::browseSetsFolderWithOneTrailingSeparator()
{
    QFETCH(QString, separator);
    QFETCH(QString, chosen);
    QFETCH(QString, expectedText);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    // Only the first character of the separator column is used.
    Fixture f(file, separator.at(0));
    f.dialogs.answerPickFolder(chosen);
    f.location.onBrowseClicked();
    QCOMPARE(f.view.text, expectedText);
    QCOMPARE(rawValue(file, u"Output Folder"_s), QVariant(expectedText));
    // LastFolderDot keeps the folder exactly as the picker returned it, without the added
    // separator.
    QCOMPARE(rawValue(file, u"LastFolderDot"_s), QVariant(chosen));
    QCOMPARE(f.dialogs.messages().size(), 0);
}

void TestOutputLocation::nextBrowseStartsWhereThisButtonChoseLast()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"store.ini"_s);
    Fixture f(file);
    // The first press finds no LastFolderDot yet, so its picker starts empty; it then stores
    // /chosen/here.
    f.dialogs.answerPickFolder(u"/chosen/here"_s);
    f.location.onBrowseClicked();
    // Typing a folder changes the output text but not where the picker starts.
    f.view.setOutputFolder(u"/typed/elsewhere/"_s);
    f.location.onBrowseClicked(); // cancelled
    // The other folder button's memory plays no part.
    f.settings.saveSetting(SettingKey::LastFolder, u"/add/all"_s);
    // LastFolder belongs to the other folder button and is ignored.
    f.location.onBrowseClicked();
    // Read afresh: another copy of the program chose a folder meanwhile.
    Settings(file).saveSetting(SettingKey::LastFolderDot, u"/other/copy"_s);
    // This press reads the store again and starts at the folder the other copy saved.
    f.location.onBrowseClicked();
    // Only the first press has a scripted answer, so the later ones cancel and the typed text
    // stays.
    QCOMPARE(f.pickerStarts(), QStringList({QString(), u"/chosen/here"_s, u"/chosen/here"_s, u"/other/copy"_s}));
    QCOMPARE(f.view.text, u"/typed/elsewhere/"_s);
}

void TestOutputLocation::browseStoreFailureIsReportedAndGoesOn()
{
    QTemporaryDir dir;
    const QString file = unwritableStore(dir);
    QVERIFY(!file.isEmpty());
    Fixture f(file);
    const QString failedAtLine104 = kBrowseLocation.trimmed() + u" at line 104"_s;
    for (const QString &chosen : {u"/media/videos"_s, u"/media/other"_s}) {
        // Messages from earlier presses are skipped so each press is checked on its own.
        const QStringList before = f.dialogs.messageTexts();
        f.dialogs.answerPickFolder(chosen);
        f.location.onBrowseClicked();
        QCOMPARE(f.view.text, chosen + u'/'); // line 106 still ran
        // Every press that fails to store its folder says so.
        const QStringList reports = f.dialogs.messageTexts().mid(before.size());
        QVERIFY(!reports.isEmpty());
        QVERIFY2(reports.first().contains(failedAtLine104), qPrintable(reports.join(u'|')));
    }
}

QTEST_GUILESS_MAIN(TestOutputLocation)
#include "tst_outputlocation.moc"
