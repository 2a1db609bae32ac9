#include "conversion/outputguards.h"

#include "conversion/encoderprogress.h"
#include "conversion/verdict.h"
#include "platform/childjob.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "util/exitcleanup.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace brevanta {

using namespace Qt::StringLiterals;

namespace {

const QString kUnfinishedMark = QStringLiteral(".unfinished-XXXXXX");
const QString kOutputExtension = QStringLiteral(".wmv");

// The longest file name, in bytes of its encoded form, that the file systems we write to take.
constexpr qsizetype kNameLimit = 255;

// Unfinished names tried before giving up: six letters or digits each, so a clash is rare.
constexpr int kNameTries = 100;

// The pattern with its X's (the last six) replaced by letters and digits, as QTemporaryFile does.
QString withRandomMark(QString pattern)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const qsizetype at = pattern.lastIndexOf(u"XXXXXX"_s);
    for (qsizetype i = 0; i < 6; ++i)
        pattern[at + i] = QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    return pattern;
}

qsizetype nameBytes(const QString &name)
{
    return QFile::encodeName(name).size();
}

// The stem cut at a character boundary (never inside a letter and its accents) so that it
// takes at most `limit` bytes.
QString stemWithin(const QString &stem, qsizetype limit)
{
    if (nameBytes(stem) <= limit)
        return stem;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stem);
    qsizetype cut = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        if (nameBytes(stem.left(at)) > limit)
            break;
        cut = at;
    }
    return stem.left(cut);
}

} // namespace

Refusal sourceRefusal(const QString &source)
{
    // Listed, but no call can open it by that name (a share's "a?b.avi"): not "missing".
    if (Refusal unusable = unusableNameRefusal(nameOfPath(QDir::toNativeSeparators(source))))
        return unusable;
    switch (fileKind(source)) {
    case FileKind::Regular: return {};
    case FileKind::Missing: return Refusal(QStringLiteral("The file does not exist."));
    case FileKind::Folder: return Refusal(QStringLiteral("This is a folder, not a video file."));
    case FileKind::Other: break;
    }
    return Refusal(QStringLiteral(
        "This is not a regular file (a named pipe, socket or device): it was not handed to the encoder."));
}

void RunGuards::addSource(const QString &source)
{
    const QString identity = fileIdentity(source);
    if (!identity.isEmpty())
        m_sources.insert(identity);
}

Refusal RunGuards::outputRefusal(const QString &source, const QString &output) const
{
    const QString outputIdentity = fileIdentity(output);
    if (outputIdentity.isEmpty())
        return {}; // nothing there yet to harm
    if (m_sources.contains(outputIdentity))
        return Refusal(QStringLiteral("The output ") + shownPath(output)
                       + QStringLiteral(" is one of the files to convert; it was not written over."));
    const auto written = m_written.constFind(outputIdentity);
    if (written != m_written.cend() && written->sourceIdentity != fileIdentity(source)
        && written->stamp == fileStamp(output))
        return Refusal(QStringLiteral("The output ") + shownPath(output) + QStringLiteral(" was already written by ")
                       + written->label + QStringLiteral(" from another file; that output was kept."));
    return {};
}

Refusal RunGuards::refusal(const QString &source, const QString &output) const
{
    Refusal why = sourceRefusal(source);
    if (!why)
        why = outputNameRefusal(output);
    if (!why)
        why = outputRefusal(source, output);
    return why;
}

void RunGuards::recordOutput(const QString &source, const QString &output, const QString &label)
{
    const QString outputIdentity = fileIdentity(output);
    if (!outputIdentity.isEmpty())
        m_written.insert(outputIdentity, {fileIdentity(source), label, fileStamp(output)});
}

void RunGuards::removeLeftoversBeside(const QString &output)
{
    // Once per folder name: a folder named two ways is swept twice, which removes nothing more.
    const QString folder = QFileInfo(output).path();
    if (m_sweptFolders.contains(folder))
        return;
    m_sweptFolders.insert(folder);
    removeLeftovers(folder, isUnfinishedOutputName);
}

bool isUnfinishedOutputName(const QString &name)
{
    // QTemporaryFile puts letters and digits in place of the X's.
    static const QRegularExpression unfinished(u"\\.unfinished-[A-Za-z0-9]{6}\\.wmv\\z"_s);
    return unfinished.match(name).hasMatch();
}

Refusal outputNameRefusal(const QString &output)
{
    const QString name = QFileInfo(output).fileName();
    if (nameBytes(name) > kNameLimit)
        return Refusal(u"The output name %1 is %2 bytes long; a file name may have at most %3 bytes."_s.arg(
            name, QString::number(nameBytes(name)), QString::number(kNameLimit)));
    if (fileKind(output) == FileKind::Folder)
        return Refusal(u"A folder is at the output's name %1; it was not replaced."_s.arg(shownPath(output)));
    if (isDeviceName(name))
        return Refusal(u"The output name %1 is one Windows keeps for a device: no file can be written under it. "
                       u"Rename the source to convert it."_s.arg(name));
    return {};
}

