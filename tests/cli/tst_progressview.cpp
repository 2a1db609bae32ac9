/*
 * Tests the terminal progress view: the job lines and overall line fitted to a width, the escape
 * sequences that redraw that block in place, the line for each finished file, its JSON form, the
 * closing summary and the estimate of percent and time left. Screen replays what the view writes
 * as a terminal would, so the redraw test compares visible rows and cursor rather than raw
 * escapes. stateOf builds a state with fixed overall figures for the tests that vary only the
 * jobs.
 */
#include "cli/progressview.h"

#include <QJsonDocument>
#include <QTest>

using namespace brevanta;
using namespace brevanta::cli;

using namespace Qt::StringLiterals;

namespace {

// Just enough of a terminal to replay what the view writes: printable text wraps at the last
// column; "\r", "\n", ESC[nA (up), ESC[2K (clear line) and ESC[J (clear below) act as on a
// real one. Anything else is a fault of the view.
class Screen final
{
public:
    // Printable text wraps once it passes this many columns.
    explicit Screen(int columns) : m_columns(columns) {}

    // Reads one character at a time; an escape is parsed as ESC, '[', optional digits and one
    // command letter, and the index then skips past the letter.
    void write(const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\r') {
                m_col = 0;
            } else if (c == u'\n') {
                ++m_row;
                m_col = 0;
            } else if (c == u'\x1b') {
                // QVERIFY and QFAIL return from write itself, so a bad sequence stops the replay
                // and is recorded against the running test.
                QVERIFY(i + 1 < text.size() && text[i + 1] == u'[');
                qsizetype end = i + 2;
                while (end < text.size() && text[end].isDigit())
                    ++end;
                QVERIFY(end < text.size());
                // ESC[3A gives 3; a bare ESC[A gives 1, as on a terminal.
                const int n = end > i + 2 ? text.sliced(i + 2, end - i - 2).toInt() : 1;
                const QChar command = text[end];
                if (command == u'A') {
                    // Moving up stops at the top row.
                    m_row = std::max(m_row - n, 0);
                } else if (command == u'J') {
                    // Clear below cuts the cursor's row at the cursor column and drops every row
                    // after it; a cursor past the last stored row has nothing to cut.
                    if (m_row < m_rows.size())
                        row().truncate(m_col);
                    m_rows.resize(std::min<qsizetype>(m_rows.size(), m_row + 1));
                } else if (command == u'K' && n == 2) {
                    row().clear();
                } else {
                    QFAIL(qPrintable(u"unexpected escape "_s + command));
                }
                i = end;
            } else {
                // Tab and every other control character count as unsafe output from the view.
                QVERIFY2(c.category() != QChar::Other_Control, "control character written");
                // Wrapping waits, as on a real terminal: a character in the last column leaves the
                // cursor past it, and only the next printable character starts a new row.
                if (m_col >= m_columns) { // autowrap
                    ++m_row;
                    m_col = 0;
                }
                QString &line = row();
                // After a clear the cursor can stand past the line's end, so the gap is filled
                // with spaces before the character lands.
                if (line.size() <= m_col)
                    line.append(QString(m_col - line.size(), u' '));
                line.replace(m_col, 1, c);
                ++m_col;
            }
        }
    }

    QStringList rows() const { return m_rows; }
    int cursorRow() const { return m_row; }

private:
    // Rows are created on demand, so moving below the last stored row and writing extends the
    // screen.
    QString &row()
    {
        while (m_rows.size() <= m_row)
            m_rows.append(QString());
        return m_rows[m_row];
    }

    int m_columns;
    // The cursor; rows hold only what was written, with no padding to full width.
    int m_row = 0;
    int m_col = 0;
    QStringList m_rows;
};

// The overall figures stay fixed; only the job lines and the done and total counts vary.
ProgressState stateOf(const QList<JobProgress> &jobs, int done = 1, int total = 4)
{
    ProgressState state;
    state.jobs = jobs;
    state.overall = {done, total, 37.5, 12.0, 20.4};
    return state;
}

} // namespace

class TestProgressView final : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void linesFitAnyWidth();
    void redrawInPlace();
    void finishedLines_data();
    void finishedLines();
    void jsonLines_data();
    void jsonLines();
    void summary_data();
    void summary();
    void overall_data();
    void overall();
};

