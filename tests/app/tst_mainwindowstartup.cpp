// The window's start-up, its output-location controls and its closing, on a store of its own.

#include "app/mainwindow.h"
#include "conversion/encodersource.h"
#include "logic/errorreport.h"
#include "logic/filelist.h"
#include "logic/homepage.h"
#include "platform/files.h"
#include "support/fetched.h"
#include "support/openwatch.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/windowworld.h"
#include "util/failure.h"
#include "util/numbers.h"
#include "widgets/cursorfile.h"
#include "widgets/listcontrol.h"
#include "widgets/pointer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// The location that every expected start-up error report names; it is passed unchanged to
// errorReportText.
const QString kLoadLocation = u"in Ostrelle2021/08/31.Form1.Form_Load "_s;
// Marks a key that must not be written at all; this keeps it apart from an empty string, which
// storedOptions does write as a value.
const QString kAbsent = u"<absent>"_s;

} // namespace

class TestMainWindowStartup final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartWithAnEmptyStore();
    void anEmptySamplesFolderIsListedOnce();
    void storedOptions_data();
    void storedOptions();
    void homePageAtRandom_data();
    void homePageAtRandom();
    void handPointerBesideTheProgram_data();
    void handPointerBesideTheProgram();
    void typingStoresEveryText();
    void optionsStoreAndSetTheFrame();
    void browsing();
    void closingEndsAtOnceAndWritesNothing();
    void aSettingsFileThatIsAPipeGivesTheDefaults();

private:
    void start();
    // The store's keys and values as the file holds them.
    QMap<QString, QString> stored() const;

    // Held by pointer so that init can give each test a fresh world, and cleanup can destroy the
    // window before the world it was built on.
    std::unique_ptr<WindowWorld> m_world;
    ScriptedDialogs m_dialogs;
    ResourceEncoderSource m_encoder;
    // The window is built from m_dialogs, the world's settings and m_encoder, so cleanup resets it
    // before the world.
    std::unique_ptr<MainWindow> m_form;
};

void TestMainWindowStartup::init()
{
    m_world = std::make_unique<WindowWorld>();
    // Reassigning drops whatever the previous test's dialogs recorded and any answers it scripted.
    m_dialogs = ScriptedDialogs();
}

void TestMainWindowStartup::cleanup()
{
    m_form.reset();
    m_world.reset();
}

void TestMainWindowStartup::start()
{
    // Tests prepare the store, the files and the world before calling this, because the checks
    // that follow show that start-up reads them while the window is being constructed.
    m_form = std::make_unique<MainWindow>(m_dialogs, m_world->settings, m_encoder, m_world->services());
}

QMap<QString, QString> TestMainWindowStartup::stored() const
{
    // Reads the store file afresh on each call, so the result reflects what the window has written
    // by then; values come back as text, for example a stored option as "True".
    QSettings file(m_world->storeFile, QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString &key : file.allKeys())
        values.insert(key, file.value(key).toString());
    return values;
}

void TestMainWindowStartup::firstStartWithAnEmptyStore()
{
    start();
    const MainWindowControls &c = m_form->controls();
    QCOMPARE(c.outputFolderEdit->text(), desktopPath());
    QVERIFY(c.outputFolderEdit->text().endsWith(u'/'));
    // The text put into the output folder box is written, and the sample list (none beside this program); the
    // options kept their designed state.
    QCOMPARE(stored(), (QMap<QString, QString>{{u"Output Folder"_s, desktopPath()}, {u"Snapshot"_s, QString()}}));
    QVERIFY(c.saveIntoFolderOption->isChecked());
    QVERIFY(!c.saveBesideSourceOption->isChecked());
    QVERIFY(c.outputFolderGroup->isEnabled());
    QCOMPARE(c.fileListView->model()->columnCount(), 1);
    QCOMPARE(c.fileListView->model()->headerData(0, Qt::Horizontal).toString(), u"AVI File(s)"_s);
    QCOMPARE(c.fileListView->columnWidth(0), twipsToPixels(7000));
    QCOMPARE(m_form->windowTitle(), u"Brevanta"_s);
    QCOMPARE(m_dialogs.applicationTitle(), u"Brevanta"_s);
    QCOMPARE(QGuiApplication::desktopFileName(), u"brevanta"_s);
    QVERIFY(!m_form->windowIcon().isNull());
    QCOMPARE(m_form->windowIcon().availableSizes().size(), 4);
    QVERIFY(m_dialogs.shown.isEmpty());
    // Start-up makes one random draw even when the home page is not opened.
    QCOMPARE(m_world->random.draws, 1);
    QVERIFY(m_world->opener.opened.isEmpty());
}

