/*
 * Checks the files placed beside the built program and the style sheet the window loads from them.
 * Each companion name is resolved through besideProgram from the program folder, then compared by
 * path with the build's share/brevanta copy and byte for byte with the source asset. The sample
 * test runs ffprobe on every clip in Samples and needs three clips that differ in frame size and
 * in sound. The two skin tests build the main window design on a bare QWidget with an empty
 * FileListModel and apply the skin text. They then read pixel colours from a grab, and the fonts
 * and size hints the style sheet gives the named controls.
 */
#include "app/mainwindowdesign.h"
#include "logic/filelistmodel.h"
#include "support/testfiles.h"
#include "util/besideprogram.h"
#include "widgets/listcontrol.h"
#include "widgets/progressbar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// The folders are fixed at build time through compile definitions; kAssets holds the source copies
// that the companions must match and that the skin is read from.
const QString kAssets = QStringLiteral(BREVANTA_ASSETS_DIR);
const QString kProgramDir = QStringLiteral(BREVANTA_PROGRAM_DIR);
const QString kCompanionDir = QStringLiteral(BREVANTA_COMPANION_DIR); // share/brevanta of the build

// What ffprobe reports for one clip. A field the probe does not report keeps its default: an
// invalid QSize and zero numbers, which the sample checks reject.
struct SampleFacts
{
    QSize frameSize;
    int channels = 0;
    int sampleRate = 0;
    double seconds = 0;
};

// Asks ffprobe for each stream's width, height, channels and sample rate and for the container
// duration, printed as key=value lines without section wrappers.
SampleFacts probeSample(const QString &path)
{
    QByteArray output;
    SampleFacts facts;
    // When the run reports failure the facts go back empty, so the caller fails on this clip's
    // name.
    if (!testfiles::run(u"ffprobe"_s,
                        {u"-v"_s, u"error"_s, u"-show_entries"_s,
                         u"stream=codec_type,width,height,channels,sample_rate:format=duration"_s, u"-of"_s,
                         u"default=nw=1"_s, path},
                        &output))
        return facts;
    // A video stream gives the width and height lines and an audio stream the channels and
    // sample_rate lines, so one pass fills all the fields. Lines such as codec_type=video match no
    // key and change nothing; for example "channels=2" sets channels to 2.
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> pair = line.trimmed().split('=');
        // Blank lines and any line that does not split into exactly one key and one value are
        // skipped.
        if (pair.size() != 2)
            continue;
        if (pair[0] == "width")
            facts.frameSize.setWidth(pair[1].toInt());
        else if (pair[0] == "height")
            facts.frameSize.setHeight(pair[1].toInt());
        else if (pair[0] == "channels")
            facts.channels = pair[1].toInt();
        else if (pair[0] == "sample_rate")
            facts.sampleRate = pair[1].toInt();
        else if (pair[0] == "duration")
            facts.seconds = pair[1].toDouble();
    }
    return facts;
}

// The skin is read from the source assets; programFindsItsCompanions is what ties this copy to the
// one the program finds.
QString skin()
{
    return QString::fromUtf8(testfiles::contents(kAssets + u"/x/o.cjs"_s));
}

} // namespace

class TestCompanionFiles final : public QObject
{
    Q_OBJECT

private slots:
    void programFindsItsCompanions_data();
    void programFindsItsCompanions();
    void samplesAreShortAndVaried();
    void skinAppliesCleanly();
    void skinKeepsDesignedFontsAndCaptionsFit();
};

// One companion lies in a subfolder, so the relative path x/o.cjs must resolve as well as plain
// names.
void TestCompanionFiles::programFindsItsCompanions_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("hand pointer") << u"HAND-M.CUR"_s;
    QTest::newRow("drag icon") << u"drag.ico"_s;
    QTest::newRow("skin") << u"x/o.cjs"_s;
}

