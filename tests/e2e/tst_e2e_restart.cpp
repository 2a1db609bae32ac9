// What one session chose, the next start restores: the window's state checked in process over a
// store in a temporary folder, and the built program started for real, checked from outside.

#include "app/mainwindow.h"
#include "conversion/encodersource.h"
#include "logic/homepage.h"
#include "platform/settings.h"
#include "support/fetched.h"
#include "support/scripteddialogs.h"
#include "support/startupfakes.h"
#include "support/testfiles.h"
#include "support/virtualdisplay.h"
#include "widgets/pointer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <csignal>
#include <memory>
#include <optional>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

const QString kProgramDir = QStringLiteral(BREVANTA_PROGRAM_DIR);
const QString kErrorBoxTitle = u"Application Error"_s;

// The window state a start leaves, as a user sees it.
struct WindowState
{
    QString caption;
    QString applicationTitle;
    bool icon = false;
    bool handPointer = false;
    QString outputFolderEdit;
    bool saveIntoFolderOption = false;
    bool saveBesideSourceOption = false;
    bool outputFolderGroup = false;
};

WindowState stateOf(const MainWindow &form, const Dialogs &dialogs)
{
    const MainWindowControls &c = form.controls();
    return {form.windowTitle(),
            dialogs.applicationTitle(),
            !form.windowIcon().isNull(),
            hasCustomPointerImage(form),
            c.outputFolderEdit->text(),
            c.saveIntoFolderOption->isChecked(),
            c.saveBesideSourceOption->isChecked(),
            c.outputFolderGroup->isEnabled()};
}

// A time of day, in whole seconds, whose draw at start-up is (or is not) the home page's.
QTime timeWhoseDrawIs(bool homePage)
{
    for (int second = 12 * 3600; second < 24 * 3600; ++second) {
        const QTime time = QTime(0, 0).addSecs(second);
        QRandomGenerator generator(static_cast<quint32>(time.msecsSinceStartOfDay()));
        if ((homePageNumber(generator.generateDouble()) == 7) == homePage)
            return time;
    }
    return {};
}

// The library that pins the clock of a program started with it preloaded (libfaketime).
QString clockPinLibrary()
{
    for (const QString &lib : {u"/usr/lib"_s, u"/usr/lib64"_s}) {
        QDirIterator it(lib, {u"libfaketimeMT.so.1"_s}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext())
            return it.next();
    }
    return {};
}

} // namespace

class TestE2eRestart final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstStartStoresTheDesktop();
    void choicesAreRestoredAtTheNextStart();
    void homePageDrawThatCannotOpenIsReported();
    void realProgram_data();
    void realProgram();

private:
    QString storeFile() const { return m_dir->filePath(u"config/Tavorin/Brevanta.conf"_s); }
    QString desktop() const { return m_dir->filePath(u"home/Desktop/"_s); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestE2eRestart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_dir->filePath(u"home"_s)));
    QVERIFY(QDir().mkpath(m_dir->filePath(u"config"_s)));
    // The desktop folder the window offers comes from these, as for a user logging in.
    qputenv("HOME", QFile::encodeName(m_dir->filePath(u"home"_s)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(u"config"_s)));
    qunsetenv("XDG_DESKTOP_DIR");
}

void TestE2eRestart::firstStartStoresTheDesktop()
{
    Settings settings(storeFile());
    ScriptedDialogs dialogs;
    ScriptedRandom random;
    RecordingOpener opener;
    const ResourceEncoderSource encoder;
    // The companion files of the built program: the hand pointer, the skin, the samples.
    MainWindow form(dialogs, settings, encoder, {random, opener, [] {}, kProgramDir});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const WindowState state = stateOf(form, dialogs);
    QCOMPARE(state.caption, u"Brevanta"_s);
    QCOMPARE(state.applicationTitle, u"Brevanta"_s);
    QVERIFY(state.icon);
    QVERIFY(state.handPointer);
    QCOMPARE(state.outputFolderEdit, desktop());
    QVERIFY(state.saveIntoFolderOption);
    QVERIFY(!state.saveBesideSourceOption);
    QVERIFY(state.outputFolderGroup);
    QCOMPARE(dialogs.shown.size(), 0);
    QCOMPARE(random.draws, 1);
    // Stored at once, in the per-user store and nowhere else.
    QSettings store(storeFile(), QSettings::IniFormat);
    QCOMPARE(store.allKeys(), QStringList({u"Output Folder"_s, u"Snapshot"_s})); // the samples beside it too
    QCOMPARE(store.value(u"Output Folder"_s).toString(), desktop());
}

