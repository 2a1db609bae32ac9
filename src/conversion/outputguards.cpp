/*
 * Guards each encode: sourceRefusal refuses anything but a regular file, and RunGuards tracks
 * sources and written outputs by file identity so a later item can be refused before overwriting
 * them. WriteErrorWatch keeps the first encoder line that reports a failed write. UnfinishedOutput
 * creates a temporary file beside the final output and judges the ended encode with that watch.
 * putInPlace renames the file over the final name, and the destructor removes it unless that
 * rename succeeded.
 */
#include "conversion/outputguards.h"

#include "platform/childjob.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "util/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// QTemporaryFile replaces the XXXXXX with random characters, which sit before the extension so the
// name still ends in ".wmv".
const QString kUnfinishedMark = QStringLiteral(".unfinished-XXXXXX");
const QString kOutputExtension = QStringLiteral(".wmv");

// The encoder's own words when writing fails; it may still exit with 0.
const QStringList kWriteErrors = {
    QStringLiteral("No space left on device"), QStringLiteral("Disk quota exceeded"),
    QStringLiteral("File too large"),          QStringLiteral("Input/output error"),
    QStringLiteral("Error writing trailer"),   QStringLiteral("Error closing file"),
};

} // namespace

std::optional<QString> sourceRefusal(const QString &source)
{
    switch (platform::fileKind(source)) {
    case platform::FileKind::Regular:
        return std::nullopt;
    case platform::FileKind::Missing:
        return QStringLiteral("The file does not exist.");
    case platform::FileKind::Folder:
        return QStringLiteral("This is a folder, not a video file.");
    case platform::FileKind::Other:
        break;
    }
    // Only FileKind::Other falls out of the switch to reach this reason.
    return QStringLiteral("This is not a regular file (a named pipe, socket or device): it was not handed to the encoder.");
}

void RunGuards::addSource(const QString &source)
{
    const QString identity = platform::fileIdentity(source);
    // An empty identity means nothing is there yet, so nothing is recorded.
    if (!identity.isEmpty())
        m_sources.insert(identity);
}

std::optional<QString> RunGuards::outputRefusal(const QString &source, const QString &output) const
{
    const QString outputIdentity = platform::fileIdentity(output);
    if (outputIdentity.isEmpty())
        return std::nullopt; // nothing there yet to harm
    // Identities catch links and hard links, and the current source is compared directly in case
    // it was never added.
    if (outputIdentity == platform::fileIdentity(source) || m_sources.contains(outputIdentity))
        return QStringLiteral("The output ") + output
               + QStringLiteral(" is one of the files to convert; it was not written over.");
    const auto written = m_written.constFind(outputIdentity);
    // A rewrite from the same source is allowed, so only another source's output is kept.
    if (written != m_written.cend() && written->sourceIdentity != platform::fileIdentity(source))
        return QStringLiteral("The output ") + output + QStringLiteral(" was already written by ") + written->label
               + QStringLiteral(" from another file; that output was kept.");
    return std::nullopt;
}

void RunGuards::recordOutput(const QString &source, const QString &output, const QString &label)
{
    const QString outputIdentity = platform::fileIdentity(output);
    // An output whose identity cannot be taken is not recorded and blocks no later row.
    if (!outputIdentity.isEmpty())
        m_written.insert(outputIdentity, {platform::fileIdentity(source), label});
}

void WriteErrorWatch::line(const QString &line)
{
    // Only the first matching line is kept, and later lines cannot replace it.
    if (m_error)
        return;
    for (const QString &words : kWriteErrors) {
        // This is a substring match, so "av_interleaved_write_frame(): No space left on device"
        // matches.
        if (line.contains(words, Qt::CaseInsensitive)) {
            m_error = line;
            return;
        }
    }
}

UnfinishedOutput::UnfinishedOutput(QString finalOutput) : m_final(std::move(finalOutput))
{
    const QFileInfo final(m_final);
    QString stem = final.fileName();
    // For example, "clip.WMV" gives the template "clip.unfinished-XXXXXX.wmv" in the output's own
    // folder.
    if (stem.endsWith(kOutputExtension, Qt::CaseInsensitive))
        stem.chop(kOutputExtension.size());
    QTemporaryFile file(QDir(final.path()).filePath(stem + kUnfinishedMark + kOutputExtension));
    // Removal is left to this class's destructor, so the file outlives the QTemporaryFile object.
    file.setAutoRemove(false);
    if (!file.open())
        throw Failure(Failure::PathFileAccess,
                      QStringLiteral("Cannot make a file in the output folder ") + final.path() + QStringLiteral(": ")
                          + file.errorString());
    m_path = file.fileName();
}

// Removing is skipped once the file was renamed into place.
UnfinishedOutput::~UnfinishedOutput()
{
    if (!m_placed)
        QFile::remove(m_path);
}

std::optional<QString> UnfinishedOutput::failure(ChildEnd end, int exitStatus, const WriteErrorWatch &watch) const
{
    // The checks run in order: how the child ended, its exit status, any reported write error,
    // then an empty file. The first match becomes the reason.
    switch (end) {
    case ChildEnd::Cancelled:
        return QStringLiteral("The conversion was stopped.");
    case ChildEnd::Crashed:
        return QStringLiteral("The encoder was ended before it finished (it crashed or was killed).");
    case ChildEnd::FailedToStart:
        return QStringLiteral("The encoder could not be started.");
    case ChildEnd::NotEnded:
    case ChildEnd::Exited:
        break;
    }
    if (exitStatus != 0)
        return QStringLiteral("The encoder failed (exit status %1).").arg(exitStatus);
    if (watch.error())
        return QStringLiteral("The encoder could not write the output: ") + *watch.error();
    // A missing file reports size 0, so an output that vanished also counts as no output.
    if (QFileInfo(m_path).size() <= 0)
        return QStringLiteral("The encoder wrote no output.");
    return std::nullopt;
}

std::optional<QString> UnfinishedOutput::putInPlace()
{
    // The mode is set before the rename, so the final name never carries the temporary file's
    // private mode.
    platform::giveUsualNewFileMode(m_path);
    if (!platform::replaceFile(m_path, m_final))
        return QStringLiteral("The finished output could not be renamed to ") + m_final + QLatin1Char('.');
    // This is set only after a successful rename; otherwise the destructor still removes the
    // unfinished file.
    m_placed = true;
    return std::nullopt;
}

QString failureDetails(const QString &reason, const QStringList &encoderLines)
{
    if (encoderLines.isEmpty())
        return reason;
    return reason + QStringLiteral("\n\nThe encoder's last words:\n") + encoderLines.join(QLatin1Char('\n'));
}
