/*
 * Checks applySkin and the style-sheet skin engine on the designed window that
 * buildMainWindowDesign builds. A recording engine stands in for the real one to show the order of
 * the work: applySkin first sets the window's background areas to the button face colour, then
 * loads x/o.cjs from the program folder, then applies it to the window. Colours are checked by
 * probing a grabbed image at points where only background shows. Other tests load the project's
 * own sheet to check that it is applied unchanged, that the engine refuses to apply before a load
 * or to load a missing file, and that focus visibly changes a control.
 */
#include "app/mainwindowdesign.h"
#include "app/skin.h"
#include "logic/filelistmodel.h"
#include "logic/progressdisplay.h"
#include "support/testfiles.h"
#include "util/failure.h"
#include "widgets/listcontrol.h"
#include "widgets/progressbar.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

const QString kAssets = QStringLiteral(BREVANTA_ASSETS_DIR);

// The design's window, its controls and a program folder of its own.
struct DesignedWindow
{
    // Members are constructed in declaration order, so window and rows exist before
    // buildMainWindowDesign uses them to make controls.
    DesignedWindow() : controls(buildMainWindowDesign(window, rows)) {}

    // This temporary folder serves as the program folder in which applySkin looks for x/o.cjs.
    QTemporaryDir program;
    QWidget window;
    FileListModel rows;
    MainWindowControls controls;

    // Writes sheet as the skin file under the program folder, creating the x folder first.
    void placeSkin(const QByteArray &sheet)
    {
        QDir(program.path()).mkpath(u"x"_s);
        testfiles::writeFile(program.filePath(u"x/o.cjs"_s), sheet);
    }
};

// Points of the window where only background shows: the window, inside each frame, and the
// empty ends of both option buttons.
QList<QPair<QString, QPoint>> backgroundPoints(QWidget &window, const MainWindowControls &c)
{
    // Maps a point inside a control to window coordinates, because the grab covers the whole
    // window.
    const auto at = [&](QWidget *control, QPoint inside) { return control->mapTo(&window, inside); };
    // For example, Frame1's probe lies 12 pixels in from its right edge and 8 pixels up from its
    // bottom edge.
    return {
        {u"window"_s, QPoint(2, window.height() / 2)},
        {u"Frame1"_s, at(c.saveOptionGroup, QPoint(c.saveOptionGroup->width() - 12, c.saveOptionGroup->height() - 8))},
        {u"Frame2"_s, at(c.outputFolderGroup, QPoint(8, c.outputFolderGroup->height() / 2))},
        {u"Option1"_s, at(c.saveIntoFolderOption, QPoint(c.saveIntoFolderOption->width() - 2, 1))},
        {u"Option2"_s, at(c.saveBesideSourceOption,
                          QPoint(c.saveBesideSourceOption->width() - 2, c.saveBesideSourceOption->height() - 2))},
    };
}

// Returns "name colour" for each probe whose colour differs from expected, so an empty list means
// that all five points match.
QStringList offColour(QWidget &window, const MainWindowControls &c, const QColor &expected)
{
    const QImage shot = window.grab().toImage();
    QStringList wrong;
    for (const auto &[name, point] : backgroundPoints(window, c)) {
        const QColor seen = shot.pixelColor(point);
        if (seen != expected)
            wrong.append(u"%1 %2"_s.arg(name, seen.name()));
    }
    return wrong;
}

// Records the calls it gets and what the window looked like when the skin was loaded.
class RecordingEngine final : public SkinEngine
{
public:
    explicit RecordingEngine(QWidget &window, const MainWindowControls &controls)
        : m_window(window), m_controls(controls)
    {}

    QStringList calls;
    QStringList offColourAtLoad;
    bool failLoad = false;

    void loadSkin(const QString &path) override
    {
        calls.append(u"load %1"_s.arg(path));
        // Snapshots the colours at the moment of loading, before any failure is thrown, so a test
        // can tell whether the colour change happened first.
        offColourAtLoad = offColour(m_window, m_controls, buttonFace());
        if (failLoad)
            throw Failure(Failure::PathFileAccess);
    }
    void applyTo(QWidget &window) override { calls.append(u"apply %1"_s.arg(window.objectName())); }

    // The active palette's button colour, which the background areas take on once a skin file is
    // found.
    static QColor buttonFace() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }

private:
    QWidget &m_window;
    const MainWindowControls &m_controls;
};

} // namespace

class TestSkin final : public QObject
{
    Q_OBJECT

private slots:
    void withoutSkinTheWindowIsWhite();
    void colourChangesComeBeforeTheEngine();
    void engineFailureKeepsTheColours();
    void ourEngineAppliesTheSheet();
    void ourEngineRefusesAnUnreadableSkin();
    void focusIsPlainOnOptionsAndTheEmptyList();
};

