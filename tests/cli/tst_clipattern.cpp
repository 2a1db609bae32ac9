/*
 * Checks that CliPattern accepts the same names as the system's find with -iname, and that
 * malformed patterns are refused with an exact reason. initTestCase writes one small file per name
 * in kNames into a temporary folder. Each row of takesWhatFindTakes then gets two answers over the
 * same names: one from find run on that folder under a C.UTF-8 locale, and one from parsing the
 * pattern and calling matches. Both answers are sorted and must equal the row's list.
 * malformedIsRefused checks that parse fails and hands back its reason through its second
 * argument.
 */
#include "cli/clipattern.h"
#include "support/testfiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace brevanta;
using namespace brevanta::cli;

using namespace Qt::StringLiterals;

namespace {

// Names that tell the pattern syntax apart: letter case, non-ASCII letters (a Greek letter whose
// lower case is another character, and "ß", which has no upper case of one character), every
// character the syntax gives a meaning, and a hidden name.
const QStringList kNames = {
    u"clip.avi"_s,
    u"CLIP.AVI"_s,
    u"b.avi"_s,
    u"c.AVI"_s,
    u".hidden.avi"_s,
    u"x.avx"_s,
    u"\u00E9t\u00E9.avi"_s,
    u"\u00C9T\u00C9.Avi"_s,
    u"a]b"_s,
    u"a-b"_s,
    u"a*b"_s,
    u"a?b"_s,
    u"a[b"_s,
    u"a\\b"_s,
    u"!x"_s,
    u"^x"_s,
    u"\u03A9mega.avi"_s,
    u"\u03C9mega.avi"_s,
    u"stra\u00DFe.avi"_s,
    u"STRASSE.avi"_s,
    u"7.avi"_s,
    u"Z.avi"_s,
};

} // namespace

class TestCliPattern final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takesWhatFindTakes_data();
    void takesWhatFindTakes();
    void malformedIsRefused_data();
    void malformedIsRefused();

private:
    QTemporaryDir m_dir;
};

void TestCliPattern::initTestCase()
{
    // Every name is written before any row runs, since find reads the disk while the matcher reads
    // kNames, and the two must be the same set.
    QVERIFY(m_dir.isValid());
    for (const QString &name : kNames)
        QVERIFY(testfiles::writeFile(m_dir.filePath(name), "x"));
}

