#pragma once

#include "platform/childjob.h"
#include "util/paths.h"

#include <QChar>
#include <QString>

#include <optional>

namespace brevanta {

// The output file name for a source file name: its last extension replaced by ".wmv"
// ("a.b.avi" gives "a.b.wmv"). Nothing for a name without a dot.
std::optional<QString> outputNameFor(const QString &sourceFileName);

// The output path: the folder, two separators, the name, with doubled separators collapsed. A
// folder that ends with a separator therefore keeps two before the name, which the file system
// reads as one.
QString outputPathFor(const QString &folder, const QString &outputName, QChar separator = nativeSeparator());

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
