/*
 * Derives a source's output name and path. The last extension becomes ".wmv", and the folder comes
 * from the chosen OutputPlace. The folder and name are then joined either by collapsing doubled
 * separators or with one separator after the trimmed folder.
 */
#include "conversion/outputrule.h"

namespace brevanta {

std::optional<QString> outputNameFor(const QString &sourceFileName)
{
    const qsizetype lastDot = sourceFileName.lastIndexOf(QLatin1Char('.'));
    // A name with no dot, such as "clip", gives nothing, while "clip." gives "clip.wmv".
    if (lastDot < 0)
        return std::nullopt;
    return sourceFileName.left(lastDot) + QStringLiteral(".wmv");
}

QString outputPathFor(const QString &folder, const QString &outputName, QChar separator)
{
    // The doubled pair gives a separator even when the folder has none; collapseDoubledSeparators
    // then reduces the doubled ones.
    return collapseDoubledSeparators(folder + separator + separator + outputName, separator);
}

namespace {

// Never collapsed: a path that starts with one separator ("\videos" on the current drive)
// would gain a second and name a network server.
QString singleJoin(const QString &folder, const QString &outputName, QChar separator)
{
    if (folder.isEmpty())
        return outputName;
    const QString trimmed = withoutTrailingSeparator(folder, separator);
    // A trimmed folder that still ends with a separator, as a root does, takes the name directly,
    // so no second separator is added.
    return trimmed.endsWith(separator) ? trimmed + outputName : trimmed + separator + outputName;
}

} // namespace

OutputTarget outputTarget(const QString &source, const OutputPlace &place, OutputJoin join, QChar separator)
{
    const std::optional<QString> name = outputNameFor(nameOfPath(source, separator));
    if (!name)
        return {{}, Refusal(QStringLiteral("The file name has no extension, so it gives no output name."))};
    QString folder;
    switch (place.kind) {
    case OutputPlace::Unchosen: return {{}, Refusal(QStringLiteral("No output location is chosen."))};
    case OutputPlace::BesideSource: folder = folderOfPath(source, separator); break;
    case OutputPlace::IntoFolder: folder = place.folder; break;
    }
    return {join == OutputJoin::Collapsed ? outputPathFor(folder, *name, separator)
                                          : singleJoin(folder, *name, separator),
            {}};
}

} // namespace brevanta
