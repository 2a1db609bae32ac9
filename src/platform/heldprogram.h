#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// A program's file held from the moment it was written until the object goes: what a child
// started by its path runs is this file, whatever is done to its folder or name meanwhile
// (ChildJob asks heldDescriptorFor). On Linux a descriptor is kept and the child is started
// from it; on Windows the file is kept open sharing neither writing nor deleting.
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

    // The descriptor to start the held program at this path from; -1 when none is held there.
    static int heldDescriptorFor(const QString &path);

private:
    HeldProgram(QString path, qintptr handle);

    QString m_path;
    qintptr m_handle; // the descriptor, or on Windows the file's handle
};

// Makes the folder reachable by the current user alone (Windows; on Linux it is made so).
bool restrictToCurrentUser(const QString &folder);

// Why another user could rename or replace entries in the folder or any folder above it
// (writable by others without the sticky bit, or owned by someone other than the current
// user or the system); empty when nobody else can.
QString othersCanReplaceEntries(const QString &folder);

