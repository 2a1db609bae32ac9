#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace brevanta {

// Folder listings and file facts for the folder scan, answered in one place.
// Hands every entry of the folder but "." and ".." to the callback in the order the platform
// lists them, with whether it is a folder (a link counts as what it points to); a link of
// another user is left out, as a file that cannot be taken. Throws Failure
// when the folder cannot be listed: PermissionDenied, PathNotFound (missing, not a folder, a
// ring of links) or PathFileAccess for other causes.
void listFolder(const QString &folder, const std::function<void(const QString &name, bool isFolder)> &take);

// One entry of a folder as listFolderEntries() hands it over.
struct FolderEntry
{
    QString name;           // decoded; lossy when the name is not faithful
    QByteArray nativeName;  // the name's bytes as the file system holds them
    bool isFolder = false;  // a link counts as what it points to
    bool isFaithful = true; // the decoded name names this entry and no other
    // A link of another user (isLinkOfAnotherUser): a walk does not follow it.
    bool isLinkOfAnotherUser = false;
};

// As listFolder(), with every entry, those whose names cannot be held as text included.
// listFolder() leaves those out: their decoded name would stand for another file, or none.
void listFolderEntries(const QString &folder, const std::function<void(const FolderEntry &entry)> &take);

// True where names follow Windows' rules (see unusableNameReason and reachablePath).
#ifdef Q_OS_WIN
inline constexpr bool kWindowsNames = true;
#else
inline constexpr bool kWindowsNames = false;
#endif

// Why no file can be opened by this name, a path's last part, here; empty when one can. With
// Windows' rules: a character Windows forbids in names (< > " / \ | ? * and control
// characters), which a share written from Linux may hold, and a colon, which names a stream of
// another file. The reason names the character and is a sentence of its own.
QString unusableNameReason(QStringView name, bool windowsRules = kWindowsNames);

// True for a name Windows keeps for a device, with Windows' rules (see reachablePath).
bool isDeviceName(QStringView name, bool windowsRules = kWindowsNames);

// The path in the form that reaches the file it names. With Windows' rules, a path whose last
// name Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any
// extension: "nul.avi" opens the null device) or ends in a dot or a blank (which Windows strips,
// reaching another file) is given absolute in the "\\?\" form, which takes a name as it is;
// every other path is returned as given.
QString reachablePath(const QString &path, bool windowsRules = kWindowsNames);

// One text per file, the same for every spelling of it (links followed): device and inode on
// POSIX, volume serial number and file index on Windows. Empty when the path cannot be examined.
QString fileIdentity(const QString &path);

// True for a root folder: "/" on POSIX (however many separators), a drive or share root on
// Windows.
bool isRootFolder(const QString &path);

// True when the path names a regular file (links followed) that the program can open for
// reading. Pipes, sockets and devices answer false without being opened; nothing stays open.
bool canOpenFile(const QString &path);

} // namespace brevanta