UnfinishedOutput::UnfinishedOutput(QString finalOutput, bool keepOpen) : m_final(std::move(finalOutput))
{
    const QFileInfo final(m_final);
    QString stem = final.fileName();
    if (stem.endsWith(kOutputExtension, Qt::CaseInsensitive))
        stem.chop(kOutputExtension.size());
    stem = stemWithin(stem, kNameLimit - nameBytes(kUnfinishedMark + kOutputExtension));
    const QString pattern = QDir(final.path()).filePath(stem + kUnfinishedMark + kOutputExtension);
    const auto cannotMake = [&](const QString &why) {
        return Failure(Failure::PathFileAccess, QStringLiteral("Cannot make a file in the output folder ")
                                                    + shownPath(final.path()) + QStringLiteral(": ") + why);
    };
    if (keepOpen) {
        // Made and opened in one call, under a name no other file has: the encoder is handed
        // this very file.
        for (int tries = 0; tries < kNameTries && !m_open; ++tries) {
            const QString path = withRandomMark(pattern);
            auto made = std::make_unique<OpenRegularFile>(path, OpenRegularFile::CreatingNew);
            if (made->descriptor() >= 0) {
                m_path = path;
                m_open = std::move(made);
            } else if (!made->nameWasTaken()) {
                throw cannotMake(made->why());
            }
        }
        if (!m_open)
            throw cannotMake(u"every name tried was taken"_s);
    } else {
        QTemporaryFile file(pattern);
        file.setAutoRemove(false);
        if (!file.open())
            throw cannotMake(file.errorString());
        m_path = file.fileName();
    } // only now, closed, does a temporary file have its name
    // Empty until marked, so no other run's sweep takes it meanwhile.
    m_mark = std::make_unique<LiveFileMark>(m_path);
    // Also when the program exits without unwinding (its display lost).
    m_removedAtExit = ExitCleanup::add([path = m_path] { QFile::remove(path); });
}

int UnfinishedOutput::descriptor() const
{
    return m_open ? m_open->descriptor() : -1;
}

UnfinishedOutput::~UnfinishedOutput()
{
    ExitCleanup::withdraw(m_removedAtExit);
    if (m_placed || m_removed)
        return;
    m_mark.reset();
    // Removed where it is now: a folder moved during the encode takes the file along, and what
    // stands at the old name is somebody else's.
    if (folderWasMoved()) {
        if (const QString now = m_open->whereNow(); !now.isEmpty())
            QFile::remove(now);
        return;
    }
    QFile::remove(m_path);
}

bool UnfinishedOutput::folderWasMoved() const
{
    return m_open && !m_open->isAt(m_path);
}

std::optional<QString> UnfinishedOutput::encodeFailure(ChildEnd end, int exitStatus, const EncoderProgress &progress,
                                                       const QString &startFailure) const
{
    OutputFacts facts;
    facts.folder = QFileInfo(m_path).path();
    // The open file still at its name answers the other questions at once.
    facts.inPlace = m_open && m_open->isAt(m_path);
    if (!facts.inPlace) {
        facts.folderGone = !QFileInfo::exists(m_path) && !isFolder(facts.folder);
        facts.folderMoved = folderWasMoved();
    }
    facts.bytes = [this] { return m_open ? m_open->size() : QFileInfo(m_path).size(); };
    return encodeVerdict(end, exitStatus, progress, startFailure, facts);
}

std::optional<QString> UnfinishedOutput::putInPlace(const RunGuards &guards, const QString &source)
{
    // Checked again at the last moment: another job may have written this name meanwhile.
    Refusal refused = guards.outputRefusal(source, m_final);
    if (!refused)
        refused = outputNameRefusal(m_final);
    QString why = refused.reason();
    if (!refused) {
        giveUsualNewFileMode(m_path, source);
        QString cause;
        if (replaceFile(m_path, m_final, &cause)) {
            m_placed = true;
            m_mark.reset();
            return std::nullopt;
        }
        why = u"The finished output could not be renamed to %1: %2."_s.arg(shownPath(m_final), cause);
    }
    return why + u' ' + removeNow();
}

QString UnfinishedOutput::removeNow()
{
    const QString shown = shownPath(m_path);
    const qint64 bytes = QFileInfo(m_path).size();
    m_removed = true;
    m_mark.reset();
    QFile file(m_path);
    if (file.remove() || !file.exists())
        return u"The unfinished output was removed."_s;
    return u"The unfinished output %1 (%2) could not be removed: %3; it is yours to delete."_s.arg(
        shown, QLocale::system().formattedDataSize(bytes), file.errorString());
}

} // namespace brevanta
