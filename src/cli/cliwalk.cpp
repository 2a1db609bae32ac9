/*
 * Walks a folder tree depth first and hands each matching input to a callback, either as a plain
 * path or with a refusal or skip reason attached. walkCliFolder builds one CliWalk per call, so
 * the set of entered folder identities is shared across the whole recursion and dropped
 * afterwards. Each folder is listed once and sorted by name. Its files are offered before any of
 * its sub-folders is entered, and keepGoing can end the walk between sub-folders.
 */
#include "cli/cliwalk.h"

#include "cli/clipattern.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <utility>

namespace brevanta::cli {

using namespace Qt::StringLiterals;

namespace {

const QString kNotSearched = u" Its files were not searched."_s;

class CliWalk final
{
public:
    CliWalk(const QString &pattern, const std::function<void(const CliSource &)> &take,
            const std::function<bool()> &keepGoing)
        : m_pattern(CliPattern::parse(pattern)), m_take(take), m_keepGoing(keepGoing)
    {}

    void walk(const QString &folder)
    {
        // A link back up, or a ring of links, would send the walk round for ever.
        const QString identity = fileIdentity(folder);
        // An empty identity cannot be compared, so such a folder is walked without the loop check.
        if (!identity.isEmpty()) {
            if (m_entered.contains(identity))
                return;
            m_entered.insert(identity);
        }
        QList<FolderEntry> entries;
        try {
            listFolderEntries(folder, [&entries](const FolderEntry &entry) { entries.append(entry); });
        } catch (const Failure &failure) {
            // A listing failure is handed over as a refused input for the folder itself, and the
            // caller's loop moves on to the folder's siblings.
            m_take({folder, Refusal(u"The folder cannot be searched: %1."_s.arg(failure.description()))});
            return;
        }
        // Byte order: the same on every run and every machine.
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
        // The separator is added only when it is missing, so a root or a path that already ends in
        // a separator does not get a doubled one.
        const QString base = folder.endsWith(nativeSeparator()) ? folder : folder + nativeSeparator();

        // A name that is not exact goes by its shown form, which names no other file.
        for (const FolderEntry &entry : std::as_const(entries)) {
            // Files only in this pass. When there is no pattern, no file is taken, but sub-folders
            // are still walked.
            if (entry.isFolder || !m_pattern || !m_pattern->matches(entry.name.text()))
                continue;
            const QString path = base + entry.name.shown();
            if (!entry.name.isExact())
                m_take({path, entry.name.refusal()});
            else if (entry.isLinkOfAnotherUser)
                m_take({path, {}, Refusal(foreignLinkReason())});
            else if (Refusal unusable = unusableNameRefusal(entry.name.text()))
                m_take({path, std::move(unusable)}); // listed, but no call can open it by that name
            else if (fileKind(path) == FileKind::Regular)
                m_take({path, {}});
        }
        for (const FolderEntry &entry : std::as_const(entries)) {
            if (!entry.isFolder)
                continue;
            // Asked only before each sub-folder, so a stop lands between folders and never in the
            // middle of a listing.
            if (!m_keepGoing())
                return;
            const QString path = base + entry.name.shown();
            if (!entry.name.isExact())
                m_take({path, Refusal(entry.name.refusal().reason() + kNotSearched)});
            else if (entry.isLinkOfAnotherUser)
                m_take({path, {}, Refusal(foreignLinkReason() + kNotSearched)});
            else
                walk(path);
        }
    }

private:
    static QString foreignLinkReason()
    {
        return u"It is a link that belongs to another user, who could point it anywhere; it was not followed."_s;
    }

    const std::optional<CliPattern> m_pattern; // the options refused a malformed one
    // Held by reference, so the callbacks must outlive the walk. This holds because walkCliFolder
    // builds the walker as a temporary inside the call.
    const std::function<void(const CliSource &)> &m_take;
    const std::function<bool()> &m_keepGoing;
    QSet<QString> m_entered;
};

} // namespace

void walkCliFolder(const QString &folder, const QString &pattern, const std::function<void(const CliSource &)> &take,
                   const std::function<bool()> &keepGoing)
{
    CliWalk(pattern, take, keepGoing).walk(folder);
}

} // namespace brevanta::cli