void TestMainWindowStartup::anEmptySamplesFolderIsListedOnce()
{
    const QString samples = m_world->programFolder + u"/Samples"_s;
    QVERIFY(QDir().mkpath(samples));
    // OpenWatch counts how often the samples folder is opened; it must already be watching before
    // start(), or the count would miss the start-up's open.
    OpenWatch watch(QFile::encodeName(samples));
    QVERIFY(watch.isWatching());
    start();
    // Recorded once, nothing found: the start-up does not look again.
    QCOMPARE(watch.opens(), 1);
    // The key is written with an empty value rather than left out: a missing key would return
    // kAbsent.
    QCOMPARE(stored().value(u"Snapshot"_s, kAbsent), QString());
}

void TestMainWindowStartup::storedOptions_data()
{
    // Each option column is the text written under Option1 or Option2, or kAbsent to leave that
    // key out of the store.
    QTest::addColumn<QString>("saveIntoFolderOption"); // stored texts, or <absent>
    QTest::addColumn<QString>("saveBesideSourceOption");
    QTest::addColumn<bool>("chosen1");
    QTest::addColumn<bool>("chosen2");
    // failedLine is passed to errorReportText to build the one expected type-mismatch report.
    QTest::addColumn<int>("failedLine"); // 0: no report
    QTest::newRow("second chosen") << u"False"_s << u"True"_s << false << true << 0;
    QTest::newRow("neither chosen") << u"False"_s << u"False"_s << false << false << 0;
    QTest::newRow("first chosen") << u"True"_s << u"False"_s << true << false << 0;
    QTest::newRow("one as text") << u"1"_s << kAbsent << true << false << 0;
    // Numbers are read as truth values: "0" is false, and any other number, such as "-2.5", is
    // true.
    QTest::newRow("numbers") << u"0"_s << u"-2.5"_s << false << true << 0;
    // An unreadable value leaves the option in its designed state, with Option1 checked, and
    // raises one report.
    QTest::newRow("maybe: designed state kept") << u"maybe"_s << kAbsent << true << false << 138;
    QTest::newRow("empty text is no truth") << QString() << kAbsent << true << false << 138;
    // Option1's "False" is applied before Option2 fails, so neither option ends up checked and the
    // frame is disabled.
    QTest::newRow("second unreadable") << u"False"_s << u"maybe"_s << false << false << 140;
}

void TestMainWindowStartup::storedOptions()
{
    QFETCH(QString, saveIntoFolderOption);
    QFETCH(QString, saveBesideSourceOption);
    QFETCH(int, failedLine);
    // Spaces, a non-ASCII letter, quotes and a dollar sign check that the folder text comes back
    // from the store unchanged.
    const QString folder = u"/some where/ñ \"q\" $x/"_s;
    {
        QSettings file(m_world->storeFile, QSettings::IniFormat);
        file.setValue(u"Output Folder"_s, folder);
        if (saveIntoFolderOption != kAbsent)
            file.setValue(u"Option1"_s, saveIntoFolderOption);
        if (saveBesideSourceOption != kAbsent)
            file.setValue(u"Option2"_s, saveBesideSourceOption);
    }
    start();

    const MainWindowControls &c = m_form->controls();
    QCOMPARE(c.saveIntoFolderOption->isChecked(), FETCHED(bool, chosen1));
    QCOMPARE(c.saveBesideSourceOption->isChecked(), FETCHED(bool, chosen2));
    // The frame follows the first option: it is enabled exactly when Option1 is checked.
    QCOMPARE(c.outputFolderGroup->isEnabled(), FETCHED(bool, chosen1));
    QCOMPARE(c.outputFolderEdit->text(), folder);
    QStringList reports;
    if (failedLine != 0)
        reports.append(errorReportText(Failure(Failure::TypeMismatch).description(), kLoadLocation, failedLine));
    QCOMPARE(m_dialogs.messageTexts(), reports);
    // Start-up went on to its end.
    QCOMPARE(c.fileListView->model()->headerData(0, Qt::Horizontal).toString(), u"AVI File(s)"_s);
    if (FETCHED(bool, chosen2)) // a newly chosen option stores both keys in their text forms
        QCOMPARE(stored().value(u"Option2"_s), u"True"_s);
}

void TestMainWindowStartup::homePageAtRandom_data()
{
    // fraction is what the world's random source returns for its single draw; 0.06 and 0.065 are
    // expected to open the home page, while 0.059 and 0.07 are not.
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("openerFails");
    QTest::newRow("7 opens") << 0.065 << true << false;
    QTest::newRow("6 does not") << 0.059 << false << false;
    QTest::newRow("8 does not") << 0.07 << false << false;
    // Here the opener fails; the failure is reported as file not found, and start-up still fills
    // in the output folder afterwards.
    QTest::newRow("cannot open: reported, start-up goes on") << 0.06 << true << true;
}

