#pragma once

#include "util/systemname.h"

#include <QByteArray>
#include <QString>

namespace brevanta {

// File-system facts that differ between Windows and POSIX, answered in one place.
// Windows attribute bits; on POSIX the nearest honest equivalents (see attributes()).
enum Attribute : int {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrDirectory = 16,
    AttrArchive = 32,
    AttrAlias = 1024,
};

// The attribute value of the entry at the path, or -1 when it cannot be read. On POSIX:
// read-only when the user may not write, hidden for names beginning with ".", archive on every
// regular file, alias for a symbolic link, system never.
int fileAttributes(const QString &path);

// False when fileAttributes() cannot give a file of this name the hidden bit, so a look at the
// file is not needed to know it is not hidden: on POSIX only a name beginning with "." is
// hidden; on Windows any file may be.
bool mayBeHidden(const QString &name);

// Renames the file over the target in one step, replacing a file or link there (the link
// itself, never what it points to). False when that cannot be done; *why then says why in the
// system's words ("The process cannot access the file because it is being used by another
// process").
bool replaceFile(const QString &from, const QString &to, QString *why = nullptr);

// True when the file belongs to the user running the program: its owner on POSIX, the owner
// in its security descriptor, compared with the process's own user, on Windows.
bool isOwnedByCurrentUser(const QString &path);

// True when the entry itself (a link is not followed) belongs to the user running the program
// or to the system (root; on Windows SYSTEM or the Administrators). False when it cannot be told.
bool hasTrustedOwner(const QString &path);

// True when the entry at the path is itself a link (a symbolic link, or a junction on Windows)
// that belongs to neither the user running the program nor the system: its owner can re-point
// it at any time, so a walk does not follow it (as `find -P` follows no link).
bool isLinkOfAnotherUser(const QString &path);

// What tells one file from another that took its identity (fileIdentity) after it was
// removed: its size, last change and, where the system keeps it, its birth (links followed).
// Empty when the path cannot be examined.
QString fileStamp(const QString &path);

// The system's words for an error number (errno on POSIX, a system error code on Windows),
// without a closing period, so they can stand inside a sentence.
QString systemMessage(int error);

// What kind of thing a path names, links followed.
enum class FileKind { Missing, Regular, Folder, Other /* pipe, socket, device */ };
FileKind fileKind(const QString &path);

// Gives a file this program made the mode a new file of the user gets (the user's umask), not
// a private temporary mode, less what `source` withholds from others: a file made from it is
// never readable by more people than it. Nothing to do on Windows.
bool giveUsualNewFileMode(const QString &path, const QString &source = {});

// Lets the owner run the file; false when that cannot be done.
bool makeExecutable(const QString &path);

// The folder for temporary files as the system names it (see systemPath): the "TEMP" variable
// when it is set and not empty, else the platform's own temporary folder (never the root of a
// drive), nothing added. On Linux TEMP's own bytes, which need not be UTF-8, so a folder whose
// name is not is found all the same.
SystemName temporaryFolderSystemPath();

// The path and system helpers that touch the file system.

// Quiet helpers: they never throw.
bool pathExists(const QString &path);
bool isFolder(const QString &path);

// The shell folder with the given id (0 is the desktop), or empty when it cannot be located.
QString specialFolderPath(int folderId);

// The desktop folder followed by one separator. Throws Failure when there is none.
QString desktopPath();

// A regular file opened to be handed to a child (ChildCommand::handedFiles): opening never
// waits on a pipe or a device and never follows a link at the name itself, and a file that is
// not regular by the time it is open is turned down. A file opened for reading is turned down
// when a link of another user is on the way to it, or the name no longer leads to it once it
// is open (a swap). The descriptor is closed when the object goes.
// Linux only: elsewhere nothing is opened and why() says so.
class OpenRegularFile final
{
    Q_DISABLE_COPY_MOVE(OpenRegularFile)

public:
    // CreatingNew makes the file, private to its owner, and fails when the name is taken.
    enum Access { Reading, CreatingNew };
    OpenRegularFile(const QString &path, Access access);
    ~OpenRegularFile();

    int descriptor() const { return m_descriptor; }
    // Empty when open; else the system's words ("Permission denied"), or that it is not a
    // regular file.
    QString why() const { return m_why; }
    // True when CreatingNew failed only because something has the name already.
    bool nameWasTaken() const { return m_nameTaken; }

    // Its size now, or -1.
    qint64 size() const;
    // True when the path names this very file now.
    bool isAt(const QString &path) const;
    // Where this file is now, wherever its folder was moved; empty when it has no name left.
    QString whereNow() const;

private:
    int m_descriptor = -1;
    QString m_why;
    bool m_nameTaken = false;
};

// True when fewer than `needed` descriptors are free: tried by opening them, as a start would.
// Always false where the system sets no such small limit (Windows).
bool fewerDescriptorsThan(int needed);

} // namespace brevanta
