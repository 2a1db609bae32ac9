#pragma once

#include "util/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace brevanta {

// The folder of an installed tree that holds the companions, relative to the program's folder:
// bin/ and share/brevanta/ stand side by side, whatever the prefix.
inline QString companionShareFolder()
{
    return QStringLiteral("../share/brevanta");
}

// The program folder, one separator and the relative name, which is written with "/" and given
// the platform's separator.
inline QString joinedToProgramFolder(const QString &programFolder, const QString &relative)
{
    QString folder = QDir::toNativeSeparators(programFolder);
    if (!folder.endsWith(nativeSeparator()))
        folder += nativeSeparator();
    return folder + QDir::toNativeSeparators(relative);
}

// A companion file of the program: beside the program when it stands there (as on Windows),
// else in the shared-data folder of an installed tree, found relative to the program, never by
// a prefix built in. When neither has it, the name beside the program, which callers find
// missing and treat as such.
inline QString besideProgram(const QString &programFolder, const QString &relative)
{
    const QString beside = joinedToProgramFolder(programFolder, relative);
    if (QFileInfo::exists(beside))
        return beside;
    const QString shared = QDir::cleanPath(QDir::fromNativeSeparators(programFolder) + QChar(u'/')
                                           + companionShareFolder() + QChar(u'/') + relative);
    if (QFileInfo::exists(shared))
        return QDir::toNativeSeparators(shared);
    return beside;
}

} // namespace brevanta
