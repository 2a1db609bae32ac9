// Adding through the window: "Add All AVI File(s) In Folder" and drops delivered to the real list
// widget the way the platform delivers them.

#include "app/mainwindow.h"
#include "conversion/encodersource.h"
#include "logic/filelist.h"
#include "platform/settings.h"
#include "support/fetched.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/windowworld.h"
#include "widgets/listcontrol.h"
#include "widgets/pointer.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

// Each test runs on a fresh WindowWorld and a shown MainWindow made in init; the window uses the
// world's settings and services.
class TestMainWindowAdding final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addAllThroughTheButton();
    void clickDuringAScanIsNotLost();
    void drops_data();
    void drops();
    void dropTakesTheEffectTheSourceOffered();
    void dropOfANameNotUtf8();
    void closingEndsTheWorkUnderWay_data();
    void closingEndsTheWorkUnderWay();

private:
    // Every test file lies under files/ in the world's folder.
    QString path(const QString &relative) const { return m_world->dir.path() + u"/files/"_s + relative; }
    QStringList rows() const;
    // Drag enter and drag move as the platform sends them to the list's viewport; whether each
    // was accepted.
    QPair<bool, bool> dragOver(const QMimeData &data, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction);
    // A whole drag: enter, move and the drop; whether the drop was accepted and with which effect.
    QPair<bool, Qt::DropAction> dragAndDrop(const QMimeData &data,
                                            Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction);

    std::unique_ptr<WindowWorld> m_world;
    ScriptedDialogs m_dialogs;
    ResourceEncoderSource m_encoder;
    std::unique_ptr<MainWindow> m_form;
};

