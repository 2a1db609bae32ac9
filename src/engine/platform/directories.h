#pragma once

#include "platform/system.h"
#include "util/refusal.h"
#include "util/systemname.h"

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
    SystemName name;
    bool isFolder = false; // a link counts as what it points to
    // A link of another user (isLinkOfAnotherUser): a walk does not follow it.
    bool isLinkOfAnotherUser = false;
    // For a file the listing was asked about: canOpenFile()'s answer, found from the open folder.
    bool isOpenable = false;
};

// As listFolder(), with every entry, those whose names cannot be held as text included.
// listFolder() leaves those out: their decoded name would stand for another file, or none.
// Files for which wanted() answers true are also checked as canOpenFile() would (isOpenable).
void listFolderEntries(const QString &folder, const std::function<void(const FolderEntry &entry)> &take,
                       const std::function<bool(const QString &name)> &wanted = {});

// Attribute values of folders Windows keeps to itself: hidden, system and directory, the
// same with the alias bit (a junction). The folder walk does not enter them.
inline constexpr int kHiddenSystemFolder = 22;
inline constexpr int kHiddenSystemAliasFolder = 1046;

// What the folder walk asks of a path it may enter, in one look where the system allows it.
struct FolderLook
{
    bool isFolder = false;       // links followed
    bool isKeptBySystem = false; // kHiddenSystemFolder or kHiddenSystemAliasFolder
    QString identity;            // as fileIdentity(); empty when it cannot be examined
};
FolderLook lookAtFolder(const QString &path);

// What listFolderCheckingFiles() says of an entry.
struct ListedEntry
{
    bool isFolder = false;
    bool isOpenable = false; // a file wanted() accepted that canOpenFile() accepts
    FolderLook look;         // of a folder, where the listing could tell it (empty identity: not told)
};

// The folders listFolder() would hand over, and the files among its entries that wanted()
// answers true for and canOpenFile() accepts (isOpenable); other files may be left out. The
// files are checked from their open folder, no path looked up again.
void listFolderCheckingFiles(const QString &folder, const std::function<bool(QStringView name)> &wanted,
                             const std::function<void(const QString &name, const ListedEntry &entry)> &take);

// True where names follow Windows' rules (see unusableNameRefusal and reachablePath).
inline constexpr bool kWindowsNames = kWindows;

// Why no file can be opened by this name, a path's last part, here; none when one can. With
// Windows' rules: a character Windows forbids in names (< > " / \ | ? * and control
// characters), which a share written from Linux may hold, and a colon, which names a stream of
// another file. The reason names the character and is a sentence of its own.
Refusal unusableNameRefusal(QStringView name, bool windowsRules = kWindowsNames);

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
