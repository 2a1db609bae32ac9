// One whole conversion by the keyboard alone: real keys through the X server (xdotool), the
// real dialogs, the real encoder on an AVI made here with FFmpeg. Every step moves the focus
// in the window's tab order and acts with the key a user would press. Runs on a desktop of its
// own (support/desktopsession.sh).

#include "app/mainwindow.h"
#include "conversion/encodersource.h"
#include "logic/filelist.h"
#include "support/testfiles.h"
#include "support/windowworld.h"
#include "widgets/listcontrol.h"
#include "widgets/qtdialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// Gives the window the keyboard's focus from outside, as a window manager or a click does.
bool focusWindow(const QWidget &window)
{
    return QProcess::execute(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, QString::number(window.winId())}) == 0;
}

// One step of the user: once the screen is in the expected state, the keys are pressed.
struct KeyStep
{
    QString expecting;           // what the user waits to see, for the failure message
    std::function<bool()> ready; // whether it is seen
    QStringList xdotool;         // the keys, as xdotool's arguments
};

// Plays the steps in order from the event loop, so they go on while a dialog or the run holds
// the program in a loop of its own.
class KeyPlayer final : public QObject
{
public:
    // A step not seen within the time allowed fails the play; the dialogs then open are
    // closed, so the program's own loops end and the test can report.
    KeyPlayer(QWidget &window, QList<KeyStep> steps, std::chrono::milliseconds allowed)
        : m_window(window), m_steps(std::move(steps)), m_deadline(allowed)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { next(); });
        m_poll.start(20);
    }

    bool done() const { return m_next == m_steps.size() || !m_failure.isEmpty(); }
    // Nothing is left up once the play failed.
    bool over() const { return done() && !QApplication::activeModalWidget(); }
    QString failure() const { return m_failure; }
    QString waitingFor() const { return m_next < m_steps.size() ? m_steps.at(m_next).expecting : QString(); }

private:
    void next()
    {
        if (!m_failure.isEmpty()) {
            if (QWidget *dialog = QApplication::activeModalWidget())
                dialog->close();
            return;
        }
        if (over())
            return;
        // What a window manager does: the keyboard goes to a dialog as it comes up and back to
        // the window once the dialog is closed.
        QWidget *dialog = QApplication::activeModalWidget();
        QWidget *keyboard = dialog ? dialog : &m_window;
        if (QApplication::activeWindow() != keyboard && keyboard->windowHandle()
            && keyboard->windowHandle()->isExposed())
            focusWindow(*keyboard);
        if (m_deadline.hasExpired()) {
            const QWidget *focus = QApplication::focusWidget();
            m_failure = (m_next < m_steps.size() ? u"not seen in time: "_s + m_steps.at(m_next).expecting
                                                 : u"a dialog stayed up: "_s + dialog->windowTitle())
                        + u" (the focus is on "_s + (focus ? focus->objectName() : u"nothing"_s) + u')';
            return;
        }
        if (m_next == m_steps.size() || !m_steps.at(m_next).ready())
            return;
        const KeyStep &step = m_steps.at(m_next++);
        qDebug("keys: %s", qPrintable(step.xdotool.join(u' ')));
        QProcess keys;
        keys.start(u"xdotool"_s, step.xdotool);
        if (!keys.waitForFinished(30000) || keys.exitCode() != 0)
            m_failure =
                u"xdotool failed at: "_s + step.expecting + u' ' + QString::fromLocal8Bit(keys.readAllStandardError());
    }

    QWidget &m_window;
    QList<KeyStep> m_steps;
    QDeadlineTimer m_deadline;
    qsizetype m_next = 0;
    QString m_failure;
    QTimer m_poll;
};

QStringList press(const QStringList &keys)
{
    return QStringList{u"key"_s, u"--delay"_s, u"30"_s} + keys;
}

QStringList typeText(const QString &text)
{
    return {u"type"_s, u"--delay"_s, u"10"_s, text};
}

template<class Dialog>
Dialog *shownDialog()
{
    auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The file dialog is up and its name box, which has the focus, holds this text.
bool fileDialogNameIs(const QString &text)
{
    auto *dialog = shownDialog<QFileDialog>();
    auto *name = dialog ? qobject_cast<QLineEdit *>(QApplication::focusWidget()) : nullptr;
    return name && dialog->isAncestorOf(name) && name->text() == text;
}

bool fileDialogReady()
{
    return fileDialogNameIs(QString());
}

} // namespace