void TestSkin::withoutSkinTheWindowIsWhite()
{
    DesignedWindow d;
    // A folder stands at the skin's path, so the engine is never called and every probe still
    // shows white.
    QDir(d.program.path()).mkpath(u"x/o.cjs"_s); // a folder of that name is no skin
    RecordingEngine engine(d.window, d.controls);
    applySkin(d.window, d.program.path(), engine);
    QVERIFY(engine.calls.isEmpty());
    QCOMPARE(offColour(d.window, d.controls, Qt::white), QStringList());
}

void TestSkin::colourChangesComeBeforeTheEngine()
{
    DesignedWindow d;
    d.placeSkin("QWidget#Form1 { background-color: #123456; }");
    RecordingEngine engine(d.window, d.controls);
    applySkin(d.window, d.program.path(), engine);
    const QString path = QDir::toNativeSeparators(d.program.filePath(u"x/o.cjs"_s));
    // The engine receives the path with native separators, and apply targets the window named
    // Form1.
    QCOMPARE(engine.calls, (QStringList{u"load %1"_s.arg(path), u"apply Form1"_s}));
    QCOMPARE(engine.offColourAtLoad, QStringList());
    // The button face must differ from white, or an empty offColourAtLoad could not show that the
    // colours changed before loading.
    QVERIFY(RecordingEngine::buttonFace() != QColor(Qt::white));
}

void TestSkin::engineFailureKeepsTheColours()
{
    DesignedWindow d;
    d.placeSkin("");
    RecordingEngine engine(d.window, d.controls);
    engine.failLoad = true;
    // The engine's failure propagates out of applySkin, and apply is never called, yet the colours
    // set before loading remain.
    QVERIFY_THROWS_EXCEPTION(Failure, applySkin(d.window, d.program.path(), engine));
    QCOMPARE(engine.calls.size(), 1);
    QCOMPARE(offColour(d.window, d.controls, RecordingEngine::buttonFace()), QStringList());
}

void TestSkin::ourEngineAppliesTheSheet()
{
    DesignedWindow d;
    const QByteArray sheet = testfiles::contents(kAssets + u"/x/o.cjs"_s);
    d.placeSkin(sheet);
    StyleSheetSkinEngine engine;
    applySkin(d.window, d.program.path(), engine);
    // The sheet is applied as the file's text, unchanged.
    QCOMPARE(d.window.styleSheet(), QString::fromUtf8(sheet));
    QCOMPARE(d.window.grab().toImage().pixelColor(2, d.window.height() / 2), QColor(u"#eef2f7"_s));
    // The skinned bar's text runs across the whole bar: its idle words fit and stay whole.
    d.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.window));
    QCOMPARE(d.controls.progressBar->shownText(), kIdleProgressText);
}

void TestSkin::ourEngineRefusesAnUnreadableSkin()
{
    StyleSheetSkinEngine engine;
    QWidget window;
    // applyTo throws when nothing has been loaded, and a failed load leaves the window's style
    // sheet empty.
    QVERIFY_THROWS_EXCEPTION(Failure, engine.applyTo(window)); // nothing loaded
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(Failure, engine.loadSkin(dir.filePath(u"missing.cjs"_s)));
    QVERIFY(window.styleSheet().isEmpty());
}

// The keyboard's place is seen at a glance: a control that takes the focus changes at least all
// round its edge, an option button and the list even while it holds no row.
void TestSkin::focusIsPlainOnOptionsAndTheEmptyList()
{
    DesignedWindow d;
    d.placeSkin(testfiles::contents(kAssets + u"/x/o.cjs"_s));
    StyleSheetSkinEngine engine;
    applySkin(d.window, d.program.path(), engine);
    d.window.show();
    QApplication::setActiveWindow(&d.window);
    QVERIFY(QTest::qWaitForWindowActive(&d.window));
    // Focus is moved away first, so each control is grabbed once unfocused and then once focused.
    QWidget *elsewhere = d.controls.outputFolderEdit;
    for (QWidget *control : QList<QWidget *>{d.controls.saveIntoFolderOption, d.controls.saveBesideSourceOption,
                                             d.controls.fileListView}) {
        elsewhere->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(elsewhere->hasFocus());
        const QImage before = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        const QImage after = control->grab().toImage();
        QCOMPARE(after.size(), before.size());
        qsizetype changed = 0;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                const QColor a = before.pixelColor(x, y);
                const QColor b = after.pixelColor(x, y);
                // A pixel counts as changed when its red, green and blue differences add up to 24
                // or more.
                changed +=
                    std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) >= 24;
            }
        }
        // At least 1.8 changed pixels are needed for each unit of width plus height: an option at
        // its designed 241 by 17 pixels needs 465 changed pixels, about nine tenths of its
        // 512-pixel outline.
        QVERIFY2(changed * 10 >= 18 * qsizetype(after.width() + after.height()),
                 qPrintable(u"%1: %2 of %3 pixels change"_s.arg(control->objectName())
                                .arg(changed)
                                .arg(after.width() * after.height())));
    }
}

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
