#pragma once

#include <QChar>
#include <QDir>
#include <QString>
#include <QStringView>

namespace brevanta {

// The platform's path separator: "\" on Windows, "/" here. Every path helper takes the
// separator as a parameter so the Windows rules stay testable on any platform.
inline QChar nativeSeparator()
{
    return QDir::separator();
}

// The path up to and including its last separator; empty when it has none.
QString folderOfPath(const QString &path, QChar separator = nativeSeparator());

// The part after the last separator; the whole path when it has none.
QString nameOfPath(const QString &path, QChar separator = nativeSeparator());

// Reduces doubled separators in one left-to-right pass over non-overlapping pairs (two become
// one, three become two). With "\" a leading run becomes exactly two, as a network path
// needs; POSIX has no such paths, so with "/" the leading run is reduced like any other.
QString collapseDoubledSeparators(const QString &path, QChar separator = nativeSeparator());

// A path as a reason or note shows it: every run of separators one separator (the output rule
// may double the one before the name), but for the two that begin a network path on Windows,
// where "/" is written as "\" too.
QString shownPath(QString path, QChar separator = nativeSeparator());

// A drive's root, such as "D:\" (with "\" only; "D:" alone names the drive's current folder).
bool isDriveRoot(QStringView path, QChar separator = nativeSeparator());

// Trailing separators removed, except the one of a root ("/" here, a drive root such as "D:\"
// on Windows).
QString withoutTrailingSeparator(const QString &path, QChar separator = nativeSeparator());

} // namespace brevanta
