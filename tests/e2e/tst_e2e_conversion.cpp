// Drives the real window with the real encoder on small AVI files made here with FFmpeg.

#include "app/mainwindow.h"
#include "conversion/encodersource.h"
#include "logic/filelist.h"
#include "support/convertingwindow.h"
#include "support/fakeencoder.h"
#include "support/fetched.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/virtualdisplay.h"
#include "support/windowworld.h"
#include "widgets/listcontrol.h"
#include "widgets/pointer.h"
#include "widgets/progressbar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// The text of the one box a run shows at its end; the tests compare the whole list of box texts
// against it, so any extra box fails them.
const QString kDone = u"Done."_s;

// The box text expected for a failed row, built from the row exactly as it was added:
// "/w/corrupt.avi" gives "Failed to convert avi /w/corrupt.avi.", and a row spelled with "//"
// keeps its doubled separator here.
QString failedText(const QString &row)
{
    return u"Failed to convert avi "_s + row + u'.';
}

} // namespace

// Each slot gets a fresh TEMP folder, work folder, scripted dialogs, world and window from init,
// so no output, box or setting carries from one test to the next.
class TestE2eConversion final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void convertsIntoOneFolder();
    void convertsBesideEachSource();
    void failuresAreReportedAndTheRunGoesOn();
    void refusesToStart_data();
    void refusesToStart();
    void secondPressDuringRunDoesNothing();
    void foreignEncoderInTempIsNeverRun();
    void closingMidRunEndsAtOnce();
    void lostDisplayLeavesNoUnfinishedFile();

private:
    // Adds the files through "Add AVI File(s)", as the file dialog returns several files.
    void addByDialog(const QString &folder, const QStringList &names);
    QString makeAvi(const QString &folder, const QString &name);
    void checkWmv(const QString &path);

    std::unique_ptr<QTemporaryDir> m_temp; // what TEMP names during the test
    std::unique_ptr<QTemporaryDir> m_work;
    ScriptedDialogs m_dialogs;
    // Built once with the test object and not renewed in init, unlike the members around it.
    ResourceEncoderSource m_encoder;
    std::unique_ptr<WindowWorld> m_world;
    std::unique_ptr<MainWindow> m_form;
    std::unique_ptr<Settings> m_settings;
};

// TEMP is pointed at a fresh folder before the window is built, so the checks on m_temp see only
// what this test's run wrote there.
void TestE2eConversion::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    qputenv("TEMP", QFile::encodeName(m_temp->path()));
    // A fresh object, so the exact box lists each test compares start empty and no onMessage hook
    // from an earlier test runs.
    m_dialogs = ScriptedDialogs();
    m_world = std::make_unique<WindowWorld>();
    m_form = std::make_unique<MainWindow>(m_dialogs, m_world->settings, m_encoder, m_world->services());
    m_form->show();
}

// The window goes first, since it was built on the world's settings and services; the folders go
// last, once nothing works in them.
void TestE2eConversion::cleanup()
{
    m_form.reset();
    m_world.reset();
    m_work.reset();
    m_temp.reset();
}

// The click makes the window ask the scripted dialog for files, which answers with these paths in
// native separators, as a real dialog would.
void TestE2eConversion::addByDialog(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(QDir::toNativeSeparators(QDir(folder).filePath(name)));
    m_dialogs.answerOpenFiles(paths);
    QTest::mouseClick(m_form->controls().addFilesButton, Qt::LeftButton);
}

// mkpath lets nested folders such as "two deep/dir" be made in one call. A QVERIFY here would only
// return from this helper and leave the caller without a file, so a failure ends the program
// instead.
QString TestE2eConversion::makeAvi(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    if (!testfiles::makeAvi(path))
        qFatal("ffmpeg could not make the test file %s", qPrintable(path));
    return path;
}

// A real WMV is checked by probing it: a file, wmv2 video and two audio channels.
void TestE2eConversion::checkWmv(const QString &path)
{
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    const testfiles::MediaInfo info = testfiles::probe(path);
    QCOMPARE(info.videoCodec, u"wmv2"_s);
    QCOMPARE(info.audioChannels, 2);
}

