/*
 * Turns run state into text for the terminal and for reports, and writes nothing itself. Widths
 * come from cells(), which splits a string into code points and gives each one 0, 1 or 2 columns.
 * terminalColumns, fitStart and fitEnd measure and cut by those columns, and progressLines uses
 * them to keep each job line and the overall line below the terminal width. redrawSequence and
 * eraseSequence wrap the lines in cursor moves sized by the line count of the last block, which
 * the caller keeps.
 */
#include "cli/progressview.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace brevanta::cli {

using namespace Qt::StringLiterals;

namespace {

bool isBidiControl(char32_t c)
{
    // Code points treated as bidirectional controls; terminalSafe replaces them with "?" so a name
    // cannot reorder the rest of the line.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isWide(char32_t c)
{
    // Code points counted as two columns, by fixed ranges. Any code point outside them that is not
    // zero-width counts as one.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF)
           || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF)
           || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
           || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F)
           || (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

int codePointColumns(char32_t c)
{
    // Marks and format characters take no column of their own; they sit on the cell before them.
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: return 0;
    default: return isWide(c) ? 2 : 1;
    }
}

// The text split into code points, each with its columns.
struct Cell
{
    qsizetype offset;
    qsizetype length;
    int columns;
};

QList<Cell> cells(QStringView text)
{
    QList<Cell> result;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype length = 1;
        // A valid surrogate pair is counted as one code point. A lone surrogate stays a cell of
        // one unit on its own.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        result.append({i, length, codePointColumns(c)});
        i += length;
    }
    return result;
}

constexpr QStringView ellipsis = u"...";

// The text cut to at most `columns`: the end kept (for names, whose end tells them apart) or
// the start kept, with "..." where the cut is.
QString fitStart(QStringView text, int columns)
{
    if (terminalColumns(text) <= columns)
        return text.toString();
    // Too narrow for any text: only as many dots as fit are returned, and none for a zero or
    // negative width.
    if (columns <= ellipsis.size())
        return ellipsis.first(std::max(columns, 0)).toString();
    const QList<Cell> all = cells(text);
    int used = 0;
    qsizetype first = all.size();
    // Takes cells from the end while they fit in the width left after the three-dot marker.
    // Example: at width 10, the 12-column name "abcdefghijkl" keeps its last 7 cells, giving
    // "...fghijkl".
    while (first > 0 && used + all[first - 1].columns <= columns - ellipsis.size()) {
        --first;
        used += all[first].columns;
    }
    // A combining mark without its letter would join the "..."; leave it out.
    while (first < all.size() && all[first].columns == 0)
        ++first;
    // When no cell fit, nothing of the text follows the marker.
    const qsizetype from = first < all.size() ? all[first].offset : text.size();
    return ellipsis.toString() + text.sliced(from).toString();
}

QString fitEnd(QStringView text, int columns)
{
    if (terminalColumns(text) <= columns)
        return text.toString();
    if (columns <= ellipsis.size())
        return ellipsis.first(std::max(columns, 0)).toString();
    int used = 0;
    qsizetype end = 0;
    // Takes cells from the start while they fit. A wide cell that would cross the limit ends the
    // cut, so the result can be one column short of the width.
    for (const Cell &cell : cells(text)) {
        if (used + cell.columns > columns - ellipsis.size())
            break;
        used += cell.columns;
        end = cell.offset + cell.length;
    }
    return text.first(end).toString() + ellipsis.toString();
}

QString percentText(std::optional<double> percent)
{
    if (!percent || !std::isfinite(*percent))
        return u"--%"_s;
    // Floored, so 99.9 shows as 99% and a file reads 100% only when it is done; values outside 0
    // to 100 are clamped.
    return u"%1%"_s.arg(int(std::floor(std::clamp(*percent, 0.0, 100.0))));
}

QString runClockText(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return u"--:--"_s;
    // Negative seconds show as 0:00, and fractions are dropped. Example: 3725 s gives hours 1,
    // minutes 2, secs 5, shown as "1:02:05"; 125 s gives "2:05".
    const qint64 total = qint64(std::max(*seconds, 0.0));
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 secs = total % 60;
    if (hours > 0)
        return u"%1:%2:%3"_s.arg(hours).arg(minutes, 2, 10, QChar(u'0')).arg(secs, 2, 10, QChar(u'0'));
    return u"%1:%2"_s.arg(minutes).arg(secs, 2, 10, QChar(u'0'));
}

QString secondsText(double seconds)
{
    // One decimal place; a non-finite or negative time reads 0.0.
    return QString::number(std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0, 'f', 1);
}

} // namespace

QString terminalSafe(QStringView text)
{
    QString result;
    result.reserve(text.size());
    // Works on UTF-16 units. A valid pair is copied whole, and each lone surrogate, control or
    // bidirectional character becomes a single "?".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result.append(c);
            result.append(text[++i]);
        } else if (c.isSurrogate() || c.category() == QChar::Other_Control || isBidiControl(c.unicode())) {
            result.append(u'?');
        } else {
            result.append(c);
        }
    }
    return result;
}

int terminalColumns(QStringView text)
{
    int total = 0;
    for (const Cell &cell : cells(text))
        total += cell.columns;
    return total;
}

