#pragma once

#include "platform/pickerlisting.h"
#include "util/paths.h"
#include "util/refusal.h"
#include "util/systemname.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace brevanta::window {

// The folder-picker rules that do not need the dialog itself.

// The folder the picker opens at: the start folder when it names an existing folder, else the
// user's desktop folder (the Desktop of the platform's own browse dialog), else the home folder.
QString pickerStartFolder(const QString &startFolder);

// The dialog's answer as callers get it: native separators, no trailing separator except on a
// root; empty when it names no existing folder (a cancel, a vanished folder, a file).
QString pickedFolder(const QString &chosen);

// Folders as the picker holds them: by their native paths, the file system's own bytes with "/"
// between names (on Windows the UTF-8 of the path), so that a name that is not valid UTF-8
// still names its folder and no other.

// The folders the tree starts from: "/" on POSIX, the drives on Windows.
QList<QByteArray> pickerRoots();

// The names of the folders directly in a folder, hidden ones left out, sorted by their shown
// forms (letter case aside). Empty when the folder cannot be listed. It may take long on a big
// or distant folder: the picker runs it away from the window's thread, and stops it by
// `cancelled`.
QList<SystemName> listPickerFolders(const QByteArray &nativeFolder, const std::function<bool()> &cancelled = {});

// The native path of a folder within its parent's.
QByteArray pickerChildPath(const QByteArray &nativeParent, const QByteArray &name);

// Why a folder cannot be chosen, in the words of a refused drop; none when it can. A path that
// is not valid UTF-8 would, as text, name another folder or none.
Refusal pickerRefusal(const QByteArray &nativePath);

} // namespace brevanta::window