void TestMainWindowStartup::homePageAtRandom()
{
    m_world->random.fractions = {FETCHED(double, fraction)};
    m_world->opener.succeeds = !FETCHED(bool, openerFails);
    start();
    QCOMPARE(m_world->random.draws, 1);
    QCOMPARE(m_world->opener.opened, FETCHED(bool, opens) ? QStringList{kHomePageAddress} : QStringList());
    QStringList reports;
    if (FETCHED(bool, openerFails))
        reports.append(errorReportText(Failure(Failure::FileNotFound).description(), kLoadLocation, 108));
    QCOMPARE(m_dialogs.messageTexts(), reports);
    QCOMPARE(m_form->controls().outputFolderEdit->text(), desktopPath());
}

void TestMainWindowStartup::handPointerBesideTheProgram_data()
{
    QTest::addColumn<QString>("file"); // what stands beside the program as HAND-M.CUR
    QTest::addColumn<bool>("custom");
    QTest::addColumn<bool>("reported");
    QTest::newRow("none") << QString() << false << false;
    // "hand" copies the project's cursor asset, "text" writes plain text, and an empty value
    // leaves no file beside the program.
    QTest::newRow("the project's pointer") << u"hand"_s << true << false;
    QTest::newRow("not a pointer") << u"text"_s << false << true;
}

void TestMainWindowStartup::handPointerBesideTheProgram()
{
    QFETCH(QString, file);
    const QString pointer = m_world->programFolder + u"/HAND-M.CUR"_s;
    QVERIFY(QDir().mkpath(m_world->programFolder));
    const QByteArray hand = testfiles::contents(QStringLiteral(BREVANTA_ASSETS_DIR) + u"/HAND-M.CUR"_s);
    QVERIFY(!hand.isEmpty());
    if (file == u"hand"_s)
        QVERIFY(testfiles::writeFile(pointer, hand));
    else if (file == u"text"_s)
        QVERIFY(testfiles::writeFile(pointer, "not a cursor\n"));
    // Started from another folder: the pointer is found beside the program, not here.
    QVERIFY(testfiles::writeFile(m_world->dir.filePath(u"HAND-M.CUR"_s), hand));
    // The current folder is changed only around start() and restored straight afterwards, so later
    // tests keep their own.
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_world->dir.path());
    start();
    QDir::setCurrent(before);

    // The text file gives no custom pointer and an "Invalid picture" report, yet start-up still
    // completes.
    QCOMPARE(hasCustomPointerImage(*m_form), FETCHED(bool, custom));
    QStringList reports;
    if (FETCHED(bool, reported))
        reports.append(errorReportText(u"Invalid picture"_s, kLoadLocation, 106));
    QCOMPARE(m_dialogs.messageTexts(), reports);
    if (FETCHED(bool, custom)) {
        setWindowPointer(*m_form, WindowPointer::Custom);
        QCOMPARE(windowPointer(*m_form), WindowPointer::Custom);
        // The window cursor's hot spot must match the one read from the same file bytes, which
        // shows the window uses that file's image.
        const auto image = readCursorFile(hand);
        QVERIFY(image);
        QCOMPARE(m_form->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(m_form->cursor().hotSpot(), image->hotSpot);
    }
    // The busy pointer is not the custom one.
    setWindowBusy(*m_form, true);
    QCOMPARE(windowPointer(*m_form), WindowPointer::Busy);
}

void TestMainWindowStartup::typingStoresEveryText()
{
    start();
    m_form->show();
    QLineEdit *outputFolderEdit = m_form->controls().outputFolderEdit;
    // Cleared before the slot is connected, so the clear's own change is not recorded.
    outputFolderEdit->clear();
    QStringList storedAfterEachKey;
    // The context object disconnects the lambda when the test returns; this matters because the
    // lambda captures locals by reference.
    QObject context;
    connect(outputFolderEdit, &QLineEdit::textChanged, &context,
            [&] { storedAfterEachKey.append(m_world->settings.getSetting(SettingKey::OutputFolder)); });
    QTest::keyClicks(outputFolderEdit, u"/v $"_s);
    // Four keys give four entries, one for each intermediate text.
    QCOMPARE(storedAfterEachKey, QStringList({u"/"_s, u"/v"_s, u"/v "_s, u"/v $"_s}));
    QTest::keyClick(outputFolderEdit, Qt::Key_Backspace);
    QCOMPARE(storedAfterEachKey.last(), u"/v "_s);
    outputFolderEdit->clear();
    QCOMPARE(stored().value(u"Output Folder"_s), QString()); // an empty text is stored too
}