void TestE2eRestart::choicesAreRestoredAtTheNextStart()
{
    const QString chosen = m_dir->filePath(u"out \"1\" $HOME ñ"_s);
    QVERIFY(QDir().mkpath(chosen));
    ScriptedRandom random;
    RecordingOpener opener;
    const ResourceEncoderSource encoder;
    {
        // The user picks the second option, browses for a folder and edits the text by hand.
        Settings settings(storeFile());
        ScriptedDialogs dialogs;
        MainWindow form(dialogs, settings, encoder, {random, opener, [] {}, kProgramDir});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        dialogs.answerPickFolder(chosen);
        QTest::mouseClick(form.controls().browseButton, Qt::LeftButton);
        QTest::keyClicks(form.controls().outputFolderEdit, u"x"_s);
        QTest::mouseClick(form.controls().saveBesideSourceOption, Qt::LeftButton);
        QCOMPARE(dialogs.shown.size(), 1);
    }
    for (int start = 1; start <= 2; ++start) {
        Settings settings(storeFile());
        ScriptedDialogs dialogs;
        MainWindow form(dialogs, settings, encoder, {random, opener, [] {}, kProgramDir});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const WindowState state = stateOf(form, dialogs);
        QCOMPARE(state.outputFolderEdit, chosen + u"/x"_s);
        QVERIFY(!state.saveIntoFolderOption);
        QVERIFY(state.saveBesideSourceOption);
        QVERIFY(!state.outputFolderGroup);
        QCOMPARE(dialogs.shown.size(), 0);
        QSettings store(storeFile(), QSettings::IniFormat);
        QCOMPARE(store.value(u"LastFolderDot"_s).toString(), chosen);
    }
}

void TestE2eRestart::homePageDrawThatCannotOpenIsReported()
{
    // The draw forced to the home page's number where no browser can be opened (as on the
    // offscreen platform): the failure is reported at its line and the start goes on.
    Settings settings(storeFile());
    ScriptedDialogs dialogs;
    ScriptedRandom random;
    random.fractions = {0.065};
    QCOMPARE(homePageNumber(random.fractions.first()), 7);
    RecordingOpener opener;
    opener.succeeds = false;
    const ResourceEncoderSource encoder;
    MainWindow form(dialogs, settings, encoder, {random, opener, [] {}, kProgramDir});
    QCOMPARE(opener.opened, QStringList{kHomePageAddress});
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.messages().first().title, kErrorBoxTitle);
    QVERIFY(dialogs.messages().first().text.contains(u"Form1.Form_Load"_s));
    QVERIFY(dialogs.messages().first().text.contains(u"108"_s));
    const WindowState state = stateOf(form, dialogs);
    QCOMPARE(state.outputFolderEdit, desktop());
    QVERIFY(state.saveIntoFolderOption);
    QVERIFY(state.outputFolderGroup);
}

void TestE2eRestart::realProgram_data()
{
    QTest::addColumn<bool>("homePage");  // the start's draw opens the home page
    QTest::addColumn<QString>("window"); // the window that comes up first
    QTest::newRow("a start") << false << u"Brevanta"_s;
    QTest::newRow("a start whose draw cannot open the home page") << true << kErrorBoxTitle;
}

void TestE2eRestart::realProgram()
{
    const QString clockPin = clockPinLibrary();
    if (clockPin.isEmpty())
        QSKIP("libfaketime is not installed (scripts/setup.sh installs it)");
    VirtualDisplay display;
    if (!display.start())
        QSKIP("Xvfb and xwininfo are not installed (scripts/setup.sh installs them)");
    const bool homePage = FETCHED(bool, homePage);
    const QTime pinned = timeWhoseDrawIs(homePage);
    QVERIFY(pinned.isValid());

    const QString elsewhere = m_dir->filePath(u"elsewhere"_s);
    const QString noPrograms = m_dir->filePath(u"no programs"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir().mkpath(noPrograms));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, m_dir->filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, m_dir->filePath(u"config"_s));
    environment.remove(u"XDG_DESKTOP_DIR"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, display.name());
    // The clock pinned, so the start's draw is known; local time is UTC. The event loop's own
    // clock runs on.
    environment.insert(u"LD_PRELOAD"_s, clockPin);
    environment.insert(u"FAKETIME"_s, u"2026-01-01 "_s + pinned.toString(u"HH:mm:ss"_s));
    environment.insert(u"FAKETIME_DONT_FAKE_MONOTONIC"_s, u"1"_s);
    environment.insert(u"TZ"_s, u"UTC"_s);
    // No browser to be found: the home page is never really opened.
    environment.insert(u"PATH"_s, noPrograms);
    environment.remove(u"BROWSER"_s);
    program.setProcessEnvironment(environment);
    // Started from another folder: companion files are found beside the program all the same.
    program.setWorkingDirectory(elsewhere);
    program.start(QStringLiteral(BREVANTA_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    const auto stopProgram = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });

    // Waits for the window, or for the program to end without one.
    const QDeadlineTimer deadline(60000);
    bool shown = false;
    while (!(shown = display.shows(FETCHED(QString, window))) && program.state() == QProcess::Running
           && !deadline.hasExpired())
        QTest::qWait(50);
    QVERIFY2(shown,
             qPrintable(u"no window; the program said: "_s + QString::fromLocal8Bit(program.readAllStandardError())
                        + u"\nthe display shows:\n"_s + display.windowNames()));
    if (!homePage) {
        // The output folder stored at once, in the per-user store.
        QSettings store(storeFile(), QSettings::IniFormat);
        QCOMPARE(store.value(u"Output Folder"_s).toString(), desktop());
    }

    // Asked to end from outside, it ends as a close does, also while start-up shows a box.
    const qint64 pid = program.processId();
    QVERIFY2(pid > 0, "the program ended before it was asked to");
    ::kill(pid_t(pid), SIGTERM);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(QDir(elsewhere).isEmpty());
    if (homePage) {
        // Ended while the box was up: start-up wrote nothing after it.
        QSettings store(storeFile(), QSettings::IniFormat);
        QCOMPARE(store.allKeys(), QStringList());
    }
}

QTEST_MAIN(TestE2eRestart)
#include "tst_e2e_restart.moc"
