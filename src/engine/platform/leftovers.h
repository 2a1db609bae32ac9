#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace brevanta {

// Removes from the folder the files that runs which are gone left unfinished: entries whose
// names `isLeftover` accepts that are regular files (never links) of the user running the
// program, not empty (a live run's file is empty until it is marked), and that no live run
// holds: a live run marks the file it writes (LiveFileMark), and the mark ends with the run
// however it ends. Nothing else is touched. The number removed.
int removeLeftovers(const QString &folder, const std::function<bool(const QString &name)> &isLeftover);

// Marks a file this run writes, by its name, as a live run's while the object lives, so that
// no other run's removeLeftovers() takes it: from the encode through the rename to its final
// name. The file can be written, renamed and removed meanwhile. Where it cannot be marked
// (a file system without locks) nothing marks it.
class LiveFileMark final
{
    Q_DISABLE_COPY_MOVE(LiveFileMark)

public:
    explicit LiveFileMark(const QString &path);
    ~LiveFileMark();

private:
    qintptr m_handle = -1;
};

} // namespace brevanta