void TestProgressView::lines_data()
{
    QTest::addColumn<QList<JobProgress>>("jobs");
    QTest::addColumn<OverallProgress>("overall");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("expected");

    // Percent is cut, not rounded: 42.9 shows as 42%, and 99.99 in the first row shows as 99%.
    const OverallProgress overall{3, 30, 42.9, 12.4, 17.0};
    QTest::newRow("two jobs") << QList<JobProgress>{{u"a.avi"_s, 5.0}, {u"b.avi"_s, 99.99}} << overall << 80
                              << QStringList{u"  5%  a.avi"_s, u" 99%  b.avi"_s,
                                             u"3/30 files  42%  elapsed 0:12  left 0:17"_s};
    // An unknown percent shows as --% and an unknown time left as --:--; 3725 s of elapsed time
    // reads 1:02:05.
    QTest::newRow("unknown percent and time left")
        << QList<JobProgress>{{u"live.avi"_s, std::nullopt}}
        << OverallProgress{0, 1, std::nullopt, 3725.0, std::nullopt} << 80
        << QStringList{u" --%  live.avi"_s, u"0/1 files  --%  elapsed 1:02:05  left --:--"_s};
    // At 31 columns each line holds 30: a long name loses its front behind "..." so its end stays,
    // while the overall line loses its end.
    QTest::newRow("long name keeps its end")
        << QList<JobProgress>{{u"/videos/holiday/a-very-long-name-2024.avi"_s, 100.0}} << overall << 31
        << QStringList{u"100%  ...ry-long-name-2024.avi"_s, u"3/30 files  42%  elapsed 0:..."_s};
    // Newline, escape and carriage return each become '?', so the name can move no cursor; the
    // bracket text after the escape stays as plain letters.
    QTest::newRow("newline and escape in a name")
        << QList<JobProgress>{{u"a\nb\x1b[2Jc\r.avi"_s, 50.0}} << overall << 80
        << QStringList{u" 50%  a?b?[2Jc?.avi"_s, u"3/30 files  42%  elapsed 0:12  left 0:17"_s};
    // A direction override also becomes '?', so the shown name reads in its true order.
    QTest::newRow("bidi override in a name")
        << QList<JobProgress>{{u"evil\u202Eiva.exe"_s, 1.0}} << overall << 80
        << QStringList{u"  1%  evil?iva.exe"_s, u"3/30 files  42%  elapsed 0:12  left 0:17"_s};
    // At 16 columns the line holds 15: 6 for the percent, 3 for "...", 2 for the one wide letter
    // kept and 4 for ".avi".
    QTest::newRow("wide letters count twice") << QList<JobProgress>{{u"動画ファイル.avi"_s, 10.0}} << overall << 16
                                              << QStringList{u" 10%  ...ル.avi"_s, u"3/30 files  ..."_s};
    // A combining mark takes no column and is never cut from its letter: at 17 columns the 16 used
    // are 6, 3 and the 7 of "öße.avi".
    QTest::newRow("accents stay with their letters") << QList<JobProgress>{{u"Ü\u0308bergröße.avi"_s, 10.0}} << overall
                                                     << 17 << QStringList{u" 10%  ...öße.avi"_s, u"3/30 files  4..."_s};
    // At 8 columns the name has no room at all and each line stops at 7 columns with "...".
    QTest::newRow("too narrow for the name")
        << QList<JobProgress>{{u"a.avi"_s, 10.0}} << overall << 8 << QStringList{u" 10%..."_s, u"3/30..."_s};
    // With one column nothing fits, yet each job still has its line, empty, so the block's row
    // count stays the same.
    QTest::newRow("no room at all") << QList<JobProgress>{{u"a.avi"_s, 10.0}} << overall << 1
                                    << QStringList{QString(), QString()};
}

void TestProgressView::lines()
{
    QFETCH(QList<JobProgress>, jobs);
    QFETCH(OverallProgress, overall);
    QFETCH(int, columns);
    QFETCH(QStringList, expected);
    ProgressState state;
    state.jobs = jobs;
    state.overall = overall;
    QCOMPARE(progressLines(state, columns), expected);
}

