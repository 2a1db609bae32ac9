#include "conversion/encodercommand.h"

#include "platform/directories.h"

namespace brevanta {

QString encoderFileArgument(const QString &path, QChar separator)
{
    // "nul.avi" would open the null device: such a name is given in the form that takes it as is.
    if (const QString reached = reachablePath(path, kWindowsNames && separator == u'\\'); reached != path)
        return reached;
    const bool fromRoot = path.startsWith(separator);
    // A Windows drive path: "C:" then a separator ("C:name" is relative to the drive's folder).
    const bool fromDrive = isDriveRoot(QStringView(path).left(3), separator);
    if (fromRoot || fromDrive)
        return path;
    return QStringLiteral("file:") + path;
}

ChildCommand encoderCommand(const QString &encoderPath, const QString &source, const QString &output, QChar separator)
{
    ChildCommand command;
    command.program = encoderPath;
    // The log marks each line with its level, so that the encoder's errors can be told from its
    // other words; its banner and status lines serve nobody here (progress comes from the
    // report).
    command.arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                         QStringLiteral("-loglevel"),    QStringLiteral("level+info"),
                         QStringLiteral("-progress"),    QStringLiteral("pipe:1"),
                         QStringLiteral("-i"),           encoderFileArgument(source, separator),
                         QStringLiteral("-b"),           QStringLiteral("1000k"),
                         QStringLiteral("-vcodec"),      QStringLiteral("wmv2"),
                         QStringLiteral("-ac"),          QStringLiteral("2"),
                         QStringLiteral("-y"),           QStringLiteral("-f"),
                         QStringLiteral("asf"),          encoderFileArgument(output, separator)};
    command.reportOnStandardOutput = true;
    return command;
}

} // namespace brevanta
