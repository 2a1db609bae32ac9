/*
 * Drives the list's mouse, key and pointer handling through synthetic events and checks the row
 * moves, removals and pointers that result. The define routes QTest's mouse calls through the
 * window-system event path, which is why it stands before any include. ListWorld puts a
 * ListControl over a FileListModel of numbered clip paths, with a ListInteraction whose program
 * folder is a temporary directory and whose pointer position comes from screenY. The later tests
 * build a full MainWindow from the fixture's dialogs, settings, encoder and services. Rows are
 * counted from 1, model indexes from 0.
 */
#define QTEST_QPA_MOUSE_HANDLING

#include "app/listinteraction.h"
#include "app/mainwindow.h"
#include "app/pointerrule.h"
#include "conversion/encodersource.h"
#include "logic/filelistmodel.h"
#include "platform/settings.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/windowworld.h"
#include "util/failure.h"
#include "widgets/cursorfile.h"
#include "widgets/listcontrol.h"
#include "widgets/pointer.h"
#include "widgets/progressbar.h"

#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

const QString kAssets = QStringLiteral(BREVANTA_ASSETS_DIR);

// The pointer the platform shows over a widget: its own, else the nearest parent's.
QCursor shownCursor(QWidget *widget)
{
    // The walk stops at the top-level window, so a parent window's pointer never applies.
    // unsetCursor clears WA_SetCursor, which is how a widget falls back to its parent's pointer.
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->testAttribute(Qt::WA_SetCursor))
            return w->cursor();
    }
    return QCursor(Qt::ArrowCursor);
}

QPoint centreOfRow(ListControl &list, int row)
{
    // Converts the 1-based row to a 0-based model index: row 2 is index 1. The centre hits the row
    // only while that row is in view.
    return list.visualRect(list.model()->index(row - 1, 0)).center();
}

// A list on a window of its own, with its program folder.
struct ListWorld
{
    // Rows are filled as /clips/1.avi to /clips/N.avi. The pointer callback always reports x 0 and
    // y screenY, so scrolling near the bands depends on screenY alone, not on the real mouse.
    explicit ListWorld(int rowCount = 5)
    {
        for (int row = 1; row <= rowCount; ++row)
            rows.addRow(u"/clips/%1.avi"_s.arg(row));
        list.setGeometry(8, 8, 400, 200);
        window.resize(420, 220);
        interaction.setPointerPosition([this] { return QPoint(0, screenY); });
        // The window must be shown for mouse events to reach the viewport.
        window.show();
    }

    // Reads every row through the model's 1-based rowText, in list order.
    QStringList texts() const
    {
        QStringList all;
        for (int row = 1; row <= rows.count(); ++row)
            all.append(rows.rowText(row));
        return all;
    }
    QWidget *viewport() { return list.viewport(); }
    void press(int row) { QTest::mousePress(viewport(), Qt::LeftButton, {}, centreOfRow(list, row)); }
    void dragTo(int row) { QTest::mouseMove(viewport(), centreOfRow(list, row)); }
    void release(int row) { QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centreOfRow(list, row)); }

    // Declaration order is construction order. The folder and the window exist before the list and
    // the interaction that use them, and they are destroyed after them.
    QTemporaryDir program;
    QWidget window;
    FileListModel rows;
    ListControl list{rows, &window};
    // The interaction takes the temporary folder as its program folder, which is where
    // pickUpShowsTheDragPointer writes drag.ico.
    ListInteraction interaction{list, rows, window, program.path()};
    int screenY = 330; // between the scroll bands
};

} // namespace

class TestListInteraction final : public QObject
{
    Q_OBJECT

private slots:
    void pickUpShowsTheDragPointer_data();
    void pickUpShowsTheDragPointer();
    void movingExchangesOnlyTwoRows();
    void movingScrollsNearTheBands_data();
    void movingScrollsNearTheBands();
    void removeTheSelectedRow_data();
    void removeTheSelectedRow();
    void busyBlocksRemovingButNotMoving();
    void clearListButton();
    void samplesButtonAsksItsQuestion();
    void hoverRule_data();
    void hoverRule();
    void progressBarKeepsThePointer();
    void busyPointerShowsWhereNoControlHasItsOwn();
    void handClicksAtItsHotSpot();

private:
    ScriptedDialogs m_dialogs;
    ResourceEncoderSource m_encoder;
    QTemporaryDir m_store;
    // The settings file lives in m_store, declared above, so its folder exists before Settings
    // opens it.
    Settings m_settings{m_store.filePath(u"settings.ini"_s)};
    ScriptedRandom m_random;
    RecordingOpener m_opener;