void TestMainWindowAdding::init()
{
    m_world = std::make_unique<WindowWorld>();
    // Replacing the dialogs clears the answers and shown boxes left by the previous test.
    m_dialogs = ScriptedDialogs();
    // files/ clip.avi notes.txt
    // files/A/ a.avi   files/A/sub/ b.txt   files/B/ c.avi ~skip.avi
    QVERIFY(QDir().mkpath(path(u"A/sub"_s)));
    QVERIFY(QDir().mkpath(path(u"B"_s)));
    for (const QString &file :
         {u"clip.avi"_s, u"notes.txt"_s, u"A/a.avi"_s, u"A/sub/b.txt"_s, u"B/c.avi"_s, u"B/~skip.avi"_s})
        QVERIFY(testfiles::writeFile(path(file), "x"));
    // The window is built after the tree exists and takes the world's settings and services.
    m_form = std::make_unique<MainWindow>(m_dialogs, m_world->settings, m_encoder, m_world->services());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestMainWindowAdding::cleanup()
{
    // The window goes before the world it was built from.
    m_form.reset();
    m_world.reset();
}

QStringList TestMainWindowAdding::rows() const
{
    QStringList texts;
    // Rows are read 1-based through the file list helpers, in list order.
    for (int row = 1; row <= fileRowCount(m_form->fileList()); ++row)
        texts.append(fileRowText(m_form->fileList(), row));
    return texts;
}

QPair<bool, bool> TestMainWindowAdding::dragOver(const QMimeData &data, Qt::DropActions offered)
{
    QWidget *viewport = m_form->controls().fileListView->viewport();
    const QPoint centre = viewport->rect().center();
    QDragEnterEvent enter(centre, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    // The move goes 3 px off the centre, and both events go straight to the viewport; acceptance
    // is read once each has been handled.
    QDragMoveEvent move(centre + QPoint(3, 3), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    return {enter.isAccepted(), move.isAccepted()};
}

QPair<bool, Qt::DropAction> TestMainWindowAdding::dragAndDrop(const QMimeData &data, Qt::DropActions offered)
{
    dragOver(data, offered);
    QWidget *viewport = m_form->controls().fileListView->viewport();
    // The drop lands at the same point as the last move.
    QDropEvent event(QPointF(viewport->rect().center() + QPoint(3, 3)), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
    // The rows come once the drag source has its answer.
    QCoreApplication::sendPostedEvents();
    return {event.isAccepted(), event.dropAction()};
}

void TestMainWindowAdding::addAllThroughTheButton()
{
    // Any extension, in folder A.
    m_dialogs.answerInput(u"*"_s);
    m_dialogs.answerPickFolder(path(u"A"_s));
    QList<WindowPointer> pointerAtRow;
    // The connection dies with context at the end of the test, so the lambda never runs after the
    // locals it captures are gone.
    QObject context;
    connect(&m_form->fileList(), &QAbstractItemModel::rowsInserted, &context,
            [&] { pointerAtRow.append(windowPointer(*m_form)); });

    QTest::mouseClick(m_form->controls().addAllInFolderButton, Qt::LeftButton);

    // The walk goes into A/sub and takes b.txt, because "*" takes any extension.
    QCOMPARE(rows(), QStringList({path(u"A/a.avi"_s), path(u"A/sub/b.txt"_s)}));
    // The window pointer was busy as each of the two rows arrived, and it returns to the default
    // afterwards.
    QCOMPARE(pointerAtRow, QList<WindowPointer>(2, WindowPointer::Busy));
    QCOMPARE(windowPointer(*m_form), WindowPointer::Default);
    QCOMPARE(
        m_dialogs.shown.first().prompt,
        u"Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"_s);
    // The answers are stored as the extension and the last folder.
    QCOMPARE(m_world->settings.getSetting(SettingKey::Extension), u"*"_s);
    QCOMPARE(m_world->settings.getSetting(SettingKey::LastFolder), path(u"A"_s));
}

void TestMainWindowAdding::clickDuringAScanIsNotLost()
{
    // A tree wide enough that the walk lets events run many times.
    for (int i = 0; i < 40; ++i) {
        // Forty folders with one clip each.
        QVERIFY(QDir().mkpath(path(u"wide/f%1/g"_s.arg(i))));
        QVERIFY(testfiles::writeFile(path(u"wide/f%1/g/clip.avi"_s.arg(i)), "x"));
    }
    m_dialogs.answerInput(u"avi"_s);
    m_dialogs.answerPickFolder(path(u"wide"_s));
    // The answer for the queued Add click: one more file.
    m_dialogs.answerOpenFiles({path(u"clip.avi"_s)});
    bool scanning = false;
    QList<bool> clickedWhileScanning;
    QObject context;
    connect(m_form->controls().addFilesButton, &QPushButton::clicked, &context,
            [&] { clickedWhileScanning.append(scanning && isWindowBusy(*m_form)); });
    // The user clicks "Add AVI File(s)" just after "Add All": the click waits in the queue.
    QPushButton *add = m_form->controls().addFilesButton;
    // The mouse event needs the point in the button's coordinates and on the screen.
    const QPointF centre = QPointF(add->rect().center());
    const QPointF global = QPointF(add->mapToGlobal(add->rect().center()));
    QCoreApplication::postEvent(
        add, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        add, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));

    scanning = true;
    // The Add All handler is called directly, so the posted click can only run while it lets
    // events through.
    m_form->onAddAllClicked();
    scanning = false;

    // Exactly one click, handled during the scan while the window was busy.
    QCOMPARE(clickedWhileScanning, QList<bool>{true});
    const QStringList added = rows();
    // Forty clips from the walk plus the one file added by the click.
    QCOMPARE(added.size(), 41);
    QVERIFY(added.contains(path(u"clip.avi"_s)));
}

void TestMainWindowAdding::drops_data()
{
    QTest::addColumn<QStringList>("dropped"); // relative to files/; "text:" a text drag, "web:" a link
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("rows");
    // Folders expand in place, taking any extension (A/sub/b.txt). The B walk leaves out
    // ~skip.avi, but the same file dropped by itself is added.
    QTest::newRow("files and folders mixed keep their order")
        << QStringList{u"notes.txt"_s, u"A"_s, u"clip.avi"_s, u"B"_s} << true
        << QStringList{u"notes.txt"_s, u"A/a.avi"_s, u"A/sub/b.txt"_s, u"clip.avi"_s, u"B/c.avi"_s};
    QTest::newRow("two folders at once: each tree once")
        << QStringList{u"B"_s, u"A"_s} << true << QStringList{u"B/c.avi"_s, u"A/a.avi"_s, u"A/sub/b.txt"_s};
    QTest::newRow("a text drag is refused") << QStringList{u"text:/tmp/clip.avi"_s} << false << QStringList();
    QTest::newRow("a web link is refused")
        << QStringList{u"web:https://www.brevanta.example/a.avi"_s} << false << QStringList();
    // A path that no longer exists is listed as given; no box appears at the drop.
    QTest::newRow("a vanished item is listed; the run says why")
        << QStringList{u"gone.avi"_s, u"clip.avi"_s} << true << QStringList{u"gone.avi"_s, u"clip.avi"_s};
    QTest::newRow("dropped ~ file added as it is")
        << QStringList{u"B/~skip.avi"_s} << true << QStringList{u"B/~skip.avi"_s};
}

void TestMainWindowAdding::drops()
{
    QMimeData data;
    QList<QUrl> urls;
    // Items marked text: become the drag's plain text, items marked web: become non-file URLs, and
    // the rest become local file URLs.
    for (const QString &item : FETCHED(QStringList, dropped)) {
        if (item.startsWith(u"text:"_s))
            data.setText(item.mid(5));
        else if (item.startsWith(u"web:"_s))
            urls.append(QUrl(item.mid(4)));
        else
            urls.append(QUrl::fromLocalFile(path(item)));
    }
    // The URL list is set only when there is one, so a text drag carries no URLs.
    if (!urls.isEmpty())
        data.setUrls(urls);
    QStringList expected;
    for (const QString &row : FETCHED(QStringList, rows))
        expected.append(path(row));

    QVERIFY(m_form->controls().fileListView->viewport()->acceptDrops());
    const bool accepted = FETCHED(bool, accepted);
    // The enter and the move are both accepted or both refused, as the row expects.
    QCOMPARE(dragOver(data), qMakePair(accepted, accepted));
    QCOMPARE(dragAndDrop(data).first, accepted);

    QCOMPARE(rows(), expected);
    // No box, no ending of the run, and the pointer back to the default after any drop.
    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(m_world->endings, 0);
    QCOMPARE(windowPointer(*m_form), WindowPointer::Default);
}

void TestMainWindowAdding::dropTakesTheEffectTheSourceOffered()
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path(u"clip.avi"_s))});
    // Offering only a link gives a drop accepted as a link.
    QCOMPARE(dragAndDrop(data, Qt::LinkAction), qMakePair(true, Qt::LinkAction));
    // Dropping the same file in two drops gives two rows.
    QCOMPARE(dragAndDrop(data, Qt::CopyAction), qMakePair(true, Qt::CopyAction));
    // Nothing is merged across drops: the same file gives two rows.
    QCOMPARE(rows(), QStringList(2, path(u"clip.avi"_s)));
}

