#pragma once

#include "util/refusal.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace brevanta {

enum class ChildEnd;
class LiveFileMark;
class OpenRegularFile;
class EncoderProgress;

// The rules that keep a run from losing or harming a file, shared by the window and the
// command line: what may be handed to the encoder, which outputs may be written, and how an
// encode's output is kept unfinished until it is proven (verdict.h) and put in place.

// Why the source must not be handed to the encoder (it is missing, or not a regular file: a
// pipe would hang the encoder, a device or folder is no video), or nothing when it may.
Refusal sourceRefusal(const QString &source);

// What a run has listed and written, by file identity, so that no spelling of a path (links,
// "..", hard links) can make one row overwrite another row's file.
class RunGuards final
{
public:
    // Every listed source is protected from being written over, whichever row would do it.
    void addSource(const QString &source);

    // Why this output must not be written for this source, or nothing when it may: it is one
    // of the sources added (the item's own source must be among them), or an earlier item of the run wrote it from
    // another source.
    Refusal outputRefusal(const QString &source, const QString &output) const;

    // Why nothing may be encoded from this source to this output, or nothing when it may: the
    // source's refusal, the output name's, then outputRefusal. An encode asks it before it
    // touches a file, the command line's plan when it decides.
    Refusal refusal(const QString &source, const QString &output) const;

    // The output is in place; `label` names the item that wrote it in a later refusal. Only
    // the very file written counts: an identity the system gives out again after another
    // program replaced it (another run into the same folder) is that program's file.
    void recordOutput(const QString &source, const QString &output, const QString &label);

    // Before the run first writes into the output's folder: removes the unfinished outputs
    // that runs which are gone left there (removeLeftovers). Once per folder and run.
    void removeLeftoversBeside(const QString &output);

private:
    struct Written
    {
        QString sourceIdentity;
        QString label;
        QString stamp; // fileStamp() of the output as written
    };
    QSet<QString> m_sources;
    QHash<QString, Written> m_written; // by the output's identity
    QSet<QString> m_sweptFolders;      // as named
};

// True for a name UnfinishedOutput gives ("clip.unfinished-a1B2c3.wmv").
bool isUnfinishedOutputName(const QString &name);

// Why this output name cannot be written, or nothing when it may: a name longer than a file
// name may be (255 bytes), or a folder already at that name. Checked before anything is encoded.
Refusal outputNameRefusal(const QString &output);

// The encode's output under a unique name beside the final one, that makes plain it is
// unfinished and still ends in ".wmv" (the encoder picks its format from the name). A long
// stem is shortened in this name only, so it stays within a file name's 255 bytes. It is
// removed when the object goes, unless it was put in place.
class UnfinishedOutput final
{
    Q_DISABLE_COPY_MOVE(UnfinishedOutput)

public:
    // Throws Failure, with the reason, when no file can be made in the output's folder. With
    // keepOpen the file stays open, so that it can be handed to the encoder (descriptor()).
    explicit UnfinishedOutput(QString finalOutput, bool keepOpen = false);
    ~UnfinishedOutput();

    QString path() const { return m_path; }
    int descriptor() const;

    // The verdict on the ended encode (encodeVerdict), from what this file shows.
    std::optional<QString> encodeFailure(ChildEnd end, int exitStatus, const EncoderProgress &progress,
                                         const QString &startFailure = {}) const;

    // Once the encode is proven: checks the final name again against what the run has
    // written, so a job running beside it can never have its output replaced, and renames the
    // file over the final name (a link there is replaced, never written through) with the
    // user's usual mode less what the source withholds. Nothing on success, else the reason,
    // which says what became of the unfinished file.
    std::optional<QString> putInPlace(const RunGuards &guards, const QString &source);

private:
    // The folder was moved or replaced while the encoder wrote into it (only seen where the
    // file is held open).
    bool folderWasMoved() const;
    // Removes the unfinished file now and says what became of it, for a failure's reason.
    QString removeNow();

    QString m_final;
    QString m_path;
    std::unique_ptr<OpenRegularFile> m_open; // kept open for the encoder
    std::unique_ptr<LiveFileMark> m_mark;    // until the file is renamed or removed
    bool m_placed = false;
    bool m_removed = false;
    int m_removedAtExit = 0;
};

} // namespace brevanta
