#include "cli/cliplan.h"

#include "conversion/encodercommand.h"
#include "conversion/outputguards.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "util/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// Output paths compared by their folder's real place (links and ".." resolved) and their name,
// as the file system compares names.
QString outputKey(const QString &output)
{
    const QFileInfo info(output);
    QString folder = QFileInfo(info.path()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QFileInfo(info.path()).absoluteFilePath());
    QString key = folder + u'/' + info.fileName();
#ifdef Q_OS_WIN
    key = key.toCaseFolded();
#endif
    return key;
}

// A folder without its trailing separators ("dir/" gives "dir"), so the output path has one
// separator before the name; a root stays as it is.
QString folderForOutput(QString folder)
{
    const QChar separator = nativeSeparator();
    while (folder.size() > 1 && folder.endsWith(separator) && !folder.chopped(1).endsWith(u':')
           && folder.count(separator) < folder.size())
        folder.chop(1);
    return folder;
}

} // namespace

std::optional<QString> cliOutputPath(const QString &source, const QString &outputDir)
{
    const std::optional<QString> name = outputNameFor(NameOfPath(source));
    if (!name)
        return std::nullopt;
    // A bare name stays bare, so "a.avi" gives "a.wmv" in the working folder.
    if (outputDir.isEmpty() && NameOfPath(source) == source)
        return *name;
    const QString folder = folderForOutput(outputDir.isEmpty() ? FolderOfPath(source) : outputDir);
    if (folder.endsWith(nativeSeparator())) // a root
        return folder + *name;
    return outputPathFor(folder, *name);
}

QList<PlannedFile> planFiles(const QStringList &sources, const QString &outputDir, bool skipExisting)
{
    RunGuards guards;
    for (const QString &source : sources)
        guards.addSource(source);

    QList<PlannedFile> plan;
    QHash<QString, QString> outputOwners;  // output key -> the input that has it
    QHash<QString, QString> sourcesSeen;   // file identity -> the input first naming it
    for (const QString &source : sources) {
        PlannedFile file{source, {}, std::nullopt, {}};
        const auto refuse = [&file](const QString &reason) {
            file.verdict = FileStatus::refused;
            file.reason = reason;
        };
        const std::optional<QString> output = cliOutputPath(source, outputDir);
        if (output)
            file.output = *output;
        const QString identity = platform::fileIdentity(source);

        if (const std::optional<QString> refusal = sourceRefusal(source)) {
            refuse(*refusal);
        } else if (!output) {
            refuse(u"The file name has no extension, so it gives no output name."_s);
        } else if (sourcesSeen.contains(identity)) {
            file.verdict = FileStatus::skipped;
            file.reason = u"The same file as the earlier input %1; it is converted once."_s.arg(sourcesSeen.value(identity));
        } else if (const auto owner = outputOwners.constFind(outputKey(*output)); owner != outputOwners.cend()) {
            refuse(u"Its output %1 is also the output of the earlier input %2; only that one is converted."_s.arg(
                *output, *owner));
        } else if (const std::optional<QString> refusal = outputNameRefusal(*output)) {
            refuse(*refusal);
        } else if (const std::optional<QString> refusal = guards.outputRefusal(source, *output)) {
            refuse(*refusal);
        } else if (skipExisting && platform::fileKind(*output) != platform::FileKind::Missing) {
            file.verdict = FileStatus::skipped;
            file.reason = u"The output is already there."_s;
        }
        if (!identity.isEmpty() && !sourcesSeen.contains(identity))
            sourcesSeen.insert(identity, source);
        if (output && !file.verdict)
            outputOwners.insert(outputKey(*output), source);
        plan.append(file);
    }
    return plan;
}