QStringList progressLines(const ProgressState &state, int columns)
{
    // One column is held back from the width, and a zero or negative width leaves none.
    const int usable = std::max(columns - 1, 0);
    QStringList lines;
    for (const JobProgress &job : state.jobs) {
        const QString prefix = percentText(job.percent).rightJustified(4) + u"  "_s;
        const QString name = terminalSafe(job.input);
        // When the percent and the marker fit, the name is cut from its start so its end stays
        // visible; otherwise the prefix and the name are cut together from the end. Example: width
        // 20 leaves 19 usable columns, the prefix " 42%  " takes 6, and the name gets 13.
        if (prefix.size() + ellipsis.size() < usable)
            lines.append(prefix + fitStart(name, usable - int(prefix.size())));
        else
            lines.append(fitEnd(prefix + name, usable));
    }
    const OverallProgress &all = state.overall;
    // The overall line is cut from its end, so the file counts at its start stay visible the
    // longest.
    const QString overall = u"%1/%2 files  %3  elapsed %4  left %5"_s.arg(
        QString::number(all.filesDone), QString::number(all.filesTotal), percentText(all.percent),
        runClockText(all.elapsedSeconds), runClockText(all.secondsLeft));
    lines.append(fitEnd(overall, usable));
    return lines;
}

OverallProgress estimateOverall(const QList<FileWork> &files, int filesDone, int filesTotal, double elapsedSeconds)
{
    OverallProgress overall;
    overall.filesDone = filesDone;
    overall.filesTotal = filesTotal;
    overall.elapsedSeconds = elapsedSeconds;
    double knownSeconds = 0.0;
    int known = 0;
    for (const FileWork &file : files) {
        // A length of zero or less counts as unknown.
        if (file.seconds && *file.seconds > 0.0) {
            knownSeconds += *file.seconds;
            ++known;
        }
    }
    // With no length known, the percent and the time left stay empty and show as "--".
    if (known == 0)
        return overall;
    const double mean = knownSeconds / known;
    double done = 0.0;
    for (const FileWork &file : files) {
        const double seconds = file.seconds && *file.seconds > 0.0 ? *file.seconds : mean;
        done += seconds * std::clamp(file.done, 0.0, 1.0);
    }
    // Example: known lengths of 60 and 120 s plus one unknown file give a mean of 90 and a total
    // of 270. With the 60 s file done and the 120 s file half done, done is 120 and the percent is
    // 44.4.
    const double total = knownSeconds + double(files.size() - known) * mean;
    const double fraction = std::clamp(done / total, 0.0, 1.0);
    overall.percent = fraction * 100.0;
    if (fraction > 0.0)
        overall.secondsLeft = elapsedSeconds * (1.0 - fraction) / fraction;
    return overall;
}

QString redrawSequence(const QStringList &lines, int previousLineCount)
{
    // The erase comes first, so the new block starts where the old one began.
    QString sequence = eraseSequence(previousLineCount);
    for (const QString &line : lines)
        sequence += line + u'\n';
    return sequence;
}

QString eraseSequence(int previousLineCount)
{
    // Carriage return, cursor up over the old block, clear from there to the end of the screen.
    if (previousLineCount <= 0)
        return u"\r\x1b[J"_s;
    // The count goes into the cursor-up sequence: after a 3-line block, the cursor moves up 3
    // lines before the clear.
    return u"\r\x1b[%1A\x1b[J"_s.arg(previousLineCount);
}

QString fileStatusName(FileStatus status)
{
    switch (status) {
    case FileStatus::converted: return u"converted"_s;
    case FileStatus::failed: return u"failed"_s;
    case FileStatus::refused: return u"refused"_s;
    case FileStatus::skipped: return u"skipped"_s;
    }
    // Reached only for a value that is outside the enumerators.
    Q_UNREACHABLE();
    return QString();
}

QString finishedFileLine(const FileResult &result)
{
    // Every field that comes from outside passes through terminalSafe, so a file name cannot end
    // the line or move the cursor.
    QString line = fileStatusName(result.status) + u' ' + terminalSafe(result.input);
    if (result.status == FileStatus::converted)
        line += u" -> "_s + terminalSafe(result.output);
    if (!result.reason.isEmpty())
        line += u": "_s + terminalSafe(result.reason);
    // Only encodes that ran carry a time; refused and skipped files are decided before any encode.
    if (result.status == FileStatus::converted || result.status == FileStatus::failed)
        line += u" ("_s + secondsText(result.seconds) + u" s)"_s;
    if (!result.note.isEmpty())
        line += u"; note: "_s + terminalSafe(result.note);
    return line;
}

QJsonObject fileResultJson(const FileResult &result)
{
    // A non-finite or negative time is written as 0, and the value is rounded to the millisecond:
    // 1.23456 becomes 1.235.
    const double seconds = std::isfinite(result.seconds) ? std::max(result.seconds, 0.0) : 0.0;
    return QJsonObject{
        {u"input"_s, result.input},
        {u"output"_s, result.output},
        {u"status"_s, fileStatusName(result.status)},
        {u"seconds"_s, std::round(seconds * 1000.0) / 1000.0},
        {u"reason"_s, result.reason},
        {u"note"_s, result.note},
    };
}

QByteArray fileResultJsonLine(const FileResult &result)
{
    // The compact form keeps the object on one line, so each file result takes exactly one line of
    // output.
    return QJsonDocument(fileResultJson(result)).toJson(QJsonDocument::Compact) + '\n';
}

QString summaryLine(const RunCounts &counts, double seconds, bool interrupted)
{
    // The converted count is always listed, even at zero; the other counts appear only when they
    // are not zero.
    QString line = u"%1 converted"_s.arg(counts.converted);
    if (counts.failed > 0)
        line += u", %1 failed"_s.arg(counts.failed);
    if (counts.refused > 0)
        line += u", %1 refused"_s.arg(counts.refused);
    if (counts.skipped > 0)
        line += u", %1 skipped"_s.arg(counts.skipped);
    line += u" in "_s + secondsText(seconds) + u" s"_s;
    if (interrupted)
        line += u" (interrupted)"_s;
    else if (counts.converted + counts.failed + counts.refused + counts.skipped == 0)
        line += u" (no files to convert)"_s;
    return line;
}

} // namespace brevanta::cli