void TestCliPattern::takesWhatFindTakes_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("taken"); // in sorted order

    // All names ending in .avi in any letter case, sorted by UTF-16 code unit as std::sort orders
    // QString. Dot and digit come first, then upper case, then lower case, then non-ASCII letters.
    const QStringList allAvi = {u".hidden.avi"_s,
                                u"7.avi"_s,
                                u"CLIP.AVI"_s,
                                u"STRASSE.avi"_s,
                                u"Z.avi"_s,
                                u"b.avi"_s,
                                u"c.AVI"_s,
                                u"clip.avi"_s,
                                u"stra\u00DFe.avi"_s,
                                u"\u00C9T\u00C9.Avi"_s,
                                u"\u00E9t\u00E9.avi"_s,
                                u"\u03A9mega.avi"_s,
                                u"\u03C9mega.avi"_s};
    // Matching ignores case, so [a] and [A] both take the upper-case names.
    QTest::newRow("bracket of one") << u"*.[a]vi"_s << allAvi;
    QTest::newRow("bracket in upper case") << u"*.[A]VI"_s << allAvi;
    QTest::newRow("negated with !")
        << u"[!c]*.avi"_s
        << QStringList{u".hidden.avi"_s,    u"7.avi"_s,           u"STRASSE.avi"_s,       u"Z.avi"_s,
                       u"b.avi"_s,          u"stra\u00DFe.avi"_s, u"\u00C9T\u00C9.Avi"_s, u"\u00E9t\u00E9.avi"_s,
                       u"\u03A9mega.avi"_s, u"\u03C9mega.avi"_s};
    // The result is empty because ^ negates here. Read as a literal, [^a] would let "x.avx" and
    // every .avi name match.
    QTest::newRow("negated with ^") << u"*.[^a]v?"_s << QStringList{};
    // Case is ignored inside ranges too, so "CLIP.AVI" and "c.AVI" fall within [a-c].
    QTest::newRow("range") << u"[a-c]*"_s
                           << QStringList{u"CLIP.AVI"_s, u"a*b"_s, u"a-b"_s,   u"a?b"_s,   u"a[b"_s,
                                          u"a\\b"_s,     u"a]b"_s, u"b.avi"_s, u"c.AVI"_s, u"clip.avi"_s};
    QTest::newRow("range in upper case") << u"[A-C]*.avi"_s
                                         << QStringList{u"CLIP.AVI"_s, u"b.avi"_s, u"c.AVI"_s, u"clip.avi"_s};
    // É (U+00C9) lies outside U+00E0 to U+00EA, yet its name is taken because case is ignored.
    QTest::newRow("range of non-ASCII letters")
        << u"[\u00E0-\u00EA]*"_s << QStringList{u"\u00C9T\u00C9.Avi"_s, u"\u00E9t\u00E9.avi"_s};
    // A class asks about the letter as it is written.
    QTest::newRow("class upper") << u"[[:upper:]]*"_s
                                 << QStringList{u"CLIP.AVI"_s, u"STRASSE.avi"_s, u"Z.avi"_s, u"\u00C9T\u00C9.Avi"_s,
                                                u"\u03A9mega.avi"_s};
    QTest::newRow("class digit") << u"[[:digit:]]*"_s << QStringList{u"7.avi"_s};
    // mid(2) drops ".hidden.avi" and "7.avi", the only .avi names that do not start with a letter.
    QTest::newRow("class alpha") << u"[[:alpha:]]*.avi"_s << allAvi.mid(2);
    // A ] right after the opening [ is a member of the bracket, not its end.
    QTest::newRow("] first in a bracket") << u"a[]]b"_s << QStringList{u"a]b"_s};
    QTest::newRow("- alone in a bracket") << u"a[-]b"_s << QStringList{u"a-b"_s};
    QTest::newRow("* in a bracket") << u"a[*]b"_s << QStringList{u"a*b"_s};
    QTest::newRow("[ in a bracket") << u"a[[]b"_s << QStringList{u"a[b"_s};
    QTest::newRow("escaped *") << u"a\\*b"_s << QStringList{u"a*b"_s};
    QTest::newRow("escaped ?") << u"a\\?b"_s << QStringList{u"a?b"_s};
    QTest::newRow("escaped \\ in a bracket") << u"a[\\\\]b"_s << QStringList{u"a\\b"_s};
    QTest::newRow("escaped ^ in a bracket") << u"[\\^]x"_s << QStringList{u"^x"_s};
    // [.-.] is the collating symbol for -, and [=]=] is the equivalence class of ].
    QTest::newRow("collating symbol") << u"a[[.-.]]b"_s << QStringList{u"a-b"_s};
    QTest::newRow("equivalence class") << u"a[[=]=]]b"_s << QStringList{u"a]b"_s};
    // Ω and ω count as the same letter under case folding.
    QTest::newRow("Greek letter case") << u"\u03A9MEGA.AVI"_s << QStringList{u"\u03A9mega.avi"_s, u"\u03C9mega.avi"_s};
    QTest::newRow("Greek in a bracket") << u"[\u03C9]mega.avi"_s
                                        << QStringList{u"\u03A9mega.avi"_s, u"\u03C9mega.avi"_s};
    QTest::newRow("accented letter case")
        << u"\u00E9t\u00E9.*"_s << QStringList{u"\u00C9T\u00C9.Avi"_s, u"\u00E9t\u00E9.avi"_s};
    QTest::newRow("accented in brackets")
        << u"[\u00E9]t[\u00C9].avi"_s << QStringList{u"\u00C9T\u00C9.Avi"_s, u"\u00E9t\u00E9.avi"_s};
    // ? consumes é as one character, although UTF-8 stores it in two bytes.
    QTest::newRow("? is one letter, not one byte")
        << u"?t\u00E9.avi"_s << QStringList{u"\u00C9T\u00C9.Avi"_s, u"\u00E9t\u00E9.avi"_s};
    // Case folding maps one character to one character, so "SS" matches upper-case SS only and
    // never ß.
    QTest::newRow("\u00DF is not SS") << u"straSSe.avi"_s << QStringList{u"STRASSE.avi"_s};
    // * matches a leading dot too, so every name is taken.
    QTest::newRow("* takes hidden names") << u"*"_s << [] {
        QStringList all = kNames;
        std::sort(all.begin(), all.end());
        return all;
    }();
    // A bracket may match the leading dot of a hidden name.
    QTest::newRow("dot in a bracket") << u"[.]*"_s << QStringList{u".hidden.avi"_s};
}

