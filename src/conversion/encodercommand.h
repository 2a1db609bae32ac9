#pragma once

#include "platform/childjob.h"
#include "util/paths.h"

#include <QChar>
#include <QString>

#include <optional>

// The output file name for a source file name: its last extension replaced by ".wmv"
// ("a.b.avi" gives "a.b.wmv"). Nothing for a name without a dot.
std::optional<QString> outputNameFor(const QString &sourceFileName);

// The output path: the folder, two separators, the name, with doubled separators collapsed. A
// folder that ends with a separator therefore keeps two before the name, which the file system
// reads as one.
QString outputPathFor(const QString &folder, const QString &outputName, QChar separator = nativeSeparator());

// The encoder's command: wmv2 video at 1000 kbit/s, two audio channels, overwrite.
ChildCommand encoderCommand(const QString &encoderPath, const QString &source, const QString &output);

// The same command as one line, the form users and logs see it in.
QString encoderCommandLine(const QString &encoderPath, const QString &source, const QString &output);