    // The window with this test's store, beside the test program as its companion files are.
    MainWindowServices services()
    {
        // The third service is a callback that does nothing in these tests.
        return {m_random, m_opener, [] {}, QCoreApplication::applicationDirPath()};
    }
};

void TestListInteraction::pickUpShowsTheDragPointer_data()
{
    QTest::addColumn<QByteArray>("icon"); // empty: no file
    QTest::addColumn<bool>("dragPointer");
    QTest::newRow("drag.ico") << testfiles::contents(kAssets + u"/drag.ico"_s) << true;
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not an icon") << QByteArray("not an icon at all, only text") << false;
    // The first 40 bytes of a real icon: a cut-short file must leave the arrow as well.
    QTest::newRow("cut short") << testfiles::contents(kAssets + u"/drag.ico"_s).left(40) << false;
}

void TestListInteraction::pickUpShowsTheDragPointer()
{
    QFETCH(QByteArray, icon);
    QFETCH(bool, dragPointer);
    ListWorld w;
    // Only non-empty contents are written, so the "missing" row leaves the program folder without
    // drag.ico.
    if (!icon.isEmpty())
        testfiles::writeFile(w.program.filePath(u"drag.ico"_s), icon);
    w.press(2);
    QVERIFY(w.interaction.isMouseDown());
    QCOMPARE(w.interaction.draggedRow(), 2);
    // The bitmap pointer appears only when drag.ico loads; every failed load leaves the arrow.
    QCOMPARE(shownCursor(w.viewport()).shape(), dragPointer ? Qt::BitmapCursor : Qt::ArrowCursor);
    // Qt's own drag stays off; the interaction moves rows itself.
    QVERIFY(!w.list.dragEnabled());
    w.release(2);
    QVERIFY(!w.interaction.isMouseDown());
    QCOMPARE(shownCursor(w.viewport()).shape(), Qt::ArrowCursor);
    // The dragged row stays recorded after the button is let go.
    QCOMPARE(w.interaction.draggedRow(), 2);
}

void TestListInteraction::movingExchangesOnlyTwoRows()
{
    ListWorld w;
    w.press(2);
    w.dragTo(5);
    // Dragging from row 2 onto row 5 swaps just those two rows, leaving rows 3 and 4 in place, and
    // the selection follows the moved row to 5.
    QCOMPARE(w.texts(), (QStringList{u"/clips/1.avi"_s, u"/clips/5.avi"_s, u"/clips/3.avi"_s, u"/clips/4.avi"_s,
                                     u"/clips/2.avi"_s}));
    QCOMPARE(w.list.selectedRow(), 5);
    w.dragTo(4);
    // The next move swaps the current row 5 (clip 2) with row 4 (clip 4): the list becomes 1, 5,
    // 3, 2, 4.
    QCOMPARE(w.rows.rowText(4), u"/clips/2.avi"_s);
    QCOMPARE(w.rows.rowText(5), u"/clips/4.avi"_s);
    w.release(4);
    // Without a button down, moves exchange nothing.
    w.dragTo(1);
    QCOMPARE(w.rows.rowText(1), u"/clips/1.avi"_s);
}

void TestListInteraction::movingScrollsNearTheBands_data()
{
    QTest::addColumn<int>("screenY");
    QTest::addColumn<int>("shift"); // the row expected in view, relative to the row moved onto
    // Each row pairs a pointer height with the side whose next row must scroll into view.
    QTest::newRow("above the upper band") << 304 << -1;
    QTest::newRow("below the lower band") << 365 << 1;
}

