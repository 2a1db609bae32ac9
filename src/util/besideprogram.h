#pragma once

#include "util/paths.h"

#include <QDir>
#include <QString>

// A companion file of the program: the program folder, one separator and the relative name,
// which is written with "/" and given the platform's separator.
inline QString besideProgram(const QString &programFolder, const QString &relative)
{
    QString folder = QDir::toNativeSeparators(programFolder);
    if (!folder.endsWith(nativeSeparator()))
        folder += nativeSeparator();
    return folder + QDir::toNativeSeparators(relative);
}
