#pragma once

#include "util/systemname.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace brevanta {

// A program's file held from the moment it was written until the object goes: a child whose
// command names it (ChildCommand::heldProgram) runs this file, whatever is done to its folder
// or name meanwhile. On Linux a descriptor is kept and the child is started from it; on
// Windows the file is kept open sharing neither writing nor deleting, and the child started by
// its path. heldprogram_linux.cpp and heldprogram_win.cpp hold each system's part of this
// file's classes.
class HeldProgram final
{
    Q_DISABLE_COPY_MOVE(HeldProgram)

public:
    ~HeldProgram();

    // Linux: the bytes in a sealed in-memory file, known to children by the path given, which
    // stands for it and names no file. No folder or mount option can stop it from running.
    // Null where the system offers none that may run (elsewhere always); why then says why.
    static std::unique_ptr<HeldProgram> inMemory(const QByteArray &bytes, const QString &path, QString *why);

    // Writes the bytes as a new file at the path (nothing may be there) that its owner may
    // run, and holds it. Throws Failure naming the folder when it cannot: no space left, a
    // folder whose mount forbids running programs, or another reason.
    static std::unique_ptr<HeldProgram> written(const QByteArray &bytes, const QString &path);

    QString path() const { return m_path; }
    // Linux: the descriptor to start the program from; Windows: the file's handle.
    qintptr handle() const { return m_handle; }

private:
    friend class HeldFolder;
    HeldProgram(QString path, qintptr handle);

    QString m_path;
    qintptr m_handle; // the descriptor, or on Windows the file's handle
};

// A path as the system holds it, for the system's calls: on Linux the name's own bytes; on
// Windows its text.
SystemName systemPath(const QString &path);

// A folder opened once, every link and folder on the way to it checked, and held: every later
// step inside it (making a folder, writing a program, taking a lock, removing) is done
// relative to what was opened, so a link or folder on the way that is re-pointed or renamed
// afterwards cannot redirect it. On Linux the folder's descriptor is held. On Windows its
// handle is, which keeps it from being renamed or removed, and later steps use the path the
// system resolved when it was opened, with no link left in it.
class HeldFolder final
{
    Q_DISABLE_COPY_MOVE(HeldFolder)

public:
    ~HeldFolder();

    // Opens the folder, following links. Null when another user could rename or replace an
    // entry in it or on the way to it: a folder writable by others without the sticky bit, a
    // folder or a link owned by someone other than the current user or the system (*unsafe
    // says which and how); or when it cannot be opened (*why says why, *missing when nothing
    // is there).
    static std::unique_ptr<HeldFolder> open(const SystemName &path, QString *unsafe, QString *why = nullptr,
                                            bool *missing = nullptr);

    // As given, for messages.
    QString path() const { return m_path; }

    // A new folder inside, for the current user alone, named the prefix and six characters,
    // held as this one is and removed with everything in it when the object goes. Null when
    // it cannot be made: *why says why, *noSpace when there is no space left.
    std::unique_ptr<HeldFolder> makeFolder(const QString &prefix, QString *why, bool *noSpace);

    // Takes the lock that tells other runs this folder's run is alive, as a file of this name,
    // held until the object goes or the process ends, however it ends. False when it cannot.
    bool takeLock(const QString &name, QString *why, bool *noSpace);

    // Writes the bytes as a new file of this name that its owner may run, and holds it (see
    // HeldProgram::written). Throws Failure naming this folder when it cannot.
    std::unique_ptr<HeldProgram> writeProgram(const QString &name, const QByteArray &bytes);

    // Removes the folders inside whose names start with the prefix, that are the current
    // user's own and no links, and whose run has died: the lock of that name in it is free,
    // or, without one, it has not changed for the grace time (a run may be making it now).
    void removeAbandonedFolders(const QString &prefix, const QString &lockName, qint64 graceSeconds);

private:
    HeldFolder(QString path, qintptr handle);
    // Six letters or digits for a name no other run guesses.
    static QString randomSuffix();

    QString m_path;
    qintptr m_handle = -1; // Linux: the descriptor; Windows: the folder's handle
    qintptr m_lock = -1;   // the lock's descriptor or handle, once taken
    // Made by makeFolder, so removed when the object goes: Linux, the descriptor of the folder
    // it is in and its name there; Windows, its resolved path.
    qintptr m_parent = -1;
    QString m_name;
    QString m_resolved; // Windows: the folder's path with every link resolved
};

} // namespace brevanta
