#pragma once

#include <QByteArray>
#include <QChar>
#include <QDir>
#include <QString>

class ListControl;

// The platform's path separator: "\" on Windows, "/" here. Every path helper takes the
// separator as a parameter so the Windows rules stay testable on any platform.
inline QChar nativeSeparator() { return QDir::separator(); }

// The path up to and including its last separator; empty when it has none.
QString FolderOfPath(const QString &path, QChar separator = nativeSeparator());

// The part after the last separator; the whole path when it has none.
QString NameOfPath(const QString &path, QChar separator = nativeSeparator());

// Reduces doubled separators in one left-to-right pass over non-overlapping pairs (two become
// one, three become two). With "\" a leading run becomes exactly two, as a network path
// needs; POSIX has no such paths, so with "/" the leading run is reduced like any other.
QString CollapseBackslashes(const QString &path, QChar separator = nativeSeparator());

// Quiet helpers: they never throw.
bool PathExists(const QString &path);
bool IsFolder(const QString &path);
void DeleteFileQuietly(const QString &path); // the name part may hold the wildcards * and ?

// Writes the bytes from the file's first byte, creating the file when missing; an existing
// longer file keeps its tail. Throws Failure when the file cannot be written.
void WriteBytesToFile(const QByteArray &bytes, const QString &path);

// The shell folder with the given id (0 is the desktop), or empty when it cannot be located.
QString GetSpecialFolderPath(int folderId);

// The desktop folder followed by one separator. Throws Failure when there is none.
QString GetDesktopPath();

// True when some row's text equals the text exactly (case-sensitive).
bool ListContainsText(const ListControl &list, const QString &text);
