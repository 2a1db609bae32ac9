#include "logic/folderscan.h"

#include "logic/codepage.h"
#include "logic/errortrap.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QHash>
#include <QSet>

namespace brevanta::window {

using namespace Qt::StringLiterals;

namespace {

const QString kLocation = u"in DorvekTitle2021/08/31.AddFolder.GetSubDirectories2016 "_s;

constexpr qsizetype kMaxPathLength = 260;
constexpr int kHiddenArchiveFile = 34; // hidden + archive, nothing else

// Files of one pattern seen while the walk lists its folders, so gathering rows needs no second
// listing: those that proved openable there, in listing order, names beginning with "~" left
// out. A folder is present only when its listing completed.
struct SeenFiles
{
    QString pattern;
    QHash<QString, QStringList> byFolder;
};

// The state one walk shares across its levels.
class Walk final
{
public:
    Walk(ErrorReporter &reporter, const FolderScanSource &source, SeenFiles *seenFiles = nullptr)
        : reporter(reporter), pendingEvents(source.pendingEvents ? source.pendingEvents : std::function<void()>([] {})),
          m_ending(source.ending), m_attributes(source.attributes), m_subFolders(source.subFolders),
          m_seenFiles(source.subFolders ? nullptr : seenFiles)
    {}

    ErrorReporter &reporter;
    const std::function<void()> pendingEvents;
    QSet<QString> entered; // identities of the folders listed so far
    const QChar separator = nativeSeparator();

    // Lets events run; false once the program is ending, and from then on.
    bool letEventsRun()
    {
        if (!m_stopped) {
            pendingEvents();
            m_stopped = m_ending && m_ending();
        }
        return !m_stopped;
    }

    bool stopped() const { return m_stopped; }

    bool isFolder(const QString &path) { return look(path).isFolder; }

    bool mayEnter(const QString &folder) { return isRootFolder(folder) || !look(folder).isKeptBySystem; }

    QString identity(const QString &folder) { return look(folder).identity; }

    void listSubFolders(const QString &folder, const std::function<void(const QString &name)> &take)
    {
        if (m_subFolders) {
            m_subFolders(folder, take);
            return;
        }
        QStringList files;
        const auto wanted = [this](QStringView name) {
            return m_seenFiles && !name.startsWith(u'~') && matchesWildcard(name, m_seenFiles->pattern);
        };
        listFolderCheckingFiles(folder, wanted, [&](const QString &name, const ListedEntry &entry) {
            if (entry.isFolder) {
                // What the listing saw of the folder answers the walk's questions about it.
                if (!m_attributes && !entry.look.identity.isEmpty())
                    m_looks.insert(folder + name + separator, entry.look);
                take(name);
            } else if (entry.isOpenable) {
                files.append(name);
            }
        });
        if (m_seenFiles)
            m_seenFiles->byFolder.insert(folder, files);
    }

private:
    // Each phase of each level asks again about the folders below it; one answer per folder and
    // walk spares those repeated look-ups.
    const FolderLook &look(const QString &path)
    {
        auto known = m_looks.find(path);
        if (known == m_looks.end())
            known = m_looks.insert(path, m_attributes ? lookByAttributes(path) : lookAtFolder(path));
        return *known;
    }

    FolderLook lookByAttributes(const QString &path) const
    {
        const int value = m_attributes(path);
        FolderLook look;
        look.isFolder = value >= 0 && (value & AttrDirectory) != 0;
        look.isKeptBySystem = value == kHiddenSystemFolder || value == kHiddenSystemAliasFolder;
        if (look.isFolder)
            look.identity = fileIdentity(path);
        return look;
    }

