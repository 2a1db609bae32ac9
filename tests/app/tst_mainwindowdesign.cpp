/*
 * Checks that the main window, built from scripted dialogs, a resource encoder and a test world's
 * settings and services, matches its design. A data-driven test compares each named control's
 * parent, geometry and caption, and the fonts of buttons. A second test walks the focus chain and
 * checks that the designed controls appear in their designed order. A third checks the window's
 * title, fixed size, flags, colours and font, the controls' starting contents, and that the shown
 * window is centred. Each test builds its own window from the members the three tests share.
 */
#include "app/mainwindow.h"
#include "conversion/encodersource.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "support/fetched.h"
#include "support/scripteddialogs.h"
#include "support/windowworld.h"
#include "util/paths.h"
#include "widgets/listcontrol.h"
#include "widgets/progressbar.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

class TestMainWindowDesign final : public QObject
{
    Q_OBJECT

private slots:
    void controlsStandWhereDesigned_data();
    void controlsStandWhereDesigned();
    void tabOrder();
    void windowAndInitialState();

private:
    // Shared by all three tests, which run in declaration order; windowAndInitialState runs last
    // and expects m_dialogs.shown to be empty, so the windows built by the earlier tests must not
    // raise a dialog either.
    ScriptedDialogs m_dialogs;
    ResourceEncoderSource m_encoder;
    WindowWorld m_world;
};

void TestMainWindowDesign::controlsStandWhereDesigned_data()
{
    // Places in pixels: the design's twips at 15 to the pixel, relative to the container.
    QTest::addColumn<QString>("name");
    // The container is the parent widget's object name, so a nested control's place is relative to
    // its frame: Text1 at (16, 20) lies inside Frame2, which itself stands at (32, 34) inside
    // Frame1.
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("place");
    // A null caption is still compared for group boxes, so Frame2 must have an empty title;
    // ListView1 is neither a button, a group box nor a ProgressBar, so its caption is never read.
    QTest::addColumn<QString>("caption");
    // At 15 twips to the pixel, the list's 520-pixel width stands for 7800 twips in the design.
    QTest::newRow("list") << u"ListView1"_s << u"Form1"_s << QRect(8, 8, 520, 169) << QString();
    QTest::newRow("bar") << u"ProgressBar1"_s << u"Form1"_s << QRect(8, 411, 520, 27) << u"Progress Bar"_s;
    QTest::newRow("add") << u"PushButton1"_s << u"Form1"_s << QRect(8, 183, 256, 27) << u"Add AVI File(s)"_s;
    QTest::newRow("add all") << u"PushButton3"_s << u"Form1"_s << QRect(272, 183, 256, 27)
                             << u"Add All AVI File(s) In Folder"_s;
    QTest::newRow("clear") << u"PushButton5"_s << u"Form1"_s << QRect(8, 217, 256, 27) << u"Clear List"_s;
    QTest::newRow("samples") << u"PushButton6"_s << u"Form1"_s << QRect(272, 217, 256, 27)
                             << u"Load Sample/Example Files"_s;
    QTest::newRow("start") << u"PushButton2"_s << u"Form1"_s << QRect(8, 377, 520, 27) << u"Start Converting"_s;
    QTest::newRow("frame1") << u"Frame1"_s << u"Form1"_s << QRect(8, 247, 520, 121) << u"Save Option"_s;
    QTest::newRow("frame2") << u"Frame2"_s << u"Frame1"_s << QRect(32, 34, 456, 54) << QString();
    QTest::newRow("text") << u"Text1"_s << u"Frame2"_s << QRect(16, 20, 378, 23) << QString();
    QTest::newRow("browse") << u"PushButton7"_s << u"Frame2"_s << QRect(400, 20, 40, 23) << u"..."_s;
    QTest::newRow("option1") << u"Option1"_s << u"Frame1"_s << QRect(16, 20, 241, 17)
                             << u"Save results to this folder:"_s;
    QTest::newRow("option2") << u"Option2"_s << u"Frame1"_s << QRect(16, 94, 241, 17)
                             << u"Save results in folder of original file"_s;
}