// Over every width from 1 to 60 the line count stays one per job plus the overall line, and each
// line either stays short of the width, leaving the last column free so the terminal never wraps,
// or is empty. terminalSafe must change nothing in what the view already produced.
void TestProgressView::linesFitAnyWidth()
{
    const QList<JobProgress> jobs{{u"line\nbreak \"quoted\" $HOME.avi"_s, 12.0},
                                  {u"日本語の名前がとても長いファイル.avi"_s, std::nullopt},
                                  {u"e\u0301e\u0301e\u0301 \U0001F600\U0001F600.avi"_s, 100.0}};
    for (int columns = 1; columns <= 60; ++columns) {
        const QStringList lines = progressLines(stateOf(jobs), columns);
        QCOMPARE(lines.size(), jobs.size() + 1);
        for (const QString &line : lines) {
            QVERIFY2(terminalColumns(line) < std::max(columns, 1) || line.isEmpty(), qPrintable(line));
            QCOMPARE(terminalSafe(line), line);
        }
    }
}

// Redraws a three-line block as a two-line one and checks that the old third row leaves nothing
// behind, then prints a finished file's line above the block.
void TestProgressView::redrawInPlace()
{
    const int columns = 40;
    Screen screen(columns);
    screen.write(u"earlier output\n"_s);

    // A name with newlines must not add a row, a long one must not wrap.
    const QStringList first = progressLines(
        stateOf({{u"one\ntwo\nthree.avi"_s, 10.0}, {u"a-name-far-too-long-for-the-terminal.avi"_s, 20.0}}), columns);
    // No block drawn before, so the sequence is told there are no lines to move back over.
    screen.write(redrawSequence(first, 0));
    QCOMPARE(screen.rows(), QStringList{u"earlier output"_s} + first);

    const QStringList second = progressLines(stateOf({{u"b.avi"_s, 60.0}}, 2), columns);
    // Told the first block's size, the sequence climbs over it before drawing and clears what the
    // shorter block no longer covers.
    screen.write(redrawSequence(second, int(first.size())));
    QCOMPARE(screen.rows(), QStringList{u"earlier output"_s} + second);

    // A finished file's line goes above the block, which is then drawn again below it.
    screen.write(eraseSequence(int(second.size()))
                 + finishedFileLine({u"b.avi"_s, u"b.wmv"_s, FileStatus::converted, 0.0, QString(), {}}) + u'\n');
    screen.write(redrawSequence(second, 0));
    QCOMPARE(screen.rows(), QStringList({u"earlier output"_s, u"converted b.avi -> b.wmv (0.0 s)"_s}) + second);
    // The cursor ends on the row under the block: the two lines above plus the block's own.
    QCOMPARE(screen.cursorRow(), 2 + second.size());
}

void TestProgressView::finishedLines_data()
{
    // The time shows with one decimal, 1.23 as 1.2 and 0.36 as 0.4; refused and skipped lines show
    // no time at all, and a note follows after "; note:".
    QTest::addColumn<FileResult>("result");
    QTest::addColumn<QString>("expected");
    QTest::newRow("converted") << FileResult{u"a.avi"_s, u"a.wmv"_s, FileStatus::converted, 1.23, QString(), {}}
                               << u"converted a.avi -> a.wmv (1.2 s)"_s;
    QTest::newRow("failed")
        << FileResult{u"b.avi"_s, u"b.wmv"_s, FileStatus::failed, 0.36, u"the encoder ended with status 1"_s, {}}
        << u"failed b.avi: the encoder ended with status 1 (0.4 s)"_s;
    QTest::newRow("refused")
        << FileResult{u"c.avi"_s, u"c.wmv"_s, FileStatus::refused, 0.0, u"same output as a/c.avi"_s, {}}
        << u"refused c.avi: same output as a/c.avi"_s;
    QTest::newRow("skipped") << FileResult{u"d.avi"_s, u"d.wmv"_s, FileStatus::skipped, 0.0, u"d.wmv already exists"_s,
                                           {}}
                             << u"skipped d.avi: d.wmv already exists"_s;
    QTest::newRow("hostile names")
        << FileResult{u"it's \"$x\"\n.avi"_s, u"Çé\tñ.wmv"_s, FileStatus::converted, 14.24, QString(), {}}
        << u"converted it's \"$x\"?.avi -> Çé?ñ.wmv (14.2 s)"_s;
    QTest::newRow("converted with a note")
        << FileResult{u"a.avi"_s, u"a.wmv"_s, FileStatus::converted, 3.1, QString(), u"its header\nsays 25:19"_s}
        << u"converted a.avi -> a.wmv (3.1 s); note: its header?says 25:19"_s;
    QTest::newRow("reason on several lines")
        << FileResult{u"e.avi"_s, u"e.wmv"_s, FileStatus::failed, 2.0, u"Invalid data\nfound"_s, {}}
        << u"failed e.avi: Invalid data?found (2.0 s)"_s;
}