void TestListInteraction::movingScrollsNearTheBands()
{
    QFETCH(int, screenY);
    QFETCH(int, shift);
    // Sixty rows are more than fit in view, so the list can scroll both ways.
    ListWorld w(60);
    w.screenY = screenY;
    // Start in the middle, with the rows around the target just out of view.
    w.list.scrollToRow(30);
    // rowAt is given points 2 px inside the viewport's top and bottom, mapped to the list's
    // coordinates, to find the first and last visible rows.
    const int first = w.list.rowAt(w.list.viewport()->mapTo(&w.list, QPoint(5, 2)));
    const int last = w.list.rowAt(w.list.viewport()->mapTo(&w.list, QPoint(5, w.viewport()->height() - 2)));
    // Neither edge may be the list's first or last row, so there is a row beyond each edge to
    // scroll to.
    QVERIFY(first > 1 && last < 60);
    const int target = shift < 0 ? first : last;
    // The press starts two rows inward from the edge row, for example from 29 to a target of 27
    // when the first visible row is 27.
    const int from = shift < 0 ? first + 2 : last - 2;
    // The edge row must be wholly visible for a hit at its centre.
    w.list.scrollTo(w.rows.index(target - 1, 0));
    w.press(from);
    w.dragTo(target);
    // The clip from the pressed row now sits on the target row.
    QCOMPARE(w.rows.rowText(target), u"/clips/%1.avi"_s.arg(from));
    const QRect next = w.list.visualRect(w.rows.index(target + shift - 1, 0));
    // The row beyond the target, on the side given by shift, must now lie wholly inside the
    // viewport.
    QVERIFY2(w.viewport()->rect().contains(next), qPrintable(u"row %1 not in view"_s.arg(target + shift)));
}

void TestListInteraction::removeTheSelectedRow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("select");
    QTest::addColumn<int>("left");
    // Delete, Shift+Delete and a double-click remove the selected row 3, leaving 4 rows. Backspace
    // removes nothing, and Delete with no selected row removes nothing.
    QTest::newRow("Delete") << u"Delete"_s << true << 4;
    QTest::newRow("Shift+Delete") << u"Shift+Delete"_s << true << 4;
    QTest::newRow("another key") << u"Backspace"_s << true << 5;
    QTest::newRow("double-click") << u"double-click"_s << true << 4;
    QTest::newRow("Delete, no selected row") << u"Delete"_s << false << 5;
}

void TestListInteraction::removeTheSelectedRow()
{
    QFETCH(QString, how);
    QFETCH(bool, select);
    QFETCH(int, left);
    ListWorld w;
    if (select)
        w.list.selectRow(3);
    w.list.setFocus();
    if (how == u"Delete"_s)
        QTest::keyClick(&w.list, Qt::Key_Delete);
    else if (how == u"Shift+Delete"_s)
        QTest::keyClick(&w.list, Qt::Key_Delete, Qt::ShiftModifier);
    else if (how == u"Backspace"_s)
        QTest::keyClick(&w.list, Qt::Key_Backspace);
    else
        QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, centreOfRow(w.list, 3));
    QCOMPARE(w.rows.count(), left);
    if (left == 4)
        QVERIFY(!w.texts().contains(u"/clips/3.avi"_s));
}

void TestListInteraction::busyBlocksRemovingButNotMoving()
{
    ListWorld w;
    setWindowBusy(w.window, true);
    w.list.selectRow(1);
    w.list.setFocus();
    QTest::keyClick(&w.list, Qt::Key_Delete);
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, centreOfRow(w.list, 1));
    // While busy, neither the Delete key nor a double-click removes the row.
    QCOMPARE(w.rows.count(), 5);
    w.press(1);
    w.dragTo(3);
    // Moving still works while busy: row 1 is swapped onto row 3.
    QCOMPARE(w.rows.rowText(3), u"/clips/1.avi"_s);
    w.release(3);
}

void TestListInteraction::clearListButton()
{
    MainWindow form(m_dialogs, m_settings, m_encoder, services());
    form.show();
    form.fileList().addRow(u"/a.avi"_s);
    setWindowBusy(form, true);
    form.controls().clearListButton->click();
    // A click while busy leaves the row in place; once idle, the same click empties the list.
    QCOMPARE(form.fileList().count(), 1);
    setWindowBusy(form, false);
    form.controls().clearListButton->click();
    QCOMPARE(form.fileList().count(), 0);
}