void TestMainWindowDesign::controlsStandWhereDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    MainWindow form(m_dialogs, m_world.settings, m_encoder, m_world.services());
    // The window is shown and exposed before any geometry is read, so the checks see the window as
    // it is displayed.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    auto *control = form.findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->parentWidget()->objectName(), FETCHED(QString, container));
    QCOMPARE(control->geometry(), FETCHED(QRect, place));
    // Captions are checked by kind: button text, group box title, or the ProgressBar's own text;
    // any other widget has only its parent and geometry checked.
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->font().family(), u"Arial"_s);
        QVERIFY(button->font().bold());
        // Push buttons use 11.25 points and the radio buttons Option1 and Option2 use 9 points,
        // both in bold Arial.
        QCOMPARE(button->font().pointSizeF(), qobject_cast<QPushButton *>(control) ? 11.25 : 9.0);
    } else if (auto *frame = qobject_cast<QGroupBox *>(control)) {
        QCOMPARE(frame->title(), caption);
    } else if (auto *bar = qobject_cast<ProgressBar *>(control)) {
        QCOMPARE(bar->text(), caption);
    }
}

void TestMainWindowDesign::tabOrder()
{
    MainWindow form(m_dialogs, m_world.settings, m_encoder, m_world.services());
    const QStringList designed{u"ListView1"_s,   u"ProgressBar1"_s, u"PushButton1"_s, u"PushButton3"_s,
                               u"PushButton5"_s, u"PushButton6"_s,  u"PushButton2"_s, u"Frame1"_s,
                               u"Frame2"_s,      u"Text1"_s,        u"PushButton7"_s, u"Option1"_s,
                               u"Option2"_s};
    // The focus chain also runs through the controls' inner widgets (the list's viewport and
    // header); the designed controls must stand in it in the designed order.
    QStringList chain;
    // The focus chain is circular, so the walk starts at the first designed control and stops when
    // it comes back round to it; any other widget met on the way is skipped.
    QWidget *widget = form.findChild<QWidget *>(designed.first());
    do {
        if (designed.contains(widget->objectName()))
            chain.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget->objectName() != designed.first());
    QCOMPARE(chain, designed);
}

void TestMainWindowDesign::windowAndInitialState()
{
    // The window stays hidden until the centring check, so the checks before it hold for the
    // window just as it was constructed.
    MainWindow form(m_dialogs, m_world.settings, m_encoder, m_world.services());
    const MainWindowControls &c = form.controls();
    QCOMPARE(form.windowTitle(), u"Brevanta"_s);
    // Equal minimum and maximum sizes fix the window at 536 by 446 pixels, so it cannot be
    // resized.
    QCOMPARE(form.minimumSize(), QSize(536, 446));
    QCOMPARE(form.maximumSize(), QSize(536, 446));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(form.font().family(), u"Arial"_s);

    QCOMPARE(c.fileListView->model()->headerData(0, Qt::Horizontal).toString(), u"AVI File(s)"_s);
    QCOMPARE(c.fileListView->model()->rowCount(), 0);
    QVERIFY(c.fileListView->toolTip().startsWith(u"Drag and drop files here."_s));
    QCOMPARE(c.progressBar->minimum(), 0);
    QCOMPARE(c.progressBar->maximum(), 100);
    QCOMPARE(c.progressBar->value(), 0);
    QVERIFY(c.saveIntoFolderOption->isChecked());
    QVERIFY(!c.saveBesideSourceOption->isChecked());
    QVERIFY(c.outputFolderGroup->isEnabled());
    QCOMPARE(c.outputFolderEdit->text(), desktopPath());
    QVERIFY(m_dialogs.shown.isEmpty()); // start-up raised no error report

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->availableGeometry();
    // One pixel of slack allows for halving an odd difference between the screen's size and the
    // frame's size.
    QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 1);
}

QTEST_MAIN(TestMainWindowDesign)
#include "tst_mainwindowdesign.moc"