// The names hold a space, a quote, non-ASCII letters, several dots and an upper-case extension;
// only the last extension changes, so "a.b.c.avi" gives "a.b.c.wmv" and "UPPER.AVI" gives
// "UPPER.wmv".
void TestE2eConversion::convertsIntoOneFolder()
{
    const QString sources = m_work->filePath(u"in"_s);
    const QString out = m_work->filePath(u"out"_s);
    QVERIFY(QDir().mkpath(out));
    const QStringList names{u"with space.avi"_s, u"quote\"d.avi"_s, u"ñandú é.avi"_s, u"a.b.c.avi"_s, u"UPPER.AVI"_s};
    for (const QString &name : names)
        makeAvi(sources, name);
    addByDialog(sources, names);
    QCOMPARE(fileRowCount(m_form->fileList()), names.size());

    const MainWindowControls &c = m_form->controls();
    c.saveIntoFolderOption->click();
    // The trailing "/" must not put a doubled separator into any output path.
    c.outputFolderEdit->setText(out + u'/'); // as the browse button leaves it
    // The bar's value each time a row's own "Processing: " text appears; with five rows each takes
    // a fifth, giving 20, 40, 60, 80, 100.
    QList<int> valuesAtRowStart;
    connect(c.progressBar, &ProgressBar::textChanged, this, [&](const QString &text) {
        if (text.startsWith(u"Processing: "_s) && !text.contains(u"Please wait"_s))
            valuesAtRowStart.append(c.progressBar->value());
    });
    // Whenever a box is shown, the pointer must already be back to the default one.
    m_dialogs.onMessage = [&](const Message &) { QCOMPARE(windowPointer(*m_form), WindowPointer::Default); };

    QVERIFY(convertToEnd(*m_form, [&] { QTest::mouseClick(c.startButton, Qt::LeftButton); }));

    // After the run: one untitled "Done." box, the bar back to 0 with its idle text, no encoder
    // left in TEMP and the window no longer converting.
    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    QVERIFY(m_dialogs.messages().first().title.isEmpty());
    for (const QString &output :
         {u"with space.wmv"_s, u"quote\"d.wmv"_s, u"ñandú é.wmv"_s, u"a.b.c.wmv"_s, u"UPPER.wmv"_s})
        checkWmv(QDir(out).filePath(output));
    QCOMPARE(valuesAtRowStart, QList<int>({20, 40, 60, 80, 100}));
    QCOMPARE(c.progressBar->value(), 0);
    QCOMPARE(c.progressBar->text(), u"Progress Bar"_s);
    QVERIFY(!QFileInfo::exists(m_temp->filePath(u"ffmpeg.exe"_s)));
    QVERIFY(!m_form->isConverting());
}

// Two sources with the same name in different folders each get their output beside them, so
// neither overwrites the other.
void TestE2eConversion::convertsBesideEachSource()
{
    const QString first = makeAvi(m_work->filePath(u"one"_s), u"clip.avi"_s);
    const QString second = makeAvi(m_work->filePath(u"two deep/dir"_s), u"clip.avi"_s);
    addByDialog(m_work->filePath(u"one"_s), {u"clip.avi"_s});
    addByDialog(m_work->filePath(u"two deep/dir"_s), {u"clip.avi"_s});
    m_form->controls().saveBesideSourceOption->click();
    // A folder that does not exist, which the into-folder option would refuse, shows the
    // beside-source option ignores the field.
    m_form->controls().outputFolderEdit->setText(m_work->filePath(u"no such folder"_s)); // not consulted

    QVERIFY(convertToEnd(*m_form));

    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    checkWmv(m_work->filePath(u"one/clip.wmv"_s));
    checkWmv(m_work->filePath(u"two deep/dir/clip.wmv"_s));
}

