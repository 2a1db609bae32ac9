#include "conversion/encodercommand.h"

namespace brevanta {

std::optional<QString> outputNameFor(const QString &sourceFileName)
{
    const qsizetype lastDot = sourceFileName.lastIndexOf(QLatin1Char('.'));
    if (lastDot < 0)
        return std::nullopt;
    return sourceFileName.left(lastDot) + QStringLiteral(".wmv");
}

QString outputPathFor(const QString &folder, const QString &outputName, QChar separator)
{
    return collapseDoubledSeparators(folder + separator + separator + outputName, separator);
}

QString encoderFileArgument(const QString &path, QChar separator)
{
    const bool fromRoot = path.startsWith(separator);
    // A Windows drive path: "C:" then a separator ("C:name" is relative to the drive's folder).
    const bool fromDrive = separator == u'\\' && path.size() >= 3 && path.at(0).isLetter() && path.at(1) == u':'
                           && path.at(2) == separator;
    if (fromRoot || fromDrive)
        return path;
    return QStringLiteral("file:") + path;
}

ChildCommand encoderCommand(const QString &encoderPath, const QString &source, const QString &output,
                            QChar separator)
{
    ChildCommand command;
    command.program = encoderPath;
    command.arguments = {QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-i"),
                         encoderFileArgument(source, separator), QStringLiteral("-b"), QStringLiteral("1000k"),
                         QStringLiteral("-vcodec"), QStringLiteral("wmv2"), QStringLiteral("-ac"), QStringLiteral("2"),
                         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("asf"),
                         encoderFileArgument(output, separator)};
    command.reportOnStandardOutput = true;
    return command;
}

} // namespace brevanta
