/*
 * Tests how an output path is formed from a source path, an output place and a join style, along
 * with two related checks: the trimming of encoder failure text and the refusal of output names
 * that Windows reserves for devices. targets_data builds a table in which each row expects either
 * a path or a refusal reason, with the other left empty. targets runs each row through
 * outputTarget and compares both fields, so a row that expects a path also requires an empty
 * reason.
 */
#include "conversion/outputguards.h"
#include "conversion/outputrule.h"
#include "conversion/verdict.h"
#include "platform/directories.h"
#include "support/fetched.h"

#include <QTest>

using namespace brevanta;

using namespace Qt::StringLiterals;

// QTest::addColumn needs its column types known to the meta-type system, so both enum types are
// declared here.
Q_DECLARE_METATYPE(OutputPlace::Kind)
Q_DECLARE_METATYPE(OutputJoin)

class TestOutputRule final : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls targets once for each row that targets_data adds, with that row's values as
    // current data.
    void targets_data();
    void targets();
    void failureDetailsLeaveTheBannerOut();
    void outputNamedAsADevice();
};

void TestOutputRule::targets_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<OutputPlace::Kind>("place");
    QTest::addColumn<QString>("folder"); // for IntoFolder
    QTest::addColumn<OutputJoin>("join");
    // Only the first character is used (see targets), so every row must give a non-empty
    // separator.
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("refusal");

    const auto beside = OutputPlace::BesideSource;
    const auto into = OutputPlace::IntoFolder;
    const auto window = OutputJoin::Collapsed;
    const auto cli = OutputJoin::Single;
    // Every no-extension row expects this same text, whatever its place or join.
    const QString noName = u"The file name has no extension, so it gives no output name."_s;

    // Both programs refuse alike, the name before the place.
    QTest::newRow("window, no extension")
        << u"C:\\v\\movie"_s << beside << QString() << window << u"\\"_s << QString() << noName;
    QTest::newRow("command line, no extension")
        << u"v/movie"_s << beside << QString() << cli << u"/"_s << QString() << noName;
    // An unchosen place would be refused as well, yet the expected reason is the name's, so the
    // name is checked before the place.
    QTest::newRow("no extension, no place either")
        << u"v/movie"_s << OutputPlace::Unchosen << QString() << window << u"/"_s << QString() << noName;
    // Once the name has an extension, an unchosen place gives its own reason.
    QTest::newRow("no place chosen") << u"C:\\v\\a.avi"_s << OutputPlace::Unchosen << QString() << window << u"\\"_s
                                     << QString() << u"No output location is chosen."_s;

    // The window: the folder, two separators, the name, pairs collapsed.
    QTest::newRow("window, beside a drive file")
        << u"C:\\v\\a.avi"_s << beside << QString() << window << u"\\"_s << u"C:\\v\\\\a.wmv"_s << QString();
    // The folder beside the source keeps its trailing separator. By the rule above, "D:\" plus two
    // separators is three, the first pair collapses to one, and two remain before the name.
    QTest::newRow("window, beside in a drive root")
        << u"D:\\a.avi"_s << beside << QString() << window << u"\\"_s << u"D:\\\\a.wmv"_s << QString();
    QTest::newRow("window, beside on a network share") << u"\\\\srv\\share\\a.avi"_s << beside << QString() << window
                                                       << u"\\"_s << u"\\\\srv\\share\\\\a.wmv"_s << QString();
    // A typed folder with no trailing separator gets two added, and that pair collapses to one,
    // giving "D:\Out\a.wmv".
    QTest::newRow("window, typed folder")
        << u"C:\\v\\a.avi"_s << into << u"D:\\Out"_s << window << u"\\"_s << u"D:\\Out\\a.wmv"_s << QString();
    // A browsed folder already ends in a separator, so three meet, and after the first pair
    // collapses the path keeps two.
    QTest::newRow("window, browsed folder")
        << u"C:\\v\\a.avi"_s << into << u"D:\\Out\\"_s << window << u"\\"_s << u"D:\\Out\\\\a.wmv"_s << QString();
    QTest::newRow("window, posix beside")
        << u"/v/a.avi"_s << beside << QString() << window << u"/"_s << u"/v//a.wmv"_s << QString();
    // The root "/" plus two separators makes three, which leave "//" before the name.
    QTest::newRow("window, posix root folder")
        << u"/v/a.avi"_s << into << u"/"_s << window << u"/"_s << u"//a.wmv"_s << QString();

    // The command line: one separator after the folder's own are trimmed.
    QTest::newRow("cli, bare name stays bare")
        << u"a.avi"_s << beside << QString() << cli << u"/"_s << u"a.wmv"_s << QString();
    // Only the last extension is replaced, so "a.b.avi" becomes "a.b.wmv".
    QTest::newRow("cli, beside") << u"/v/a.b.avi"_s << beside << QString() << cli << u"/"_s << u"/v/a.b.wmv"_s
                                 << QString();
    QTest::newRow("cli, in the root") << u"/a.avi"_s << beside << QString() << cli << u"/"_s << u"/a.wmv"_s
                                      << QString();
    QTest::newRow("cli, folder with separators")
        << u"v/a.avi"_s << into << u"out//"_s << cli << u"/"_s << u"out/a.wmv"_s << QString();
    // The root folder trims to nothing, yet the result keeps one leading separator rather than
    // losing the root.
    QTest::newRow("cli, root folder") << u"v/a.avi"_s << into << u"/"_s << cli << u"/"_s << u"/a.wmv"_s << QString();
    QTest::newRow("cli, doubled root folder")
        << u"v/a.avi"_s << into << u"//"_s << cli << u"/"_s << u"/a.wmv"_s << QString();
    // A drive root keeps its "C:" and gets exactly one backslash, whether the typed folder ends in
    // one or two.
    QTest::newRow("cli, drive root folder")
        << u"v\\a.avi"_s << into << u"C:\\"_s << cli << u"\\"_s << u"C:\\a.wmv"_s << QString();
    QTest::newRow("cli, drive root folder doubled")
        << u"v\\a.avi"_s << into << u"C:\\\\"_s << cli << u"\\"_s << u"C:\\a.wmv"_s << QString();
    QTest::newRow("cli, beside in a drive root")
        << u"D:\\a.avi"_s << beside << QString() << cli << u"\\"_s << u"D:\\a.wmv"_s << QString();
    QTest::newRow("cli, beside on a network share") << u"\\\\srv\\share\\a.avi"_s << beside << QString() << cli
                                                    << u"\\"_s << u"\\\\srv\\share\\a.wmv"_s << QString();
    // One leading separator is the current drive's root, never a network server.
    QTest::newRow("cli, beside from the drive's root")
        << u"\\v\\a.avi"_s << beside << QString() << cli << u"\\"_s << u"\\v\\a.wmv"_s << QString();
    QTest::newRow("cli, into a folder from the drive's root")
        << u"a.avi"_s << into << u"\\out\\"_s << cli << u"\\"_s << u"\\out\\a.wmv"_s << QString();
}