// The four failing rows come first, so the check below proves the run goes on past each of them,
// reports each in row order and still converts the good file last.
void TestE2eConversion::failuresAreReportedAndTheRunGoesOn()
{
    const QString folder = m_work->path();
    const QString corrupt = folder + u"/corrupt.avi"_s;
    const QString empty = folder + u"/empty.avi"_s;
    const QString noDot = makeAvi(folder, u"nodot"_s);
    const QString good = makeAvi(folder, u"good.avi"_s);
    QVERIFY(testfiles::writeFile(corrupt, "this is text, not a video\n"));
    QVERIFY(testfiles::writeFile(empty, {}));
    // A WMV source beside itself would be its own output; spelled with a doubled separator
    // it must still be recognised as the same file.
    QVERIFY(testfiles::run(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-i"_s, good, u"-vcodec"_s, u"wmv2"_s, u"-y"_s,
                                         folder + u"/already.wmv"_s}));
    // Beside itself this WMV would be its own output; the "//" spelling must still be seen as the
    // same file and fail, not be overwritten.
    const QString already = folder + u"//already.wmv"_s;
    // An output left by an earlier run must not hide the corrupt file's failure.
    QVERIFY(testfiles::writeFile(folder + u"/corrupt.wmv"_s, "stale output"));

    const QStringList rows{corrupt, empty, already, noDot, good};
    // The contents of every row before the run; afterwards each must be byte for byte the same,
    // the WMV that would be its own output included.
    QMap<QString, QByteArray> before;
    for (const QString &row : rows)
        before.insert(row, testfiles::contents(row));
    for (const QString &row : rows)
        addFileRow(m_form->fileList(), row);
    m_form->controls().saveBesideSourceOption->click();
    // Every failure box comes while the run still goes on, so the pointer must then be busy; only
    // the closing "Done." box comes after it.
    m_dialogs.onMessage = [&](const Message &message) {
        if (message.text != kDone) // the run is still under way
            QCOMPARE(windowPointer(*m_form), WindowPointer::Busy);
    };

    QVERIFY(convertToEnd(*m_form));

    QCOMPARE(m_dialogs.messageTexts(),
             QStringList({failedText(corrupt), failedText(empty), failedText(already), failedText(noDot), kDone}));
    // The encoder's own words come with the failure, for the user to read why.
    QVERIFY(!m_dialogs.messages().first().details.isEmpty());
    for (const QString &row : rows)
        QVERIFY2(testfiles::contents(row) == before.value(row), qPrintable(row));
    checkWmv(folder + u"/good.wmv"_s);
    QVERIFY(!QFileInfo::exists(m_temp->filePath(u"ffmpeg.exe"_s)));
}

void TestE2eConversion::refusesToStart_data()
{
    QTest::addColumn<bool>("addRow");
    QTest::addColumn<QString>("option"); // "1", "2" or "none"
    QTest::addColumn<QString>("folder"); // relative to the work folder
    QTest::addColumn<QString>("message");
    const QString noFolder = u"Folder does not exist. Please select another folder."_s;
    // With no rows, the empty-list box comes before any folder check.
    QTest::newRow("empty list") << false << u"1"_s << QString() << u"No files added."_s;
    QTest::newRow("missing folder") << true << u"1"_s << u"missing"_s << noFolder;
    // Each row makes clip.avi in the work folder, so this path exists, but as a file.
    QTest::newRow("folder is a file") << true << u"1"_s << u"clip.avi"_s << noFolder;
    QTest::newRow("no option chosen") << true << u"none"_s << QString() << noFolder;
}

void TestE2eConversion::refusesToStart()
{
    QFETCH(QString, option);
    const QString clip = makeAvi(m_work->path(), u"clip.avi"_s);
    if (FETCHED(bool, addRow))
        addFileRow(m_form->fileList(), clip);
    const MainWindowControls &c = m_form->controls();
    c.outputFolderEdit->setText(m_work->filePath(FETCHED(QString, folder)));
    if (option == u"none"_s) {
        // A checked auto-exclusive radio button ignores setChecked(false), so exclusivity is
        // turned off first to leave neither option chosen.
        c.saveIntoFolderOption->setAutoExclusive(false);
        c.saveIntoFolderOption->setChecked(false);
    }

    QVERIFY(convertToEnd(*m_form));

    QCOMPARE(m_dialogs.messageTexts(), QStringList{FETCHED(QString, message)});
    QCOMPARE(windowPointer(*m_form), WindowPointer::Default);
    // A refused start must not have written the encoder to TEMP, nor made an output.
    QVERIFY(QDir(m_temp->path()).isEmpty()); // no encoder was written
    QVERIFY(!QFileInfo::exists(m_work->filePath(u"clip.wmv"_s)));
}

