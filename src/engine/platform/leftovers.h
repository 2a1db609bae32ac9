#pragma once

#include <QString>

#include <functional>

namespace brevanta {

// Removes from the folder the files that runs which are gone left unfinished: entries whose
// names `isLeftover` accepts that are regular files (never links) of the user running the
// program, not empty (a live run's file is empty until it is marked), and that no live run
// holds. On Linux a live run marks the file it writes with a lock (OpenRegularFile); on
// Windows the encoder's open file cannot be deleted. Nothing else is touched. The number
// removed.
int removeLeftovers(const QString &folder, const std::function<bool(const QString &name)> &isLeftover);

} // namespace brevanta