class TestE2eKeyboard final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeConversionByKeysAlone();
};

void TestE2eKeyboard::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server: run through support/desktopsession.sh, as ctest does");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QFAIL("xdotool is missing (scripts/setup.sh installs it)");
}

void TestE2eKeyboard::wholeConversionByKeysAlone()
{
    QTemporaryDir temp;
    QTemporaryDir work;
    qputenv("TEMP", QFile::encodeName(temp.path()));
    const QString source = work.filePath(u"in here/clip one $x.avi"_s);
    QVERIFY(QDir().mkpath(QFileInfo(source).path()));
    QVERIFY(testfiles::makeAvi(source));
    const QString output = work.filePath(u"in here/clip one $x.wmv"_s);

    WindowWorld world;
    QtDialogs dialogs;
    const ResourceEncoderSource encoder;
    MainWindow form(dialogs, world.settings, encoder, world.services());
    dialogs.setOwner(&form);
    const MainWindowControls &c = form.controls();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(focusWindow(form));
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const auto focusOn = [](QWidget *control) { return [control] { return QApplication::focusWidget() == control; }; };
    const auto rows = [&form](int count) { return fileRowCount(form.fileList()) == count; };

    KeyPlayer player(
        form,
        {
            {u"the list has the focus as the window opens"_s, focusOn(c.fileListView), press({u"Tab"_s})},
            {u"\"Add AVI File(s)\" focused"_s, focusOn(c.addFilesButton), press({u"space"_s})},
            {u"the file dialog"_s, fileDialogReady, typeText(source)},
            {u"the name typed"_s, [&] { return fileDialogNameIs(source); }, press({u"Return"_s})},
            // The same file again, the button pressed by Enter this time.
            {u"one row, the focus back on the button"_s, [&] { return rows(1) && focusOn(c.addFilesButton)(); },
             press({u"Return"_s})},
            {u"the file dialog again"_s, fileDialogReady, typeText(source)},
            {u"the name typed again"_s, [&] { return fileDialogNameIs(source); }, press({u"Return"_s})},
            // The second row goes again: the list by Shift+Tab, the row by the arrow key, Delete.
            {u"two rows"_s, [&] { return rows(2) && focusOn(c.addFilesButton)(); }, press({u"shift+Tab"_s})},
            {u"the list focused"_s, focusOn(c.fileListView), press({u"End"_s})},
            {u"the last row selected"_s, [&] { return c.fileListView->selectedRow() == 2; }, press({u"Delete"_s})},
            // On through the tab order to the first option; the arrow key chooses the second.
            {u"one row left"_s, [&] { return rows(1) && focusOn(c.fileListView)(); }, press(QStringList(8, u"Tab"_s))},
            {u"\"Save results to this folder:\" focused"_s, focusOn(c.saveIntoFolderOption), press({u"Down"_s})},
            {u"\"Save results in folder of original file\" chosen"_s,
             [&] { return c.saveBesideSourceOption->isChecked() && focusOn(c.saveBesideSourceOption)(); },
             press({u"shift+Tab"_s})},
            // Back to Start in one step: the option group is one stop (its chosen option), and the
            // output folder's box and button are off with that choice.
            {u"\"Start Converting\" focused"_s, focusOn(c.startButton), press({u"Return"_s})},
            {u"\"Done.\""_s,
             [] {
                 auto *box = shownDialog<QMessageBox>();
                 return box && box->text() == u"Done."_s && QApplication::activeWindow() == box;
             },
             press({u"Return"_s})},
        },
        std::chrono::minutes(3));
    QTRY_VERIFY2_WITH_TIMEOUT(player.over(), qPrintable(u"still waiting for: "_s + player.waitingFor()), 240000);
    QVERIFY2(player.failure().isEmpty(), qPrintable(player.failure()));

    QCOMPARE(fileRowCount(form.fileList()), 1);
    QCOMPARE(fileRowText(form.fileList(), 1), QDir::toNativeSeparators(source));
    QVERIFY2(QFileInfo(output).isFile(), qPrintable(output));
    const testfiles::MediaInfo info = testfiles::probe(output);
    QCOMPARE(info.videoCodec, u"wmv2"_s);
    QCOMPARE(info.audioChannels, 2);
}

QTEST_MAIN(TestE2eKeyboard)
#include "tst_e2e_keyboard.moc"