void TestMainWindowAdding::dropOfANameNotUtf8()
{
    // Its text would name another file, or none: it is not listed, and the box says why.
    QMimeData data;
    // The folder's encoded URL with the name caf%E9.avi appended; the single byte 0xE9 is not
    // valid UTF-8.
    const QByteArray folder = QUrl::fromLocalFile(path(QString())).toEncoded();
    data.setUrls({QUrl::fromEncoded(folder + "caf%E9.avi"), QUrl::fromLocalFile(path(u"clip.avi"_s))});
    QVERIFY(dragAndDrop(data).first);
    // Only the valid name is listed, and one box reports the byte and the readable start of the
    // path.
    QCOMPARE(rows(), QStringList{path(u"clip.avi"_s)});
    QCOMPARE(m_dialogs.messageTexts().size(), 1);
    const QString text = m_dialogs.messageTexts().first();
    QVERIFY2(text.contains(u"not valid UTF-8 (byte 0xE9"_s), qPrintable(text));
    QVERIFY2(text.contains(path(u"caf"_s)), qPrintable(text));
}

void TestMainWindowAdding::closingEndsTheWorkUnderWay_data()
{
    QTest::addColumn<QString>("work");
    // With atFirstRow the close runs inside the first row insertion, else at the first event pump.
    QTest::addColumn<bool>("atFirstRow"); // the close comes while a row is added, else while events run
    QTest::addColumn<int>("rows");
    QTest::newRow("Add All's walk") << u"add all"_s << false << 0;
    QTest::newRow("Add All at its first row") << u"add all"_s << true << 1;
    QTest::newRow("a dropped folder's walk") << u"drop"_s << false << 0;
    QTest::newRow("a dropped folder at its first row") << u"drop"_s << true << 1;
    QTest::newRow("a drop still queued") << u"queued drop"_s << false << 0;
    // Loading the samples lets no events run: the close comes with its first row.
    QTest::newRow("the samples at their first row") << u"samples"_s << true << 1;
}

