// The titles of the window and its dialogs as the window system gets them, read back from the X
// server: the toolkit may add to a title on its way there, so the title the code asked for is
// not enough. Runs on a display of its own (support/desktopsession.sh).

#include "app/mainwindow.h"
#include "conversion/encodersource.h"
#include "support/fetched.h"
#include "support/windowworld.h"
#include "widgets/qtdialogs.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// A window's title properties as the X server holds them: the modern one and the classic one.
QStringList titlesOnTheServer(const QWidget &window)
{
    QProcess xprop;
    xprop.start(u"xprop"_s, {u"-id"_s, QString::number(window.winId()), u"_NET_WM_NAME"_s, u"WM_NAME"_s});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
        return {u"<xprop failed: "_s + QString::fromLocal8Bit(xprop.readAllStandardError()) + u'>'};
    // _NET_WM_NAME(UTF8_STRING) = "Application Error"
    static const QRegularExpression property(uR"re(^\w+\([A-Z0-9_]+\) = "(.*)"$)re"_s);
    QStringList titles;
    for (const QString &line : QString::fromUtf8(xprop.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = property.match(line);
        titles.append(match.hasMatch() ? match.captured(1) : u"<unread: "_s + line + u'>');
    }
    return titles;
}

// Reads the titles of the modal dialog that `open` brings up, once the server shows it, then
// closes it. Nothing is read when no dialog comes.
QStringList titlesOfDialogOpenedBy(const std::function<void()> &open)
{
    QStringList titles;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
            return;
        poll.stop();
        titles = titlesOnTheServer(*dialog);
        dialog->reject();
    });
    poll.start();
    open();
    return titles;
}

// Opens one dialog of the window.
using Opener = std::function<void(MainWindow &, Dialogs &)>;

} // namespace

class TestWindowTitles final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void window();
    void dialogs_data();
    void dialogs();

private:
    QtDialogs m_dialogs;
    ResourceEncoderSource m_encoder;
    WindowWorld m_world;
    std::unique_ptr<MainWindow> m_form;
};

void TestWindowTitles::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server: run through support/desktopsession.sh, as ctest does");
    if (QStandardPaths::findExecutable(u"xprop"_s).isEmpty())
        QFAIL("xprop is missing (scripts/setup.sh installs x11-utils)");
    m_form = std::make_unique<MainWindow>(m_dialogs, m_world.settings, m_encoder, m_world.services());
    m_dialogs.setOwner(m_form.get());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestWindowTitles::window()
{
    QCOMPARE(titlesOnTheServer(*m_form), QStringList({u"Brevanta"_s, u"Brevanta"_s}));
}

void TestWindowTitles::dialogs_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QString>("title");
    QTest::newRow("error report") << Opener([](MainWindow &, Dialogs &dialogs) {
        dialogs.reportError(u"Overflow"_s, u"in Test.Step "_s, 100);
    }) << u"Application Error"_s;
    QTest::newRow("plain box: Start with no files")
        << Opener([](MainWindow &form, Dialogs &) { form.controls().startButton->click(); }) << u"Brevanta"_s;
    QTest::newRow("input box: Add All's extension")
        << Opener([](MainWindow &form, Dialogs &) { form.controls().addAllInFolderButton->click(); }) << u"Brevanta"_s;
    QTest::newRow("file dialog") << Opener([](MainWindow &form, Dialogs &) { form.controls().addFilesButton->click(); })
                                 << u"Add File(s) - Hold Ctrl or Shift to select multiple files"_s;
    QTest::newRow("folder picker") << Opener([](MainWindow &form, Dialogs &) { form.controls().browseButton->click(); })
                                   << u"Browse For Folder"_s;
}

void TestWindowTitles::dialogs()
{
    QFETCH(Opener, open);
    const QStringList titles = titlesOfDialogOpenedBy([&] { open(*m_form, m_dialogs); });
    QCOMPARE(titles, QStringList({FETCHED(QString, title), FETCHED(QString, title)}));
}

QTEST_MAIN(TestWindowTitles)
#include "tst_windowtitles.moc"
