#pragma once

#include "util/paths.h"
#include "util/refusal.h"

#include <QChar>
#include <QString>

#include <optional>

namespace brevanta {

// Where a source's output goes and under which name, one rule for the window and the command
// line.

// The output file name for a source file name: its last extension replaced by ".wmv"
// ("a.b.avi" gives "a.b.wmv"). Nothing for a name without a dot.
std::optional<QString> outputNameFor(const QString &sourceFileName);

// The output path: the folder, two separators, the name, with doubled separators collapsed. A
// folder that ends with a separator therefore keeps two before the name, which the file system
// reads as one.
QString outputPathFor(const QString &folder, const QString &outputName, QChar separator = nativeSeparator());

// Where the outputs go, as the user chose it.
struct OutputPlace
{
    enum Kind { Unchosen, BesideSource, IntoFolder };
    Kind kind = Unchosen;
    QString folder; // for IntoFolder, as given
};

// How the folder and the output name are joined. The window joins as outputPathFor does, so
// its encoder lines and texts keep the doubled separator after a folder that ends with one.
// The command line writes the folder without its trailing separators (a root keeps its own),
// one separator and the name; a source given without a folder gets its output in the working
// folder, as the bare name.
enum class OutputJoin { Collapsed, Single };

// A source's output path, or why it has none.
struct OutputTarget
{
    QString path;    // empty when refused
    Refusal refusal; // none when there is a path
};

OutputTarget outputTarget(const QString &source, const OutputPlace &place, OutputJoin join,
                          QChar separator = nativeSeparator());

} // namespace brevanta