void TestMainWindowStartup::optionsStoreAndSetTheFrame()
{
    start();
    m_form->show();
    const MainWindowControls &c = m_form->controls();
    // Clicking Option2 disables the output-folder frame, and with it the edit and the browse
    // button inside it, and stores both options as text.
    QTest::mouseClick(c.saveBesideSourceOption, Qt::LeftButton);
    QVERIFY(!c.outputFolderGroup->isEnabled());
    QVERIFY(!c.outputFolderEdit->isEnabled());
    QVERIFY(!c.browseButton->isEnabled());
    QCOMPARE(stored().value(u"Option1"_s), u"False"_s);
    QCOMPARE(stored().value(u"Option2"_s), u"True"_s);
    QTest::mouseClick(c.saveIntoFolderOption, Qt::LeftButton);
    QVERIFY(c.outputFolderGroup->isEnabled());
    QCOMPARE(stored().value(u"Option1"_s), u"True"_s);
    QCOMPARE(stored().value(u"Option2"_s), u"False"_s);
}

void TestMainWindowStartup::browsing()
{
    start();
    m_form->show();
    const MainWindowControls &c = m_form->controls();
    // A folder name with quotes, a dollar sign and a non-ASCII letter checks that the picked path
    // is stored unchanged.
    const QString chosen = m_world->dir.filePath(u"out \"1\" $ñ"_s);
    QVERIFY(QDir().mkpath(chosen));

    // Cancel changes nothing.
    const QMap<QString, QString> before = stored();
    // No answer is scripted for this click, so it stands for a cancelled picker.
    QTest::mouseClick(c.browseButton, Qt::LeftButton);
    QCOMPARE(stored(), before);
    QCOMPARE(c.outputFolderEdit->text(), desktopPath());

    // A folder gets its separator; the next browse starts there, not at the typed text.
    m_dialogs.answerPickFolder(chosen);
    QTest::mouseClick(c.browseButton, Qt::LeftButton);
    QCOMPARE(c.outputFolderEdit->text(), chosen + u'/');
    QCOMPARE(stored().value(u"Output Folder"_s), chosen + u'/');
    // LastFolderDot keeps the picked folder without the added separator; the next browse starts
    // from this value.
    QCOMPARE(stored().value(u"LastFolderDot"_s), chosen);
    // The typed text is not used as the start: the picker below is preset to the last picked
    // folder.
    c.outputFolderEdit->setText(u"/typed"_s);
    m_dialogs.answerPickFolder(u"/"_s);
    QTest::mouseClick(c.browseButton, Qt::LeftButton);
    QCOMPARE(m_dialogs.shown.last().preset, chosen);
    QCOMPARE(c.outputFolderEdit->text(), u"/"_s); // a root keeps its single separator
    QCOMPARE(stored().value(u"Output Folder"_s), u"/"_s);
}

void TestMainWindowStartup::closingEndsAtOnceAndWritesNothing()
{
    start();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Taken after start-up has written the store, so any write on closing that changes the file
    // shows as a byte difference.
    const QByteArray before = testfiles::contents(m_world->storeFile);
    QVERIFY(!before.isEmpty());
    QVERIFY(m_form->close());
    // The world counts how many times the program was ended; exactly one ending means that closing
    // ended it at once.
    QCOMPARE(m_world->endings, 1);
    QCOMPARE(testfiles::contents(m_world->storeFile), before);
    QVERIFY(m_dialogs.shown.isEmpty()); // no confirmation
}

// A pipe at the settings file's name would hold the start in its open (deaf to SIGTERM): the
// window starts with the defaults and says the settings cannot be saved, as for a file it
// cannot write.
void TestMainWindowStartup::aSettingsFileThatIsAPipeGivesTheDefaults()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_world->storeFile).path()));
    // A named pipe stands where the store file should be, with read and write rights for the owner
    // only.
    QCOMPARE(::mkfifo(QFile::encodeName(m_world->storeFile).constData(), 0600), 0);
    ::alarm(60); // a wait in open() ends the test as a failure
    start();
    ::alarm(0);
    QCOMPARE(m_form->controls().outputFolderEdit->text(), desktopPath());
    QVERIFY(m_form->controls().saveIntoFolderOption->isChecked());
    QVERIFY(!m_dialogs.messages().isEmpty());
    // Every message shown must carry this reason in its details.
    for (const Message &box : m_dialogs.messages())
        QVERIFY2(box.details.contains(u"The settings could not be saved to "_s + m_world->storeFile
                                      + u": it is not a regular file"_s),
                 qPrintable(box.details));
    // The pipe is still in place afterwards: the window did not replace it with a regular file.
    QCOMPARE(fileKind(m_world->storeFile), FileKind::Other);
}

QTEST_MAIN(TestMainWindowStartup)
#include "tst_mainwindowstartup.moc"
