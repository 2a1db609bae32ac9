#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace brevanta::window {

class ErrorReporter;

// What the folder walk asks of the world, each replaceable so a test can give what POSIX never
// produces (the system bit) or a listing that fails in a chosen way. Every member defaults to
// the platform's own answer, or to nothing.
struct FolderScanSource
{
    // The attribute value of a path, -1 when it cannot be read.
    using Attributes = std::function<int(const QString &path)>;
    // Hands every sub-folder name of the folder to the callback in the listing's order. Throws Failure when the folder
    // cannot be listed: PermissionDenied or PathNotFound, or another number for other failures.
    using SubFolders = std::function<void(const QString &folder, const std::function<void(const QString &name)> &take)>;

    Attributes attributes;
    SubFolders subFolders;
    // Lets window events run, where the caller wants them to during the walk (the window does);
    // asked once per folder and sub-folder. Nothing, when not given.
    std::function<void()> pendingEvents;
    // True once the program is ending (the window closed while events ran): the walk stops at
    // its next step and no row is added. Never, when not given.
    std::function<bool()> ending;
};

// Appends to the folder list (entries end with the separator) every folder below its entries,
// level by level. Folders whose attribute value is exactly 22 or 1046 (unless a root), paths of
// 260 characters or more, unsafe names and folders this walk has already entered (a link back
// up, a ring of links) are not entered; a folder that cannot be listed for lack of permission
// or because it vanished is removed from the list. Other failures go to the reporter, and the
// walk goes on with its next step. Once source.ending answers true the walk stops where it is.
void gatherSubfolders(QStringList &folders, bool recurse, ErrorReporter &reporter, const FolderScanSource &source = {});

// The names of the files in the folder that match the wildcard pattern ("*" any run, "?" one
// character, letter case ignored, a final ".*" also matching names without an extension),
// hidden ones included, kept only when canOpenFile accepts them; listing order. Empty when
// the folder cannot be listed.
QStringList listFiles(const QString &folder, const QString &pattern);

// True when the walk must not enter a folder of this name: a character whose Windows-1252 code
// is below 32, from 127 to 159, or 63 ("?"), or that Windows-1252 cannot write at all.
bool hasUnsafeName(const QString &name);

// Matches a name against a wildcard pattern as the directory search does.
bool matchesWildcard(QStringView name, QStringView pattern);

// The rows adding a folder tree gives: every file of the pattern in the folder and the folders
// the walk accepts below it, folder by folder, skipping names beginning with "~" and files whose
// attribute value is exactly 34; each row's doubled separators collapsed. Once source.ending
// answers true no further folder is visited and no further row is added.
void addFolderTreeFiles(const QString &folder, const QString &pattern, ErrorReporter &reporter,
                        const std::function<void(const QString &row)> &addRow, const FolderScanSource &source = {});

} // namespace brevanta::window
