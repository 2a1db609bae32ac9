#pragma once

#include "platform/childjob.h"
#include "util/paths.h"

#include <QChar>
#include <QString>

namespace brevanta {

// A path as the encoder must be given it to take it for a file. The encoder reads "name:rest"
// as an address ("udp:...", "file:...") and "-" as its standard input, so a relative path is
// marked "file:"; an absolute one cannot be mistaken and stays as it is.
QString encoderFileArgument(const QString &path, QChar separator = nativeSeparator());

// The encoder's command: wmv2 video at 1000 kbit/s, two audio channels, overwrite. Both paths
// are given as encoderFileArgument makes them. The encoder also writes its machine-readable
// report to standard output, and is told the output's format, which a descriptor's name
// (handedFileName) does not give by its extension.
ChildCommand encoderCommand(const QString &encoderPath, const QString &source, const QString &output,
                            QChar separator = nativeSeparator());

} // namespace brevanta