void TestProgressView::finishedLines()
{
    QFETCH(FileResult, result);
    QFETCH(QString, expected);
    QCOMPARE(finishedFileLine(result), expected);
}

void TestProgressView::jsonLines_data()
{
    QTest::addColumn<FileResult>("result");
    QTest::addColumn<double>("seconds");
    // Seconds keep three decimals, so 1.23456 becomes 1.235.
    QTest::newRow("converted") << FileResult{u"/v/a.avi"_s, u"/v/a.wmv"_s, FileStatus::converted,
                                             1.23456,       QString(),     {}}
                               << 1.235;
    QTest::newRow("converted with a note")
        << FileResult{u"/v/a.avi"_s, u"/v/a.wmv"_s, FileStatus::converted,
                      2.0,           QString(),     u"the source's header gives 25:19.1, its streams end at 0:03"_s}
        << 2.0;
    QTest::newRow("quotes and backslashes") << FileResult{u"C:\\v\\\"q\" 'a'.avi"_s, u"C:\\v\\\"q\" 'a'.wmv"_s,
                                                          FileStatus::failed,        0.5,
                                                          u"bad \"data\""_s,         {}}
                                            << 0.5;
    QTest::newRow("newline and escape") << FileResult{u"/v/a\nb\x1b.avi"_s,    u"/v/a\nb\x1b.wmv"_s,
                                                      FileStatus::refused,     0.0,
                                                      u"line one\nline two"_s, {}}
                                        << 0.0;
    QTest::newRow("non-ASCII") << FileResult{u"/v/Überlänge 動画 \U0001F600.avi"_s,
                                             u"/o/Überlänge 動画 \U0001F600.wmv"_s,
                                             FileStatus::skipped,
                                             0.0,
                                             u"déjà là"_s,
                                             {}}
                               << 0.0;
    // A negative time is written as 0, and an empty output name is still written.
    QTest::newRow("no output name") << FileResult{u"/v/noext"_s, QString(), FileStatus::refused, -3.0, u"no name"_s, {}}
                                    << 0.0;
}

void TestProgressView::jsonLines()
{
    QFETCH(FileResult, result);
    QFETCH(double, seconds);
    const QByteArray line = fileResultJsonLine(result);
    // Exactly one newline, at the end: any newline in a name or reason must be escaped inside the
    // JSON string.
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject object = document.object();
    // QJsonObject lists its keys sorted, so this checks that all six keys are present, even when
    // empty, and that there are no others.
    QCOMPARE(object.keys(), QStringList({u"input"_s, u"note"_s, u"output"_s, u"reason"_s, u"seconds"_s, u"status"_s}));
    QCOMPARE(object.value(u"input"_s).toString(), result.input);
    QCOMPARE(object.value(u"output"_s).toString(), result.output);
    QCOMPARE(object.value(u"status"_s).toString(), fileStatusName(result.status));
    QCOMPARE(object.value(u"seconds"_s).toDouble(), seconds);
    QCOMPARE(object.value(u"reason"_s).toString(), result.reason);
    QCOMPARE(object.value(u"note"_s).toString(), result.note);
    // Names reach standard output as UTF-8, unchanged.
    const QByteArray inputUtf8 = result.input.toUtf8();
    if (!result.input.contains(u'\n') && !result.input.contains(u'"') && !result.input.contains(u'\\')
        && !result.input.contains(u'\x1b'))
        QVERIFY(line.contains(inputUtf8));
}

void TestProgressView::summary_data()
{
    QTest::addColumn<RunCounts>("counts");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<QString>("expected");
    // Converted always shows; failed, refused and skipped show only when not zero, and the time
    // has one decimal, so 0.01 reads 0.0.
    QTest::newRow("converted and failed")
        << RunCounts{30, 2, 0, 0} << 14.24 << false << u"30 converted, 2 failed in 14.2 s"_s;
    QTest::newRow("all converted") << RunCounts{8, 0, 0, 0} << 3.0 << false << u"8 converted in 3.0 s"_s;
    QTest::newRow("refused") << RunCounts{3, 0, 1, 0} << 1.06 << false << u"3 converted, 1 refused in 1.1 s"_s;
    QTest::newRow("skipped") << RunCounts{0, 0, 0, 5} << 0.2 << false << u"0 converted, 5 skipped in 0.2 s"_s;
    QTest::newRow("everything") << RunCounts{30, 2, 1, 3} << 14.2 << false
                                << u"30 converted, 2 failed, 1 refused, 3 skipped in 14.2 s"_s;
    QTest::newRow("nothing matched") << RunCounts{} << 0.01 << false << u"0 converted in 0.0 s (no files to convert)"_s;
    QTest::newRow("interrupted") << RunCounts{4, 0, 0, 0} << 9.9 << true << u"4 converted in 9.9 s (interrupted)"_s;
    QTest::newRow("interrupted before any") << RunCounts{} << 0.5 << true << u"0 converted in 0.5 s (interrupted)"_s;
}