void TestListInteraction::samplesButtonAsksItsQuestion()
{
    // A fresh ScriptedDialogs, so messageTexts holds only the boxes from this click.
    ScriptedDialogs dialogs;
    MainWindow form(dialogs, m_settings, m_encoder, services());
    QStringList opened;
    form.setFolderOpener([&](const QString &folder) { opened.append(folder); });
    // Answering Yes to the box makes the form open the folder through the opener set above.
    dialogs.answerMessage(MessageAnswer::Yes);
    form.controls().loadSamplesButton->click();
    QCOMPARE(dialogs.messageTexts().size(), 1);
    QVERIFY(dialogs.messageTexts().first().startsWith(u"Would you like this software to open the folder"_s));
    QCOMPARE(opened.size(), 1);
    // The opened path ends with the Samples folder and a separator, for example ".../Samples/"
    // where the separator is a slash.
    QVERIFY(opened.first().endsWith(QDir::separator() + u"Samples"_s + QDir::separator()));
}

void TestListInteraction::hoverRule_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("hand");
    // Controls are named by object name; the push buttons must show the hand.
    for (const char *button :
         {"PushButton1", "PushButton2", "PushButton3", "PushButton5", "PushButton6", "PushButton7"})
        QTest::newRow(button) << QString::fromLatin1(button) << true;
    // The window, the frames, the options, the text box and the list must not show the hand.
    for (const char *other : {"Form1", "Frame1", "Frame2", "Option1", "Option2", "Text1", "ListView1"})
        QTest::newRow(other) << QString::fromLatin1(other) << false;
}

void TestListInteraction::hoverRule()
{
    QFETCH(QString, control);
    QFETCH(bool, hand);
    MainWindow form(m_dialogs, m_settings, m_encoder, services());
    // The hand pointer is loaded from the asset before the window is shown.
    loadHandPointer(form, kAssets + u"/HAND-M.CUR"_s);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const MainWindowControls &c = form.controls();

    // "Form1" stands for the window itself; every other name is looked up as a child's object
    // name.
    QWidget *target = control == u"Form1"_s ? &form : form.findChild<QWidget *>(control);
    QVERIFY(target);
    if (target == c.fileListView)
        target = c.fileListView->viewport();
    // A spot of the control that no child covers.
    QPoint spot = target->rect().center();
    if (target == &form)
        spot = QPoint(2, form.height() / 2);
    else if (target == c.saveOptionGroup)
        spot = QPoint(c.saveOptionGroup->width() - 12, c.saveOptionGroup->height() - 8);
    else if (target == c.outputFolderGroup)
        spot = QPoint(8, c.outputFolderGroup->height() / 2);

    // Come from the other kind of control first.
    QTest::mouseMove(hand ? static_cast<QWidget *>(c.outputFolderEdit) : c.addFilesButton);
    // Starting over the opposite kind of control puts the window pointer in the opposite state, so
    // the next move must change it.
    QCOMPARE(windowPointer(form), hand ? WindowPointer::Default : WindowPointer::Custom);
    QTest::mouseMove(target, spot);
    QCOMPARE(windowPointer(form), hand ? WindowPointer::Custom : WindowPointer::Default);
    if (hand)
        QCOMPARE(shownCursor(target).shape(), Qt::BitmapCursor);
}

void TestListInteraction::progressBarKeepsThePointer()
{
    MainWindow form(m_dialogs, m_settings, m_encoder, services());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseMove(form.controls().startButton);
    QCOMPARE(windowPointer(form), WindowPointer::Custom);
    QTest::mouseMove(form.controls().progressBar);
    // The progress bar leaves the custom pointer that the start button set.
    QCOMPARE(windowPointer(form), WindowPointer::Custom);
}

