// The start-up rules that need no window: the application title and the home page draw.

#include "logic/applicationtitle.h"
#include "logic/homepage.h"
#include "support/fetched.h"
#include "support/startupfakes.h"
#include "util/failure.h"

#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

// Runs with no window system (QTEST_GUILESS_MAIN); Qt Test feeds each slot ending in _data, row by
// row, to the slot of the same name without the suffix.
class TestStartupRules final : public QObject
{
    Q_OBJECT

private slots:
    void applicationTitle_data();
    void applicationTitle();
    void homePageNumber_data();
    void homePageNumber();
    void homePageOpensOnlyOnSeven_data();
    void homePageOpensOnlyOnSeven();
    void homePageThatCannotOpenIsAFailure();
    void timeSeededDrawStaysInRange();
};

void TestStartupRules::applicationTitle_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("title");
    QTest::newRow("no blank: kept whole") << u"Brevanta"_s << u"Brevanta"_s;
    QTest::newRow("last word always goes") << u"Brevanta Converter"_s << u"Brevanta"_s;
    QTest::newRow("short three words") << u"A B C"_s << u"A B"_s;
    QTest::newRow("trailing blank") << u"Brevanta "_s << u"Brevanta"_s;
    // Nineteen x, one blank and twenty y make exactly forty characters, so the row that uses it
    // expects everything past them to be cut and this prefix kept whole.
    const QString forty = QString(19, u'x') + u' ' + QString(20, u'y');
    QTest::newRow("cut to forty") << forty + u" tail more"_s << forty;
    // Twenty a, a blank and twenty b are still 41 characters once the last word "c" is dropped,
    // which is over forty, so the b word goes too and twenty a remain.
    QTest::newRow("41 after one cut") << QString(20, u'a') + u' ' + QString(20, u'b') + u" c"_s << QString(20, u'a');
    // Fifty z with no blank before them: once "end" is dropped there is no blank left to cut at,
    // so the over-long word stays as it is.
    QTest::newRow("long word left alone") << QString(50, u'z') + u" end"_s << QString(50, u'z');
    QTest::newRow("empty") << QString() << QString();
}

void TestStartupRules::applicationTitle()
{
    QCOMPARE(applicationTitleFor(FETCHED(QString, product)), FETCHED(QString, title));
}

void TestStartupRules::homePageNumber_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("number");
    // The rows agree with floor(fraction × 100) + 1 kept within 1 to 100: 0.06 × 100 = 6 gives 7,
    // and 0.0599999 gives 5 and so 6. Inputs of 1.0, below zero or NaN land on the ends.
    QTest::newRow("zero") << 0.0 << 1;
    QTest::newRow("just below seven") << 0.0599999 << 6;
    QTest::newRow("seven starts") << 0.06 << 7;
    QTest::newRow("seven ends") << 0.0699999 << 7;
    QTest::newRow("eight") << 0.07 << 8;
    QTest::newRow("top") << 0.9999999 << 100;
    QTest::newRow("one, out of range") << 1.0 << 100;
    QTest::newRow("negative, out of range") << -0.5 << 1;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1;
}

void TestStartupRules::homePageNumber()
{
    QCOMPARE(brevanta::window::homePageNumber(FETCHED(double, fraction)), FETCHED(int, number));
}

void TestStartupRules::homePageOpensOnlyOnSeven_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("opens");
    // By the table above, 0.05 maps to 6, 0.069 to 7 and 0.995 to 100, so only the two rows in the
    // seventh band expect the page to open.
    QTest::newRow("6") << 0.05 << false;
    QTest::newRow("7 low") << 0.06 << true;
    QTest::newRow("7 high") << 0.069 << true;
    QTest::newRow("8") << 0.07 << false;
    QTest::newRow("1") << 0.0 << false;
    QTest::newRow("100") << 0.995 << false;
}

void TestStartupRules::homePageOpensOnlyOnSeven()
{
    ScriptedRandom random;
    random.fractions = {FETCHED(double, fraction)};
    RecordingOpener opener;
    openHomePageAtRandom(random, opener);
    // Exactly one fraction is drawn, whether the page opens or not.
    QCOMPARE(random.draws, 1);
    // The opener's record must hold kHomePageAddress exactly once, or nothing at all.
    QCOMPARE(opener.opened, FETCHED(bool, opens) ? QStringList{kHomePageAddress} : QStringList());
}

void TestStartupRules::homePageThatCannotOpenIsAFailure()
{
    ScriptedRandom random;
    // 0.06 draws 7, so the opener is reached, and its refusal must come out as a Failure.
    random.fractions = {0.06};
    RecordingOpener opener;
    opener.succeeds = false;
    QVERIFY_THROWS_EXCEPTION(Failure, openHomePageAtRandom(random, opener));
    QVERIFY(kHomePageAddress.contains(u".example/"_s)); // never a real site
}

void TestStartupRules::timeSeededDrawStaysInRange()
{
    TimeSeededRandom random;
    QSet<int> numbers;
    // Each draw is checked on its own to be in [0, 1). A fraction of 1.0 also maps to 100, so the
    // count of numbers below could not tell it from a proper draw.
    for (int i = 0; i < 10000; ++i) {
        const double fraction = random.nextFraction();
        QVERIFY(fraction >= 0.0 && fraction < 1.0);
        numbers.insert(brevanta::window::homePageNumber(fraction));
    }
    QCOMPARE(numbers.size(), 100); // every number can come up, 7 included
}

QTEST_GUILESS_MAIN(TestStartupRules)
#include "tst_startuprules.moc"
