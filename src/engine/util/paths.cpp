/*
 * Path string helpers that take the separator as an argument. folderOfPath and nameOfPath split at
 * the last separator. collapseDoubledSeparators and shownPath reduce runs of separators, keeping
 * two leading ones for a network path with "\". withoutTrailingSeparator chops separators but
 * stops at a root.
 */
#include "util/paths.h"

namespace brevanta {

namespace {

// One pass over non-overlapping pairs: "a\\\\b" (four) gives "a\\b" (two).
QString collapsePairs(QStringView text, QChar separator)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text[i]);
        // With three in a row, the first is kept, the second skipped and the third kept: two
        // remain.
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator)
            ++i;
    }
    return result;
}

} // namespace

QString folderOfPath(const QString &path, QChar separator)
{
    const qsizetype last = path.lastIndexOf(separator);
    // "C:\x\a.avi" gives "C:\x\"; with no separator, last is -1.
    return last < 0 ? QString() : path.left(last + 1);
}

QString nameOfPath(const QString &path, QChar separator)
{
    // With no separator, lastIndexOf gives -1, so mid starts at 0.
    return path.mid(path.lastIndexOf(separator) + 1);
}

QString collapseDoubledSeparators(const QString &path, QChar separator)
{
    if (separator != QLatin1Char('\\') || !path.startsWith(separator)) {
        // Most paths have no pair: given back as they are, not copied a character at a time.
        const QChar pair[] = {separator, separator};
        if (!QStringView(path).contains(QStringView(pair, 2)))
            return path;
        return collapsePairs(path, separator);
    }
    // "\\\\srv\\a" (four, then two) gives firstOther 4, and the rest collapses to "srv\a" behind
    // two separators; a single leading "\" also comes out as two.
    qsizetype firstOther = 1;
    while (firstOther < path.size() && path[firstOther] == separator)
        ++firstOther;
    return QString(2, separator) + collapsePairs(QStringView(path).mid(firstOther), separator);
}

QString shownPath(QString path, QChar separator)
{
    if (separator == u'\\')
        path.replace(u'/', separator);
    const bool network = separator == u'\\' && path.startsWith(QString(2, separator));
    QString shown;
    shown.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        // Unlike collapseDoubledSeparators, a whole run collapses to one; only the second
        // character of a network prefix may follow a separator.
        if (path[i] == separator && !shown.isEmpty() && shown.back() == separator && !(network && i == 1))
            continue;
        shown.append(path[i]);
    }
    return shown;
}

bool isDriveRoot(QStringView path, QChar separator)
{
    return separator == u'\\' && path.size() == 3 && path.at(0).isLetter() && path.at(1) == u':'
           && path.at(2) == separator;
}

QString withoutTrailingSeparator(const QString &path, QChar separator)
{
    QString result = path;
    // size > 1 keeps a lone "/"; a drive root such as "D:\" keeps its separator, so "D:\\" stops
    // at "D:\".
    while (result.size() > 1 && result.endsWith(separator) && !isDriveRoot(result, separator))
        result.chop(1);
    return result;
}

} // namespace brevanta
