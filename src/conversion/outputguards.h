#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

enum class ChildEnd;

// The rules that keep a run from losing or harming a file, shared by the window and the
// command line: what may be handed to the encoder, which outputs may be written, and how an
// encode is proven and put in place.

// Why the source must not be handed to the encoder (it is missing, or not a regular file: a
// pipe would hang the encoder, a device or folder is no video), or nothing when it may.
std::optional<QString> sourceRefusal(const QString &source);

// What a run has listed and written, by file identity, so that no spelling of a path (links,
// "..", hard links) can make one row overwrite another row's file.
class RunGuards final
{
public:
    // Every listed source is protected from being written over, whichever row would do it.
    void addSource(const QString &source);

    // Why this output must not be written for this source, or nothing when it may: it is one
    // of the run's sources, or an earlier item of the run wrote it from another source.
    std::optional<QString> outputRefusal(const QString &source, const QString &output) const;

    // The output is in place; `label` names the item that wrote it in a later refusal.
    void recordOutput(const QString &source, const QString &output, const QString &label);

private:
    struct Written
    {
        QString sourceIdentity;
        QString label;
    };
    QSet<QString> m_sources;
    QHash<QString, Written> m_written; // by the output's identity
};

// Notices the encoder's reports that it could not write its output; it exits 0 all the same
// when the disk fills while it writes the file's end.
class WriteErrorWatch final
{
public:
    void line(const QString &line);
    const std::optional<QString> &error() const { return m_error; }

private:
    std::optional<QString> m_error;
};

// The encode's output under a unique name beside the final one, that makes plain it is
// unfinished and still ends in ".wmv" (the encoder picks its format from the name). It is
// removed when the object goes, unless it was put in place.
class UnfinishedOutput final
{
    Q_DISABLE_COPY_MOVE(UnfinishedOutput)

public:
    // Throws Failure, with the reason, when no file can be made in the output's folder.
    explicit UnfinishedOutput(QString finalOutput);
    ~UnfinishedOutput();

    QString path() const { return m_path; }

    // Why the ended encode is not a success (the encoder's status, a write error it reported,
    // an empty output), or nothing when it is.
    std::optional<QString> failure(ChildEnd end, int exitStatus, const WriteErrorWatch &watch) const;

    // Renames the file over the final name (a link there is replaced, never written through)
    // with the user's usual mode. Nothing on success, else the reason.
    std::optional<QString> putInPlace();

private:
    QString m_final;
    QString m_path;
    bool m_placed = false;
};

// The text of a failure box's details: the reason, then the encoder's last lines.
QString failureDetails(const QString &reason, const QStringList &encoderLines = {});