void TestProgressView::summary()
{
    QFETCH(RunCounts, counts);
    QFETCH(double, seconds);
    QFETCH(bool, interrupted);
    QFETCH(QString, expected);
    QCOMPARE(summaryLine(counts, seconds, interrupted), expected);
}

void TestProgressView::overall_data()
{
    QTest::addColumn<QList<FileWork>>("files");
    QTest::addColumn<std::optional<double>>("percent");
    QTest::addColumn<std::optional<double>>("secondsLeft"); // after 30 s

    const std::optional<double> none;
    // With no length known anywhere, neither percent nor time left can be given, however far the
    // files have got.
    QTest::newRow("no length known") << QList<FileWork>{{none, 0.5}, {none, 0.0}} << none << none;
    // The long file started first is half done, a short one done, two short ones wait: 30 of
    // 70 s. Taking the waiting ones for the mean of the others (25 s) would say 30 of 100.
    QTest::newRow("waiting files weighed by their own length")
        << QList<FileWork>{{40.0, 0.5}, {10.0, 1.0}, {10.0, 0.0}, {10.0, 0.0}} << std::optional<double>(300.0 / 7)
        << std::optional<double>(40.0);
    // The unknown file weighs the mean of 40 and 20, 30 s, for 90 in all; 40 done gives 400/9 %,
    // and the 50 s left at 40 per 30 s take 37.5 s.
    QTest::newRow("unknown length counts as the mean of the known")
        << QList<FileWork>{{40.0, 1.0}, {none, 0.0}, {20.0, 0.0}} << std::optional<double>(400.0 / 9)
        << std::optional<double>(37.5);
    // Nothing done gives 0% but no rate, so no time left.
    QTest::newRow("nothing done yet") << QList<FileWork>{{10.0, 0.0}, {20.0, 0.0}} << std::optional<double>(0.0)
                                      << none;
    // The unknown file takes the mean of the one known length, so all is done: 100% and nothing
    // left.
    QTest::newRow("all done") << QList<FileWork>{{10.0, 1.0}, {none, 1.0}} << std::optional<double>(100.0)
                              << std::optional<double>(0.0);
    // The zero length is replaced by the mean of the known, 10 s: 10 done of 20 is 50%, and 10 s
    // at 10 per 30 s leaves 30 s.
    QTest::newRow("a length of zero counts as unknown")
        << QList<FileWork>{{0.0, 0.0}, {10.0, 1.0}} << std::optional<double>(50.0) << std::optional<double>(30.0);
    // 1.5 is taken as 1, so 10 of 20 s is done: 50%, with 30 s left.
    QTest::newRow("done beyond the whole counts as whole")
        << QList<FileWork>{{10.0, 1.5}, {10.0, 0.0}} << std::optional<double>(50.0) << std::optional<double>(30.0);
}

void TestProgressView::overall()
{
    QFETCH(QList<FileWork>, files);
    QFETCH(std::optional<double>, percent);
    QFETCH(std::optional<double>, secondsLeft);
    // The file counts and elapsed time are passed straight through; only percent and time left are
    // derived from the files.
    const OverallProgress overall = estimateOverall(files, 2, 7, 30.0);
    QCOMPARE(overall.filesDone, 2);
    QCOMPARE(overall.filesTotal, 7);
    QCOMPARE(overall.elapsedSeconds, 30.0);
    QCOMPARE(overall.percent.has_value(), percent.has_value());
    if (percent)
        QVERIFY2(qAbs(*overall.percent - *percent) < 1e-9, qPrintable(QString::number(*overall.percent)));
    QCOMPARE(overall.secondsLeft.has_value(), secondsLeft.has_value());
    if (secondsLeft)
        QVERIFY2(qAbs(*overall.secondsLeft - *secondsLeft) < 1e-9, qPrintable(QString::number(*overall.secondsLeft)));
}

QTEST_GUILESS_MAIN(TestProgressView)
#include "tst_progressview.moc"
