#pragma once

#include "util/refusal.h"

#include <QString>

#include <functional>

namespace brevanta::cli {

// One input of a command-line run: a file given or found, and why it is refused before any
// plan when it already is (a name that cannot be held exactly, a folder that cannot be searched).
struct CliSource
{
    QString input;
    Refusal refusal;   // none: the plan decides
    Refusal skip = {}; // skipped without a look, not refused (a link another user could re-point)
};

// Hands over every regular file (links followed) below the folder whose name matches the
// pattern, whatever its name's script, hidden and "~" names included, as `find` does: each
// folder's files in name order, then its sub-folders. A name that is not valid UTF-8 and a
// folder that cannot be searched are handed over refused, with the reason; a folder reached
// again through a link is not walked twice. A link of another user, to a matching file or to a
// folder, is not followed: it is handed over skipped, with the reason. `keepGoing` is asked
// before each sub-folder.
void walkCliFolder(const QString &folder, const QString &pattern, const std::function<void(const CliSource &)> &take,
                   const std::function<bool()> &keepGoing);

} // namespace brevanta::cli
