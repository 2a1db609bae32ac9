/*
 * Builds the output name, output path and argument list for one encode, and the one-line form of
 * that same command, so what is shown matches what runs.
 */
#include "conversion/encodercommand.h"

std::optional<QString> outputNameFor(const QString &sourceFileName)
{
    const qsizetype lastDot = sourceFileName.lastIndexOf(QLatin1Char('.'));
    if (lastDot < 0)
        return std::nullopt;
    // For example, "clip.avi" gives "clip.wmv", and ".avi" has its dot at 0, so it gives just
    // ".wmv".
    return sourceFileName.left(lastDot) + QStringLiteral(".wmv");
}

QString outputPathFor(const QString &folder, const QString &outputName, QChar separator)
{
    // For example, folder "C:\out" and "a.wmv" join as "C:\out\\a.wmv", which collapses to
    // "C:\out\a.wmv".
    return CollapseBackslashes(folder + separator + separator + outputName, separator);
}

ChildCommand encoderCommand(const QString &encoderPath, const QString &source, const QString &output)
{
    return {encoderPath,
            {QStringLiteral("-i"), source, QStringLiteral("-b"), QStringLiteral("1000k"),
             QStringLiteral("-vcodec"), QStringLiteral("wmv2"), QStringLiteral("-ac"), QStringLiteral("2"),
             QStringLiteral("-y"), output}};
}

QString encoderCommandLine(const QString &encoderPath, const QString &source, const QString &output)
{
    const ChildCommand command = encoderCommand(encoderPath, source, output);
    QString line = command.program;
    for (const QString &argument : command.arguments) {
        // Source and output are found by comparing values and quoted, so a path with spaces reads
        // as one argument in the shown line.
        const bool isPath = argument == source || argument == output;
        line += QLatin1Char(' ') + (isPath ? QLatin1Char('"') + argument + QLatin1Char('"') : argument);
    }
    return line;
}