void TestMainWindowAdding::closingEndsTheWorkUnderWay()
{
    for (int i = 0; i < 5; ++i)
        QVERIFY(testfiles::writeFile(path(u"A/more%1.avi"_s.arg(i)), "x"));
    // A Samples folder beside the program, with one clip, gives the samples button something to
    // load.
    QVERIFY(QDir().mkpath(m_world->programFolder + u"/Samples"_s));
    QVERIFY(testfiles::writeFile(m_world->programFolder + u"/Samples/s.avi"_s, "x"));
    m_world->settings.saveSetting(SettingKey::Snapshot, QString()); // the samples are recorded afresh
    m_dialogs.answerInput(u"*"_s);
    // Answers for the Add All questions and a No for any box.
    m_dialogs.answerPickFolder(path(u"A"_s));
    m_dialogs.answerMessage(MessageAnswer::No);

    // The store and the row count are captured at the moment of the close, so later changes show
    // up against them.
    QByteArray storeAtClose;
    int rowsAtClose = -1;
    const auto close = [&] {
        rowsAtClose = fileRowCount(m_form->fileList());
        storeAtClose = testfiles::contents(m_world->storeFile);
        m_form->close();
    };
    QObject context;
    if (FETCHED(bool, atFirstRow))
        connect(&m_form->fileList(), &QAbstractItemModel::rowsInserted, &context, [&] {
            // Closes only once, although more rows may still be inserted.
            if (rowsAtClose < 0)
                close();
        });
    else
        QMetaObject::invokeMethod(&context, close, Qt::QueuedConnection); // runs at the first event pump

    const QString work = FETCHED(QString, work);
    if (work == u"add all"_s) {
        QTest::mouseClick(m_form->controls().addAllInFolderButton, Qt::LeftButton);
    } else if (work.endsWith(u"drop"_s)) {
        const QList<QUrl> urls{QUrl::fromLocalFile(path(u"A"_s)), QUrl::fromLocalFile(path(u"clip.avi"_s)),
                               QUrl::fromLocalFile(path(u"B"_s))};
        if (work == u"drop"_s) {
            // The drop handler is called directly, as a drop would call it.
            m_form->onItemsDropped(urls);
        } else {
            // The drop's handler waits in the queue behind the close; not even the box for a
            // name it cannot add comes.
            QMimeData data;
            data.setUrls(QList<QUrl>{QUrl::fromEncoded(QUrl::fromLocalFile(path(QString())).toEncoded() + "caf%E9.avi")}
                         + urls);
            dragAndDrop(data);
        }
    } else {
        QTest::mouseClick(m_form->controls().loadSamplesButton, Qt::LeftButton);
    }

    // The close ends the work once, as counted by the world.
    QCOMPARE(m_world->endings, 1);
    QCOMPARE(rowsAtClose, FETCHED(int, rows) == 0 ? 0 : 1);
    // No rows are added after the close: the count stays as it was at the close.
    QCOMPARE(fileRowCount(m_form->fileList()), FETCHED(int, rows));
    // No setting is written after the close, and no question asked.
    QCOMPARE(testfiles::contents(m_world->storeFile), storeAtClose);
    QCOMPARE(m_dialogs.messageTexts(), QStringList());
}

QTEST_MAIN(TestMainWindowAdding)
#include "tst_mainwindowadding.moc"
