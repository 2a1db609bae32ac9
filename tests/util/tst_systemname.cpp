/*
 * Tests SystemName, which holds a file name as the system's raw bytes and derives three things
 * from them: a lossy decoded text, a shown form that escapes bytes that are not valid UTF-8, and a
 * refusal with a reason when the name cannot be named exactly. Names are made from raw bytes with
 * fromBytes or from program text with fromText. They compare and sort by their bytes.
 */
#include "support/fetched.h"
#include "util/systemname.h"

#include <QTest>

#include <algorithm>

using namespace brevanta;

using namespace Qt::StringLiterals;

class TestSystemName final : public QObject
{
    Q_OBJECT

private slots:
    void faithfulness_data();
    void faithfulness();
    void forms_data();
    void forms();
    void textIsExact();
    void orderIsByBytes();
};

void TestSystemName::faithfulness_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QString>("reason");
    QTest::newRow("ascii") << "clip.avi"_ba << QString();
    QTest::newRow("cyrillic, japanese, emoji") << u"Видео 動画 🎬.avi"_s.toUtf8() << QString();
    QTest::newRow("the replacement character itself") << u"y\uFFFD.avi"_s.toUtf8() << QString();
    // A leading byte-order mark is valid UTF-8 and is kept, so the name stays exact.
    QTest::newRow("a leading byte-order mark") << "\xef\xbb\xbfx.avi"_ba << QString();
    // Positions count from 1: the 0xFF in y\xff.avi is the second byte.
    QTest::newRow("stray byte")
        << "y\xff.avi"_ba
        << u"Its name is not valid UTF-8 (byte 0xFF at byte 2), so it cannot be named exactly; rename it."_s;
    QTest::newRow("latin-1 e acute")
        << "caf\xe9.avi"_ba
        << u"Its name is not valid UTF-8 (byte 0xE9 at byte 4), so it cannot be named exactly; rename it."_s;
    QTest::newRow("cut sequence at the end")
        << "a\xe2\x82"_ba
        << u"Its name is not valid UTF-8 (byte 0xE2 at byte 2), so it cannot be named exactly; rename it."_s;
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

void TestSystemName::faithfulness()
{
    QFETCH(QByteArray, native);
    QFETCH(QString, reason);
    // Every row is built from raw bytes, the way names arrive from the system.
    const SystemName name = SystemName::fromBytes(native);
    QCOMPARE(name.isExact(), reason.isEmpty());
    // For an exact name the refusal's reason is empty.
    QCOMPARE(name.refusal().reason(), reason);
    // What the rule protects: an exact name's text comes back as the same bytes, a refused one's
    // would not.
    QCOMPARE(name.text().toUtf8() == native, reason.isEmpty());
}

void TestSystemName::forms_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QString>("text");  // decoded, lossy
    QTest::addColumn<QString>("shown"); // never another file's name
    QTest::newRow("exact") << u"Видео 動画.avi"_s.toUtf8() << u"Видео 動画.avi"_s << u"Видео 動画.avi"_s;
    QTest::newRow("stray byte") << "y\xff.avi"_ba << u"y\uFFFD.avi"_s << u"y\\xFF.avi"_s;
    QTest::newRow("the replacement character itself")
        << u"y\uFFFD.avi"_s.toUtf8() << u"y\uFFFD.avi"_s << u"y\uFFFD.avi"_s;
    // The byte-order mark stays in both forms; dropping it would make the name match the file
    // without it.
    QTest::newRow("a leading byte-order mark: another file without it")
        << "\xef\xbb\xbfx.avi"_ba << u"\uFEFFx.avi"_s << u"\uFEFFx.avi"_s;
    QTest::newRow("a byte-order mark after a stray byte")
        << "\xff\xef\xbb\xbfx.avi"_ba << u"\uFFFD\uFEFFx.avi"_s << u"\\xFF\uFEFFx.avi"_s;
    // Each byte of the cut sequence is escaped on its own, and decoding resumes at the é that
    // follows.
    QTest::newRow("cut sequence, then more")
        << "a\xe2\x82\xc3\xa9"_ba << u"a\uFFFD\uFFFD\u00E9"_s << u"a\\xE2\\x82\u00E9"_s;
    // Escaping runs through a whole path, separators included, and covers every bad byte, not only
    // the first.
    QTest::newRow("a path, bad bytes inside")
        << "/vid\xFF\xFEos/caf\xe9.avi"_ba << u"/vid\uFFFD\uFFFDos/caf\uFFFD.avi"_s
        << u"/vid\\xFF\\xFEos/caf\\xE9.avi"_s;
}

void TestSystemName::forms()
{
    QFETCH(QByteArray, native);
    const SystemName name = SystemName::fromBytes(native);
    // bytes() gives back exactly what went in, valid or not.
    QCOMPARE(name.bytes(), native);
    QCOMPARE(name.text(), FETCHED(QString, text));
    QCOMPARE(name.shown(), FETCHED(QString, shown));
}

void TestSystemName::textIsExact()
{
    // Text the program holds names its file by its UTF-8, whatever the system.
    const SystemName name = SystemName::fromText(u"Überlänge \uFFFD.avi"_s);
    QVERIFY(name.isExact());
    QVERIFY(!name.refusal());
    // U+FFFD given as text is encoded as its three UTF-8 bytes, EF BF BD, not treated as a
    // decoding failure.
    QCOMPARE(name.bytes(), "\xc3\x9c"
                           "berl\xc3\xa4nge \xef\xbf\xbd.avi"_ba);
    QCOMPARE(name.shown(), name.text());
    // Rebuilding from those bytes gives an equal name, so names made from text and from bytes
    // compare alike.
    QCOMPARE(name, SystemName::fromBytes(name.bytes()));
}

void TestSystemName::orderIsByBytes()
{
    // By bytes, not by text: "Z" before "a", and 0xFF, which starts no UTF-8 sequence, last.
    QList<SystemName> names{SystemName::fromText(u"a.avi"_s), SystemName::fromBytes("\xff.avi"),
                            SystemName::fromText(u"\u00E9.avi"_s), SystemName::fromText(u"Z.avi"_s)};
    // Order by first byte: Z is 0x5A, a is 0x61, é starts with 0xC3 and the stray byte is 0xFF,
    // which gives Z, a, é, then \xFF.
    std::sort(names.begin(), names.end());
    QStringList shown;
    for (const SystemName &name : std::as_const(names))
        shown.append(name.shown());
    QCOMPARE(shown, (QStringList{u"Z.avi"_s, u"a.avi"_s, u"\u00E9.avi"_s, u"\\xFF.avi"_s}));
}

QTEST_GUILESS_MAIN(TestSystemName)
#include "tst_systemname.moc"
