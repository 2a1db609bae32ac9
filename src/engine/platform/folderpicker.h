#pragma once

#include "util/paths.h"

#include <QString>

namespace brevanta {

// The folder-picker rules that do not need the dialog itself.

// The folder the picker opens at: the start folder when it names an existing folder, else empty
// (the dialog keeps its own first selection).
QString pickerStartFolder(const QString &startFolder);

// The dialog's answer as callers get it: native separators, no trailing separator except on a
// root; empty when it names no existing folder (a cancel, a vanished folder, a file).
QString pickedFolder(const QString &chosen);

} // namespace brevanta
