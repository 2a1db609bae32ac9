#include "cli/cliplan.h"

#include "conversion/outputguards.h"
#include "conversion/outputrule.h"
#include "platform/directories.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace brevanta::cli {

using namespace Qt::StringLiterals;

namespace {

// Output paths compared by their folder's identity (links, "..", and a case-folding file
// system's spellings resolved) and their name as the most lenient file system compares names:
// Unicode NFC, case folded. A name folded alike is one output everywhere: simpler, and safe.
QString outputKey(const QString &output)
{
    const QFileInfo info(output);
    QString folder = fileIdentity(info.path());
    if (folder.isEmpty())
        folder = QDir::cleanPath(QFileInfo(info.path()).absoluteFilePath());
    return folder + u'/' + info.fileName().normalized(QString::NormalizationForm_C).toCaseFolded();
}

OutputTarget outputTargetFor(const QString &source, const QString &outputDir)
{
    const OutputPlace place = outputDir.isEmpty() ? OutputPlace{OutputPlace::BesideSource, {}}
                                                  : OutputPlace{OutputPlace::IntoFolder, outputDir};
    return outputTarget(source, place, OutputJoin::Single);
}

} // namespace

Refusal readRefusal(const QString &source)
{
    if (fileKind(source) != FileKind::Regular)
        return {};
    QFile file(source);
    if (file.open(QIODevice::ReadOnly))
        return {};
    // The system's words end with a period of their own on Windows ("Sharing violation.").
    QString why = file.errorString();
    while (why.endsWith(u'.'))
        why.chop(1);
    return Refusal(u"The file cannot be read: %1."_s.arg(why));
}

QList<PlannedFile> planFiles(const QList<CliSource> &sources, const QString &outputDir, bool skipExisting,
                             RunGuards &guards)
{
    for (const CliSource &given : sources) {
        if (!given.refusal && !given.skip)
            guards.addSource(given.input);
    }

    QList<PlannedFile> plan;
    struct Owner
    {
        QString input;
        QString output;
    };
    QHash<QString, Owner> outputOwners;  // output key -> the input that has it
    QHash<QString, QString> sourcesSeen; // file identity -> the input first naming it
    for (const CliSource &given : sources) {
        const QString &source = given.input;
        PlannedFile file{source, {}, std::nullopt, {}};
        if (given.refusal) {
            // Its name stands for no file, or for another: nothing else is asked of it.
            file.verdict = FileStatus::refused;
            file.reason = given.refusal.reason();
            plan.append(file);
            continue;
        }
        if (given.skip) {
            file.verdict = FileStatus::skipped;
            file.reason = given.skip.reason();
            plan.append(file);
            continue;
        }
        const auto refuse = [&file](const QString &reason) {
            file.verdict = FileStatus::refused;
            file.reason = reason;
        };
        const OutputTarget target = outputTargetFor(source, outputDir);
        const QString &output = target.path;
        file.output = output;
        const QString identity = fileIdentity(source);

        if (const Refusal refusal = sourceRefusal(source)) {
            refuse(refusal.reason());
        } else if (const Refusal refusal = outputNameRefusal(output)) {
            // Before the source is opened: a name Windows keeps for a device ("CON.avi") opens
            // the device, and its output could never be written anyway.
            refuse(refusal.reason());
        } else if (const Refusal refusal = readRefusal(source)) {
            refuse(refusal.reason());
        } else if (target.refusal) {
            refuse(target.refusal.reason());
        } else if (sourcesSeen.contains(identity)) {
            file.verdict = FileStatus::skipped;
            file.reason =
                u"The same file as the earlier input %1; it is converted once."_s.arg(sourcesSeen.value(identity));
        } else if (const auto owner = outputOwners.constFind(outputKey(output)); owner != outputOwners.cend()) {
            if (QFileInfo(owner->output).fileName() == QFileInfo(output).fileName())
                refuse(u"Its output %1 is also the output of the earlier input %2; only that one is converted."_s.arg(
                    output, owner->input));
            else
                refuse(u"Its output %1 and %2, the output of the earlier input %3, differ only in letter case or "
                       u"Unicode form, which many file systems hold as one file; only the earlier is converted."_s.arg(
                           output, owner->output, owner->input));
        } else if (const Refusal refusal = guards.outputRefusal(source, output)) {
            refuse(refusal.reason()); // what the encode would refuse; the source and the name are checked above
        } else if (skipExisting && fileKind(output) != FileKind::Missing) {
            file.verdict = FileStatus::skipped;
            file.reason = u"The output is already there."_s;
        }
        // Only a file that is taken stands for its other names: refused here, it may yet be
        // converted under another.
        const bool taken = !file.verdict || *file.verdict == FileStatus::skipped;
        if (taken && !identity.isEmpty() && !sourcesSeen.contains(identity))
            sourcesSeen.insert(identity, source);
        if (!file.verdict)
            outputOwners.insert(outputKey(output), {source, output});
        plan.append(file);
    }
    return plan;
}

} // namespace brevanta::cli