void TestE2eConversion::secondPressDuringRunDoesNothing()
{
    const QString clip = makeAvi(m_work->path(), u"clip.avi"_s);
    addFileRow(m_form->fileList(), clip);
    m_form->controls().saveBesideSourceOption->click();
    // Counts every row start; one file gives one, so a second would mean the extra press began
    // another run.
    int presses = 0;
    connect(m_form->controls().progressBar, &ProgressBar::textChanged, this, [&](const QString &text) {
        if (text.startsWith(u"Processing: "_s) && presses++ == 0) {
            QVERIFY(m_form->isConverting());
            QTest::mouseClick(m_form->controls().startButton, Qt::LeftButton);
        }
    });

    QVERIFY(convertToEnd(*m_form, [&] { QTest::mouseClick(m_form->controls().startButton, Qt::LeftButton); }));

    QCOMPARE(presses, 1);
    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    checkWmv(m_work->filePath(u"clip.wmv"_s));
    // After the run a press starts a new one.
    QVERIFY(convertToEnd(*m_form));
    // The press after the run started a second one, which ended with its own "Done." box.
    QCOMPARE(m_dialogs.messageTexts(), QStringList({kDone, kDone}));
}

// A program put in TEMP under the encoder's file name must never be run: it would leave the
// marker, and the output must still be a real WMV.
void TestE2eConversion::foreignEncoderInTempIsNeverRun()
{
    const QString marker = m_work->filePath(u"foreign program ran"_s);
    const QString foreign = m_temp->filePath(u"ffmpeg.exe"_s);
    // The marker path holds spaces, so the script quotes it.
    QVERIFY(testfiles::writeFile(foreign, "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n"));
    // Made executable, so that if it were chosen it would run and leave the marker.
    QVERIFY(QFile::setPermissions(foreign, QFile::permissions(foreign) | QFileDevice::ExeOwner));
    addFileRow(m_form->fileList(), makeAvi(m_work->path(), u"clip.avi"_s));
    m_form->controls().saveBesideSourceOption->click();

    QVERIFY(convertToEnd(*m_form));

    QCOMPARE(m_dialogs.messageTexts(), QStringList{kDone});
    QVERIFY(!QFileInfo::exists(marker));
    checkWmv(m_work->filePath(u"clip.wmv"_s));
}

void TestE2eConversion::closingMidRunEndsAtOnce()
{
    // An encoder that writes a few bytes to its output, then sleeps 60 s; the sources are plain
    // text that only this encoder accepts.
    const FakeEncoder slow(u"printf part > \"$out\"; exec sleep 60"_s);
    MainWindow form(m_dialogs, m_world->settings, slow, m_world->services());
    form.show();
    const QString folder = m_work->path();
    for (const QString &name : {u"a.avi"_s, u"b.avi"_s, u"c.avi"_s}) {
        QVERIFY(testfiles::writeFile(QDir(folder).filePath(name), "source"));
        addFileRow(form.fileList(), QDir(folder).filePath(name));
    }
    form.controls().saveBesideSourceOption->click();
    // The user closes the window once the first encoder is at work.
    QElapsedTimer sinceClose;
    // -1 until the window is closed; then the number of boxes shown by then.
    qsizetype boxesAtClose = -1;
    QTimer watch;
    // Every 10 ms: once an unfinished output has bytes, the first encoder is at work, and the
    // window is closed then, just once.
    connect(&watch, &QTimer::timeout, this, [&] {
        const QStringList unfinished = QDir(folder).entryList({u"*.unfinished-*"_s}, QDir::Files);
        if (boxesAtClose < 0 && !unfinished.isEmpty()
            && QFileInfo(QDir(folder).filePath(unfinished.first())).size() > 0) {
            boxesAtClose = m_dialogs.shown.size();
            sinceClose.start();
            form.close();
        }
    });
    watch.start(10);
    const QByteArray storedBefore = testfiles::contents(m_world->storeFile);

    QVERIFY(convertToEnd(form));
    const qint64 endedAfter = sinceClose.elapsed();
    watch.stop();

    QVERIFY(boxesAtClose >= 0);
    qInfo("the run ended %lld ms after the close", static_cast<long long>(endedAfter));
    // Well under the encoder's 60 s shows the close ended the run without waiting for it.
    QVERIFY(endedAfter < 10000);                    // at once, not after the encoder's 60 s
    QCOMPARE(m_dialogs.shown.size(), boxesAtClose); // no box after the close
    // Only the three sources remain: no unfinished file and no output.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({u"a.avi"_s, u"b.avi"_s, u"c.avi"_s}));
    QVERIFY(QDir(m_temp->path()).isEmpty());
    QProcess children;
    // pgrep -P lists this process's children; any output would be an encoder still running.
    children.start(u"pgrep"_s, {u"-P"_s, QString::number(QCoreApplication::applicationPid())});
    QVERIFY(children.waitForFinished());
    QCOMPARE(children.readAllStandardOutput().trimmed(), QByteArray()); // no encoder left
    QCOMPARE(m_world->endings, 1);
    // The store file is the same as before the run, so the close wrote nothing to it.
    QCOMPARE(testfiles::contents(m_world->storeFile), storedBefore); // the close wrote nothing
}

