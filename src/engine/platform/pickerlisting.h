#pragma once

#include "util/systemname.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace brevanta {

// What the folder picker needs of the system: folders listed by their native paths, the file
// system's own bytes with "/" between names (on Windows the UTF-8 of the path), so that a name
// that is not valid UTF-8 still names its folder and no other.

// The names of the folders directly in a folder, hidden ones left out, in the order the system
// lists them; each goes to take() until `cancelled` answers true. Nothing when the folder cannot
// be listed. The picker (window/logic/folderpicker.h) sorts them; each system lists
// its own way (pickerlisting_linux.cpp, pickerlisting_win.cpp).
void listPickerFolderNames(const QByteArray &nativeFolder, const std::function<bool()> &cancelled,
                           const std::function<void(const SystemName &name)> &take);

// The native path of a path given as text. Its text again is a SystemName's, lossy for a native
// path that is not valid UTF-8, which the picker tells (pickerRefusal).
QByteArray pickerNativePath(const QString &path);

} // namespace brevanta