void TestOutputRule::targets()
{
    QFETCH(QString, separator);
    const OutputPlace place{FETCHED(OutputPlace::Kind, place), FETCHED(QString, folder)};
    // outputTarget takes the separator as a single character, the first of the column.
    const OutputTarget target =
        outputTarget(FETCHED(QString, source), place, FETCHED(OutputJoin, join), separator.at(0));
    QCOMPARE(target.path, FETCHED(QString, path));
    QCOMPARE(target.refusal.reason(), FETCHED(QString, refusal));
}

// The window's failure box shows the encoder's words as the command line does: no banner,
// build settings or statistics before or after them.
void TestOutputRule::failureDetailsLeaveTheBannerOut()
{
    const QStringList lines{u"ffmpeg version 5.1.9 Copyright (c) 2000-2025 the FFmpeg developers"_s,
                            u"built with gcc 12 (Debian 12.2.0-14+deb12u1)"_s,
                            u"configuration: --prefix=/usr --enable-gpl"_s,
                            u"libavutil      57. 28.100 / 57. 28.100"_s,
                            u"clip.avi: Invalid data found when processing input"_s,
                            u"video:0kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB"_s};
    // Only the line about the input survives, placed under a heading after a blank line. The
    // banner lines above it and the statistics line below it are dropped.
    QCOMPARE(failureDetails(u"The encoder failed."_s, lines),
             u"The encoder failed.\n\nThe encoder's last words:\nclip.avi: Invalid data found when processing input"_s);
    // The first four lines are all banner, so nothing is left to quote and the summary comes back
    // without the heading.
    QCOMPARE(failureDetails(u"The encoder failed."_s, lines.mid(0, 4)), u"The encoder failed."_s);
}

// "CON.wmv" opens the console on Windows: such an output is refused with the reason.
void TestOutputRule::outputNamedAsADevice()
{
    const Refusal refusal = outputNameRefusal(u"C:\\out\\CON.wmv"_s);
    // A refusal is expected exactly where kWindowsNames is true, so the same test holds on both
    // kinds of platform.
    QCOMPARE(bool(refusal), kWindowsNames);
    if (refusal)
        QCOMPARE(refusal.reason(),
                 u"The output name CON.wmv is one Windows keeps for a device: no file can be written under "
                 u"it. Rename the source to convert it."_s);
    // The name is matched whole, so a reserved word used as a prefix is allowed.
    QVERIFY(!outputNameRefusal(u"C:\\out\\CONSOLE.wmv"_s));
}

QTEST_GUILESS_MAIN(TestOutputRule)
#include "tst_outputrule.moc"