namespace {

// When set, main runs the window of runWindowOnDisplay instead of the tests; its value is the
// source to convert.
const char kWindowOnDisplay[] = "BREVANTA_TEST_WINDOW_ON_DISPLAY";

// This program started again as the window of a run on a display that the test takes away:
// a process of its own, since the toolkit ends the process when its display is lost. Converts
// the file named by the variable beside it with the real encoder.
int runWindowOnDisplay(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ScriptedDialogs dialogs;
    WindowWorld world;
    const ResourceEncoderSource encoder;
    MainWindow form(dialogs, world.settings, encoder, world.services());
    form.show();
    addFileRow(form.fileList(), qEnvironmentVariable(kWindowOnDisplay));
    form.controls().saveBesideSourceOption->click();
    // Queued for the event loop, so the run starts only once app.exec is running.
    QTimer::singleShot(0, &form, [&form] { form.onStartClicked(); });
    return app.exec();
}

} // namespace

// The display goes away mid-run: the toolkit exits at once, unwinding nothing, and the
// unfinished output goes with the program all the same.
void TestE2eConversion::lostDisplayLeavesNoUnfinishedFile()
{
    VirtualDisplay display;
    if (!display.start())
        QSKIP("Xvfb and xwininfo are not installed (scripts/setup.sh installs them)");
    const QString folder = m_work->path();
    const QString source = QDir(folder).filePath(u"long.avi"_s);
    // Ten minutes of video, so the encode is still at work when the display is taken away.
    QVERIFY(testfiles::makeAvi(source, 600.0));

    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWindowOnDisplay), source);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, display.name());
    // What the window's own fixture leaves when the process is ended stays in the test's folder.
    const QString scratch = QDir(m_temp->path()).filePath(u"window"_s);
    QVERIFY(QDir().mkpath(scratch));
    // QTemporaryDir on Unix works under TMPDIR, so what the window process leaves when it is ended
    // stays under this test's TEMP folder.
    environment.insert(u"TMPDIR"_s, scratch);
    window.setProcessEnvironment(environment);
    // This same program, which the variable turns into the window process.
    window.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(window.waitForStarted());
    // Ends the window process if a check fails first, so no window or encoder outlives the test.
    const auto stopWindow = qScopeGuard([&window] {
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            window.waitForFinished();
        }
    });
    // The encoder at work: its unfinished file is growing.
    const auto unfinished = [&folder] {
        return QDir(folder).entryList({u"*.unfinished-*"_s}, QDir::Files | QDir::Hidden);
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        !unfinished().isEmpty() && QFileInfo(QDir(folder).filePath(unfinished().first())).size() > 0, 60000);

    display.kill();
    QVERIFY(window.waitForFinished(30000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    // Exit code 1 with a normal exit is how the window process ends once its display is lost.
    QCOMPARE(window.exitCode(), 1);
    QVERIFY2(unfinished().isEmpty(), qPrintable(unfinished().join(u", "_s)));
    // The source alone remains: the unfinished output is gone though nothing was unwound.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"long.avi"_s});
}

int main(int argc, char *argv[])
{
    // Checked before any QApplication is made, so the window process never runs the tests.
    if (qEnvironmentVariableIsSet(kWindowOnDisplay))
        return runWindowOnDisplay(argc, argv);
    QApplication app(argc, argv);
    // A fixed 96 DPI, so sizes in the window do not vary with the display the tests run on.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestE2eConversion test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_conversion.moc"