// Each row is checked against find itself, so the table cannot drift from what find takes.
void TestCliPattern::takesWhatFindTakes()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, taken);

    QProcess find;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The C.UTF-8 locale makes find read both the names and the pattern as UTF-8, whatever locale
    // the user has.
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    find.setProcessEnvironment(environment);
    // -mindepth 1 leaves out the folder itself and -maxdepth 1 leaves out anything below it. Each
    // name ends with a NUL, so any other character can appear inside a name.
    find.start(u"find"_s, {m_dir.path(), u"-mindepth"_s, u"1"_s, u"-maxdepth"_s, u"1"_s, u"-iname"_s, pattern,
                           u"-printf"_s, u"%f\\0"_s});
    QVERIFY(find.waitForFinished(30000));
    QCOMPARE(find.exitCode(), 0);
    // SkipEmptyParts drops the empty piece after the final NUL.
    QStringList byFind = QString::fromUtf8(find.readAllStandardOutput()).split(u'\0', Qt::SkipEmptyParts);
    std::sort(byFind.begin(), byFind.end());
    QCOMPARE(byFind, taken);

    // The matcher runs over kNames in memory, not over the disk, so it must agree with find on the
    // same set of names.
    const std::optional<CliPattern> parsed = CliPattern::parse(pattern);
    QVERIFY(parsed);
    QStringList byPattern;
    for (const QString &name : kNames) {
        if (parsed->matches(name))
            byPattern.append(name);
    }
    std::sort(byPattern.begin(), byPattern.end());
    QCOMPARE(byPattern, taken);
}

void TestCliPattern::malformedIsRefused_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("why");
    QTest::newRow("[ never closed") << u"*.[av"_s << u"a [ is never closed by ]"_s;
    // [] and [!] do not close the bracket, because a ] right after them is a member.
    QTest::newRow("[] never closed") << u"a[]"_s << u"a [ is never closed by ]"_s;
    QTest::newRow("[!] never closed") << u"[!]x"_s << u"a [ is never closed by ]"_s;
    QTest::newRow("\\ at the end") << u"clip\\"_s << u"a \\ at the end escapes nothing"_s;
    QTest::newRow("\\ at the end of a bracket") << u"[a\\"_s << u"a [ is never closed by ]"_s;
    QTest::newRow("unknown class") << u"[[:vowel:]]*"_s << u"there is no character class \"[:vowel:]\""_s;
    QTest::newRow("class never closed") << u"[[:alpha]*"_s << u"a class \"[:\" is never closed by \":]\""_s;
    QTest::newRow("range backwards") << u"[z-a]*"_s << u"the range \"z-a\" ends before it starts"_s;
    QTest::newRow("collating symbol of two")
        << u"[[.ab.]]"_s << u"\"[.\" must hold one character and end with \".]\""_s;
}

void TestCliPattern::malformedIsRefused()
{
    QFETCH(QString, pattern);
    QFETCH(QString, why);
    QString given;
    // The reason comes back through the second argument and is compared word for word.
    QVERIFY(!CliPattern::parse(pattern, &given));
    QCOMPARE(given, why);
}

QTEST_GUILESS_MAIN(TestCliPattern)
#include "tst_clipattern.moc"