// The build tree has the installed layout: the companions stand in share/brevanta/, and the
// program finds them there from its own folder.
void TestCompanionFiles::programFindsItsCompanions()
{
    QFETCH(QString, name);
    const QString found = besideProgram(kProgramDir, name);
    // canonicalFilePath gives an empty string for a path that does not exist, so this comparison
    // alone would pass when both are absent; the content checks that follow need a real file.
    QCOMPARE(QFileInfo(found).canonicalFilePath(), QFileInfo(kCompanionDir + u'/' + name).canonicalFilePath());
    const QByteArray placed = testfiles::contents(found);
    QVERIFY2(!placed.isEmpty(), qPrintable(name));
    // The placed copy must equal the asset in the source tree byte for byte.
    QCOMPARE(placed, testfiles::contents(kAssets + u'/' + name));
}

void TestCompanionFiles::samplesAreShortAndVaried()
{
    const QDir samples(besideProgram(kProgramDir, u"Samples"_s));
    QCOMPARE(samples.canonicalPath(), QDir(kCompanionDir + u"/Samples"_s).canonicalPath());
    const QStringList names = samples.entryList(QDir::Files);
    // Exactly three plain files, and the loop then requires each of them to end in .avi.
    QCOMPARE(names.size(), 3);
    // With three clips, a set size of three means no two clips share a frame size and no two share
    // the same channel count and sample rate.
    QSet<QSize> sizes;
    QSet<QString> sounds;
    for (const QString &name : names) {
        QVERIFY2(name.endsWith(u".avi"_s), qPrintable(name));
        const SampleFacts facts = probeSample(samples.filePath(name));
        QVERIFY2(facts.frameSize.isValid() && facts.channels > 0, qPrintable(name));
        // The duration must lie between 2 and 6 seconds inclusive; the message gives the clip and
        // its measured seconds.
        QVERIFY2(facts.seconds >= 2.0 && facts.seconds <= 6.0, qPrintable(u"%1: %2 s"_s.arg(name).arg(facts.seconds)));
        sizes.insert(facts.frameSize);
        // The key joins channels and rate, for example "2 channels at 44100 Hz", so two stereo
        // clips at different rates still count as different sounds.
        sounds.insert(u"%1 channels at %2 Hz"_s.arg(facts.channels).arg(facts.sampleRate));
    }
    QCOMPARE(sizes.size(), 3);
    QCOMPARE(sounds.size(), 3);
}

void TestCompanionFiles::skinAppliesCleanly()
{
    // Any complaint of the style sheet parser fails the test.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    // The design goes on a bare QWidget, so only the skin's selectors style it, and grab paints
    // the widget without showing it.
    QWidget window;
    FileListModel rows;
    const MainWindowControls c = buildMainWindowDesign(window, rows);
    window.setStyleSheet(skin());
    const QImage shot = window.grab().toImage();

    // The window background, a push button's face and the "Start Converting" face take the
    // skin's colours: the selectors reach the controls by their names.
    QCOMPARE(shot.pixelColor(2, window.height() / 2), QColor(u"#eef2f7"_s));
    // Samples 4 px in from the button's left edge at half its height, mapped into the window's
    // coordinates so it indexes the grab.
    const auto faceOf = [&](QWidget *button) {
        const QPoint at = button->mapTo(&window, QPoint(4, button->height() / 2));
        return shot.pixelColor(at);
    };
    const QColor blue = faceOf(c.addFilesButton), orange = faceOf(c.startButton);
    // Colours are judged by channel margins, not exact values. Blue must exceed red by more than
    // 60, and orange's red must exceed its blue by more than 120; a face of #3a7bd5 passes the
    // first check, since 213 > 58 + 60.
    QVERIFY2(blue.blue() > blue.red() + 60, qPrintable(blue.name()));
    QVERIFY2(orange.red() > orange.blue() + 120, qPrintable(orange.name()));
    // A point 6 px inside the bottom-right corner of the save option group, where only the group's
    // own background shows.
    const QPoint inFrame =
        c.saveOptionGroup->mapTo(&window, QPoint(c.saveOptionGroup->width() - 6, c.saveOptionGroup->height() - 6));
    QCOMPARE(shot.pixelColor(inFrame), QColor(u"#f8fafd"_s));

    // Both option buttons show their round indicator, also the one not chosen.
    QVERIFY(c.saveIntoFolderOption->isChecked() && !c.saveBesideSourceOption->isChecked());
    for (QRadioButton *option : {c.saveIntoFolderOption, c.saveBesideSourceOption}) {
        bool drawn = false;
        // Scans the leftmost 14 px of each option over its full height and stops at the first
        // pixel with a lightness under 200, which counts as the drawn indicator.
        for (int y = 0; y < option->height() && !drawn; ++y)
            for (int x = 0; x < 14 && !drawn; ++x)
                drawn = shot.pixelColor(option->mapTo(&window, QPoint(x, y))).lightness() < 200;
        QVERIFY2(drawn, qPrintable(option->text()));
    }
}

