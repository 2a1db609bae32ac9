/*
 * Tests how ProgressBar shortens a long text: shortenablePart picks the span that may be cut (the
 * file name, not the "Processing: " lead or the waiting counter), and the bar elides that span in
 * the middle so the text fits its width while its start and end stay readable; what it paints is
 * exactly shownText.
 */
#include "logic/progressdisplay.h"
#include "widgets/progressbar.h"

#include <QImage>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// About 140 characters of name, too wide for a 400-pixel bar, with quotes, a dollar sign and a
// non-ASCII letter inside.
const QString kLongName =
    u"/videos/"_s + QString(60, u'a') + u" holiday \"$HOME\" ü "_s + QString(60, u'z') + u".avi"_s;

// The pixels of the bar as it paints itself.
QImage painted(ProgressBar &bar)
{
    // grab renders the widget into a pixmap, so no window needs to be shown.
    return bar.grab().toImage();
}

} // namespace

class TestProgressBar final : public QObject
{
    Q_OBJECT

private slots:
    void shortenablePart_data();
    void shortenablePart();
    void longNameShortenedInTheMiddle_data();
    void longNameShortenedInTheMiddle();
    void paintsTheShortenedText();
    void shortTextShownWhole();
};

void TestProgressBar::shortenablePart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    QTest::newRow("file") << u"Processing: a.avi"_s << u"a.avi"_s;
    QTest::newRow("waiting") << waitingText(u"Processing: a, b.avi"_s, 12) << u"a, b.avi"_s;
    // A file name that already holds counter-like text; only the counter appended last is left out
    // of the span.
    QTest::newRow("name like the counter")
        << waitingText(u"Processing: x, Please wait.. 3.avi"_s, 0) << u"x, Please wait.. 3.avi"_s;
    QTest::newRow("waiting, no text") << waitingText(QString(), 7) << QString();
    QTest::newRow("waiting, other text") << waitingText(u"Copying"_s, 7) << u"Copying"_s;
    QTest::newRow("idle") << kIdleProgressText << kIdleProgressText;
}

void TestProgressBar::shortenablePart()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    const ShortenablePart found = brevanta::window::shortenablePart(text);
    // The span comes back as a start and length within the text.
    QCOMPARE(text.mid(found.start, found.length), part);
}

void TestProgressBar::longNameShortenedInTheMiddle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ending"); // what must stay at the end
    QTest::newRow("file") << kProcessingProgressText + kLongName << u"zz.avi"_s;
    // The waiting counter stays whole at the end, and the cut falls inside the name before it.
    QTest::newRow("waiting") << waitingText(kProcessingProgressText + kLongName, 1234) << u", Please wait.. 1234"_s;
}

void TestProgressBar::longNameShortenedInTheMiddle()
{
    QFETCH(QString, text);
    QFETCH(QString, ending);
    ProgressBar bar;
    bar.resize(400, 27);
    bar.setText(text);
    QCOMPARE(bar.text(), text); // the run reads the whole text back
    const QString shown = bar.shownText();
    QVERIFY2(shown.startsWith(kProcessingProgressText + u"/videos/aaa"_s), qPrintable(shown));
    QVERIFY2(shown.endsWith(ending), qPrintable(shown));
    QVERIFY2(shown.contains(u'…'), qPrintable(shown));
    QVERIFY(bar.fontMetrics().horizontalAdvance(shown) < bar.width());
}

// What is painted is the shortened text, not the whole one cut off at both ends.
void TestProgressBar::paintsTheShortenedText()
{
    ProgressBar bar;
    bar.resize(400, 27);
    bar.setProgress(40);
    bar.setText(waitingText(kProcessingProgressText + kLongName, 5));
    ProgressBar same;
    same.resize(bar.size());
    same.setProgress(40);
    // The second bar gets the shortened text, which fits and is shown unchanged; equal pixels then
    // show that the first bar painted its shortened text.
    same.setText(bar.shownText());
    QCOMPARE(same.shownText(), same.text());
    QCOMPARE(painted(bar), painted(same));
}

void TestProgressBar::shortTextShownWhole()
{
    ProgressBar bar;
    bar.resize(400, 27);
    bar.setText(waitingText(u"Processing: clip.avi"_s, 3));
    // The text fits, so it is shown whole with the waiting suffix ", Please wait.. 3" after it.
    QCOMPARE(bar.shownText(), u"Processing: clip.avi, Please wait.. 3"_s);
}

QTEST_MAIN(TestProgressBar)
#include "tst_progressbar.moc"
