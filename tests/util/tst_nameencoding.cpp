/*
 * Checks which raw file names count as faithful UTF-8 and what reason a refused name gets. Each
 * data row pairs the name's bytes with the expected reason, empty for a faithful name. The test
 * function then checks three things in one pass: the yes/no answer, the reason text, and whether
 * the bytes survive a round trip through QString.
 */
#include "util/nameencoding.h"

#include <QTest>

using namespace brevanta;

using namespace Qt::StringLiterals;

class TestNameEncoding final : public QObject
{
    Q_OBJECT

private slots:
    void faithfulness_data();
    void faithfulness();
};

void TestNameEncoding::faithfulness_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QString>("reason");
    // An empty reason marks a faithful name in every row.
    QTest::newRow("ascii") << "clip.avi"_ba << QString();
    QTest::newRow("cyrillic, japanese, emoji") << u"Видео 動画 🎬.avi"_s.toUtf8() << QString();
    // U+FFFD written as its own three UTF-8 bytes is a real character, not a decoding failure, so
    // the name passes.
    QTest::newRow("the replacement character itself") << u"y\uFFFD.avi"_s.toUtf8() << QString();
    // Positions count from 1 and point at the first offending byte: in y\xff.avi the 0xFF is the
    // second byte, hence byte 2.
    QTest::newRow("stray byte")
        << "y\xff.avi"_ba
        << u"Its name is not valid UTF-8 (byte 0xFF at byte 2), so it cannot be named exactly; rename it."_s;
    QTest::newRow("latin-1 e acute")
        << "caf\xe9.avi"_ba
        << u"Its name is not valid UTF-8 (byte 0xE9 at byte 4), so it cannot be named exactly; rename it."_s;
    // A sequence cut off at the end is blamed on its lead byte, 0xE2 at byte 2, not on where the
    // bytes run out.
    QTest::newRow("cut sequence at the end")
        << "a\xe2\x82"_ba
        << u"Its name is not valid UTF-8 (byte 0xE2 at byte 2), so it cannot be named exactly; rename it."_s;
    // Encodings that look well formed but are forbidden are also refused at their lead byte.
    QTest::newRow("overlong slash")
        << "a\xc0\xaf"_ba
        << u"Its name is not valid UTF-8 (byte 0xC0 at byte 2), so it cannot be named exactly; rename it."_s;
    QTest::newRow("surrogate")
        << "\xed\xa0\x80"_ba
        << u"Its name is not valid UTF-8 (byte 0xED at byte 1), so it cannot be named exactly; rename it."_s;
    QTest::newRow("past unicode")
        << "\xf4\x90\x80\x80"_ba
        << u"Its name is not valid UTF-8 (byte 0xF4 at byte 1), so it cannot be named exactly; rename it."_s;
}

void TestNameEncoding::faithfulness()
{
    QFETCH(QByteArray, native);
    QFETCH(QString, reason);
    // Both functions must agree: a name is faithful exactly when its reason is empty.
    QCOMPARE(isFaithfulName(native), reason.isEmpty());
    QCOMPARE(unfaithfulNameReason(native), reason);
    // What the rule protects: a faithful name comes back as the same bytes, a refused one would not.
    QCOMPARE(QString::fromUtf8(native).toUtf8() == native, reason.isEmpty());
}

QTEST_GUILESS_MAIN(TestNameEncoding)
#include "tst_nameencoding.moc"