    const std::function<bool()> m_ending;
    bool m_stopped = false;
    const FolderScanSource::Attributes m_attributes;
    const FolderScanSource::SubFolders m_subFolders;
    SeenFiles *const m_seenFiles;
    QHash<QString, FolderLook> m_looks;
};

bool isSkippedName(const QString &name)
{
    return name.size() >= kMaxPathLength || hasUnsafeName(name) || name.contains(u'?') || name == "."_L1
           || name == ".."_L1;
}

// One level of the walk, with its own trap: phase 1 lists the sub-folders of every folder of
// the list, the call for the next level follows, phase 2 takes back the folders found below.
void walkLevel(QStringList &folders, bool recurse, Walk &walk)
{
    ErrorTrap trap(walk.reporter, kLocation);
    QStringList newFolders;

    for (qsizetype index = 0; index < folders.size() && !walk.stopped();) {
        QString folder;
        bool removed = false;
        trap.line(100, [&] { folder = folders.at(index); });
        const auto next = [&] {
            if (!removed)
                ++index;
        };
        if (trap.test(102, [&] { return !walk.isFolder(folder); })) {
            next();
            continue;
        }
        if (trap.test(104, [&] { return folder.size() >= kMaxPathLength; })) {
            next();
            continue;
        }
        trap.line(106, [&] { walk.letEventsRun(); });
        if (walk.stopped())
            return;
        if (trap.test(108, [&] { return !walk.mayEnter(folder); })) {
            next();
            continue;
        }
        // A link back up or a ring of links would otherwise send the walk round for ever.
        if (trap.test(110, [&] {
                const QString identity = walk.identity(folder);
                if (identity.isEmpty())
                    return false;
                if (walk.entered.contains(identity))
                    return true;
                walk.entered.insert(identity);
                return false;
            })) {
            removed = folders.removeOne(folder);
            next();
            continue;
        }
        trap.line(112, [&] {
            // A listing failure is handled quietly: a folder that cannot be read or has vanished
            // drops out with its files; the sub-folders found before the failure stay.
            try {
                walk.listSubFolders(folder, [&](const QString &name) {
                    if (!walk.letEventsRun())
                        return;
                    if (!isSkippedName(name))
                        newFolders.append(folder + name + walk.separator);
                });
            } catch (const Failure &failure) {
                if (failure.number() == Failure::PermissionDenied || failure.number() == Failure::PathNotFound)
                    removed = folders.removeOne(folder);
            } catch (...) {}
        });
        next();
    }
    if (walk.stopped())
        return;

    if (trap.test(114, [&] { return recurse && !newFolders.isEmpty(); }))
        trap.line(116, [&] { walkLevel(newFolders, true, walk); });

    for (qsizetype index = 0; index < newFolders.size() && !walk.stopped(); ++index) {
        QString folder;
        trap.line(118, [&] { folder = newFolders.at(index); });
        if (trap.test(120, [&] { return walk.isFolder(folder); })) {
            trap.line(122, [&] { walk.letEventsRun(); });
            if (walk.stopped())
                return;
            if (trap.test(124, [&] { return walk.mayEnter(folder); }))
                trap.line(126, [&] { folders.append(folder); });
        }
    }
}

// The character's code in Windows-1252; "?" (63) for a character the page cannot write.
int ansiCode(QChar character)
{
    const int code = windows1252Code(character);
    return code < 0 ? '?' : code;
}

// The character with its letter case ignored; ASCII without a call, as most names are.
char16_t folded(QChar character)
{
    const char16_t code = character.unicode();
    if (code < 0x80)
        return code >= u'A' && code <= u'Z' ? char16_t(code + (u'a' - u'A')) : code;
    return character.toCaseFolded().unicode();
}

// "*" any run (also none), "?" one character, letter case ignored.
bool matchesPlainWildcard(QStringView name, QStringView pattern)
{
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starPattern = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || folded(pattern[p]) == folded(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern >= 0) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace

void gatherSubfolders(QStringList &folders, bool recurse, ErrorReporter &reporter, const FolderScanSource &source)
{
    Walk walk(reporter, source);
    walkLevel(folders, recurse, walk);
}

bool matchesWildcard(QStringView name, QStringView pattern)
{
    // A final ".*" also matches a name without an extension, so "*.*" takes every file.
    if (matchesPlainWildcard(name, pattern))
        return true;
    return pattern.endsWith(u".*") && matchesPlainWildcard(name, pattern.chopped(2));
}

QStringList listFiles(const QString &folder, const QString &pattern)
{
    const QChar separator = nativeSeparator();
    const QString base = folder.endsWith(separator) ? folder : folder + separator;
    QStringList names;
    try {
        listFolderCheckingFiles(
            base, [&pattern](QStringView name) { return matchesWildcard(name, pattern); },
            [&names](const QString &name, const ListedEntry &entry) {
                if (entry.isOpenable)
                    names.append(name);
            });
    } catch (const Failure &) {
        // The directory search finds nothing where it cannot look.
    }
    return names;
}

bool hasUnsafeName(const QString &name)
{
    for (const QChar character : name) {
        // The code as a signed 16-bit value: a code below 32 is a control character.
        const qint16 code = qint16(ansiCode(character));
        if (code < 32 || (code >= 127 && code <= 159) || code == 63)
            return true;
    }
    return false;
}

void addFolderTreeFiles(const QString &folder, const QString &pattern, ErrorReporter &reporter,
                        const std::function<void(const QString &row)> &addRow, const FolderScanSource &source)
{
    const QChar separator = nativeSeparator();
    const bool ownAttributes = !source.attributes;
    const FolderScanSource::Attributes attributes =
        source.attributes ? source.attributes : FolderScanSource::Attributes(fileAttributes);
    QStringList folders{folder + separator};
    SeenFiles seen{pattern, {}};
    Walk walk(reporter, source, &seen);
    walkLevel(folders, true, walk);
    const auto ending = [&] { return walk.stopped() || (source.ending && source.ending()); };
    for (const QString &entry : std::as_const(folders)) {
        if (ending())
            return;
        const QString base = entry.chopped(1);
        // The walk's own listing where it made one, its files already proved openable; a folder
        // it did not list is listed here.
        const auto listed = seen.byFolder.constFind(entry);
        const bool opened = listed != seen.byFolder.cend();
        const QStringList names = opened ? *listed : listFiles(base, pattern);
        for (const QString &name : names) {
            // Adding a row can let the window close (a handler of the list's own).
            if (ending())
                return;
            if (name.startsWith(u'~'))
                continue;
            const QString path = base + separator + name;
            // The attributes are read only once the file has proved openable, and only where the
            // value could be 34: that needs the hidden bit, which the platform may tell from the
            // name alone.
            if ((opened || canOpenFile(path))
                && ((ownAttributes && !mayBeHidden(name)) || attributes(path) != kHiddenArchiveFile))
                addRow(collapseDoubledSeparators(path, separator));
        }
    }
}

} // namespace brevanta::window