void TestListInteraction::busyPointerShowsWhereNoControlHasItsOwn()
{
    QTemporaryDir program;
    // A program folder holding drag.ico, so a pressed row can show the drag pointer.
    QVERIFY(testfiles::writeFile(program.filePath(u"drag.ico"_s), testfiles::contents(kAssets + u"/drag.ico"_s)));
    MainWindowServices withDragIcon = services();
    // Only the program folder differs from the fixture's services.
    withDragIcon.programFolder = program.path();
    MainWindow form(m_dialogs, m_settings, m_encoder, withDragIcon);
    // One row gives the press below something to pick up.
    form.fileList().addRow(u"/a.avi"_s);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const MainWindowControls &c = form.controls();
    setWindowBusy(form, true);
    // The window's own pointer: over the window and the controls that show no pointer of theirs.
    const QList<QWidget *> showingTheWindows{&form,
                                             c.addFilesButton,
                                             c.startButton,
                                             c.addAllInFolderButton,
                                             c.clearListButton,
                                             c.loadSamplesButton,
                                             c.browseButton,
                                             c.saveOptionGroup,
                                             c.outputFolderGroup,
                                             c.saveIntoFolderOption,
                                             c.saveBesideSourceOption,
                                             c.progressBar};
    for (QWidget *control : showingTheWindows) {
        QTest::mouseMove(control);
        QCOMPARE(windowPointer(form), WindowPointer::Busy);
        // The message names the control whose shown pointer is not the wait cursor.
        QVERIFY2(shownCursor(control).shape() == Qt::WaitCursor, qPrintable(control->objectName()));
    }
    // The text box and the list keep their own: the I-beam, the list's arrow.
    QTest::mouseMove(c.outputFolderEdit);
    QCOMPARE(windowPointer(form), WindowPointer::Busy);
    QCOMPARE(shownCursor(c.outputFolderEdit).shape(), Qt::IBeamCursor);
    for (QWidget *part :
         {static_cast<QWidget *>(c.fileListView->viewport()), static_cast<QWidget *>(c.fileListView->header())}) {
        QTest::mouseMove(part);
        QCOMPARE(windowPointer(form), WindowPointer::Busy);
        QCOMPARE(shownCursor(part).shape(), Qt::ArrowCursor);
    }
    // A row moved while busy shows the drag pointer, and the arrow again once let go.
    const QPoint row = centreOfRow(*c.fileListView, 1);
    QTest::mousePress(c.fileListView->viewport(), Qt::LeftButton, {}, row);
    QCOMPARE(shownCursor(c.fileListView->viewport()).shape(), Qt::BitmapCursor);
    QTest::mouseRelease(c.fileListView->viewport(), Qt::LeftButton, {}, row);
    QCOMPARE(shownCursor(c.fileListView->viewport()).shape(), Qt::ArrowCursor);

    // Once no longer busy, each control shows its usual pointer again.
    setWindowBusy(form, false);
    QCOMPARE(shownCursor(c.addFilesButton).shape(), Qt::ArrowCursor);
    QCOMPARE(shownCursor(c.outputFolderEdit).shape(), Qt::IBeamCursor);
    QCOMPARE(shownCursor(c.fileListView->viewport()).shape(), Qt::ArrowCursor);
}

void TestListInteraction::handClicksAtItsHotSpot()
{
    // The cursor file is parsed on its own so its hot spot can be compared with the one the window
    // pointer uses.
    const auto file = loadCursorFile(kAssets + u"/HAND-M.CUR"_s);
    QVERIFY(file);
    QWidget window;
    loadHandPointer(window, kAssets + u"/HAND-M.CUR"_s);
    setWindowPointer(window, WindowPointer::Custom);
    QCOMPARE(window.cursor().hotSpot(), file->hotSpot);
    // The file's hot spot is not the image centre, so a pointer made with a centred hot spot would
    // fail the comparison above.
    QVERIFY(file->hotSpot != QPoint(file->image.width() / 2, file->image.height() / 2));

    QTemporaryDir dir;
    // A cursor file holding plain text makes loadHandPointer throw Failure.
    testfiles::writeFile(dir.filePath(u"HAND-M.CUR"_s), "not a cursor");
    QVERIFY_THROWS_EXCEPTION(Failure, loadHandPointer(window, dir.filePath(u"HAND-M.CUR"_s)));
}

QTEST_MAIN(TestListInteraction)
#include "tst_listinteraction.moc"