void TestCompanionFiles::skinKeepsDesignedFontsAndCaptionsFit()
{
    // Windows gives item views the system's icon font of its own; the list keeps the window's.
    const QFont itemViewFont = QApplication::font("QAbstractItemView");
    // A 7 pt Courier New item-view font differs from the expected Arial in family and size, so a
    // list or header that inherits it fails the checks below.
    QApplication::setFont(QFont(u"Courier New"_s, 7), "QAbstractItemView");
    // The guard puts back the class font even when a failing QCOMPARE returns early, so later
    // tests see the original font.
    const auto restore = qScopeGuard([&] { QApplication::setFont(itemViewFont, "QAbstractItemView"); });
    QWidget window;
    FileListModel rows;
    const MainWindowControls c = buildMainWindowDesign(window, rows);
    window.setStyleSheet(skin());
    // Polishing applies the style sheet now; each control is polished again before its font is
    // read.
    window.ensurePolished();
    const QList<QPushButton *> buttons{c.addFilesButton,  c.startButton,       c.addAllInFolderButton,
                                       c.clearListButton, c.loadSamplesButton, c.browseButton};
    for (QPushButton *button : buttons) {
        button->ensurePolished();
        QVERIFY(button->font().bold());
        QCOMPARE(button->font().pointSizeF(), 11.25);
        QCOMPARE(button->font().family(), u"Arial"_s);
        // The caption with the skin's padding and border fits the designed button.
        const QSize hint = button->sizeHint();
        // Both the width and the height of the hint must fit the designed geometry; the message
        // gives the caption, the hint and the size.
        QVERIFY2(hint.width() <= button->width() && hint.height() <= button->height(),
                 qPrintable(u"%1: %2x%3 in %4x%5"_s.arg(button->text())
                                .arg(hint.width())
                                .arg(hint.height())
                                .arg(button->width())
                                .arg(button->height())));
    }
    // The casts give the initializer list a single element type, QWidget*.
    for (QWidget *control :
         {static_cast<QWidget *>(c.saveIntoFolderOption), static_cast<QWidget *>(c.saveBesideSourceOption),
          static_cast<QWidget *>(c.outputFolderEdit), static_cast<QWidget *>(c.saveOptionGroup),
          static_cast<QWidget *>(c.fileListView), static_cast<QWidget *>(c.fileListView->header())}) {
        control->ensurePolished();
        QVERIFY2(control->font().bold(), control->metaObject()->className());
        // Every other control gets bold 9 pt Arial.
        QCOMPARE(control->font().pointSizeF(), 9.0);
        QCOMPARE(control->font().family(), u"Arial"_s);
    }
    // For the radio buttons only the width is checked, so each caption fits beside its indicator.
    for (QRadioButton *option : {c.saveIntoFolderOption, c.saveBesideSourceOption})
        QVERIFY2(option->sizeHint().width() <= option->width(), qPrintable(option->text()));
    c.outputFolderEdit->ensurePolished();
    // The text box must be tall enough for its own hint under the skin.
    QVERIFY(c.outputFolderEdit->sizeHint().height() <= c.outputFolderEdit->height());
}

QTEST_MAIN(TestCompanionFiles)
#include "tst_companionfiles.moc"
