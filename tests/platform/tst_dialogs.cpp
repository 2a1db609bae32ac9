/*
 * Checks fileOpenResult, which packs a list of chosen paths into one string: an empty list gives
 * an empty result, one path comes back as it is, and several become their shared folder followed
 * by each bare name, all joined by NUL characters. The rows also vary the separator, and cover a
 * drive or filesystem root, where the folder keeps its separator. A second test checks the size
 * limit given as the second argument, and the Failure thrown when the result would not fit.
 */
#include "platform/dialogs.h"
#include "util/failure.h"

#include "support/fetched.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDialogs final : public QObject
{
    Q_OBJECT

private slots:
    void fileOpenResultForms_data();
    void fileOpenResultForms();
    void fileOpenResultBufferLimit();
};

void TestDialogs::fileOpenResultForms_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    const QChar nul(0);
    QTest::newRow("cancel") << QStringList() << u"\\"_s << QString();
    QTest::newRow("one file") << QStringList{u"C:\\Videos\\clip.avi"_s} << u"\\"_s << u"C:\\Videos\\clip.avi"_s;
    // With several files, the folder comes first without a trailing separator: "C:\Videos" NUL
    // "a.avi" NUL "b.avi".
    QTest::newRow("several") << QStringList{u"C:\\Videos\\a.avi"_s, u"C:\\Videos\\b.avi"_s} << u"\\"_s
                             << u"C:\\Videos"_s + nul + u"a.avi"_s + nul + u"b.avi"_s;
    QTest::newRow("drive root keeps its separator")
        << QStringList{u"D:\\a.avi"_s, u"D:\\b.avi"_s} << u"\\"_s << u"D:\\"_s + nul + u"a.avi"_s + nul + u"b.avi"_s;
    QTest::newRow("posix several") << QStringList{u"/v/a.avi"_s, u"/v/b.avi"_s} << u"/"_s
                                   << u"/v"_s + nul + u"a.avi"_s + nul + u"b.avi"_s;
    QTest::newRow("posix root") << QStringList{u"/a.avi"_s, u"/b.avi"_s} << u"/"_s
                                << u"/"_s + nul + u"a.avi"_s + nul + u"b.avi"_s;
}

void TestDialogs::fileOpenResultForms()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, separator);
    // 30000 is far above any of these results, so only the form is checked here; the separator
    // column's first character is passed as the QChar.
    QCOMPARE(fileOpenResult(paths, 30000, separator.at(0)), FETCHED(QString, expected));
}

void TestDialogs::fileOpenResultBufferLimit()
{
    // Folder "/v" (2), then per name a NUL and 8 characters, then two terminators.
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths.append(u"/v/%1.avi"_s.arg(i, 4, 10, QLatin1Char('0')));
    // Each name such as "0001.avi" is 8 characters, so this is 2 + 27 + 2 = 31, and the returned
    // string, which leaves out the two terminators, has 29 characters.
    const int needed = 2 + 3 * 9 + 2;
    QCOMPARE(fileOpenResult(paths, needed, u'/').size(), needed - 2);
    try {
        // One character short must throw rather than return a cut-off string.
        fileOpenResult(paths, needed - 1, u'/');
        QFAIL("a result larger than the buffer must fail");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), 20476);
    }
}

QTEST_GUILESS_MAIN(TestDialogs)
#include "tst_dialogs.moc"
