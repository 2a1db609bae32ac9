/*
 * Checks the folder scanner's parts: wildcard matching, the unsafe-name check, canOpenFile,
 * listFiles, gatherSubfolders (which grows a folder list breadth-first) and addFolderTreeFiles
 * (which walks a tree and passes each matching file path to a callback). A FolderScanSource lets a
 * test replace attribute reads, sub-folder listing, event pumping and the ending check, so fake
 * names, attribute values and failures can be fed in. Failures go to an ErrorReporter, and
 * RecordingReporter keeps them for comparison. Expected folder orders come from breadthFirst,
 * which lists the tree with QDirIterator on its own. The binary also serves as a helper process,
 * chosen in main, so the permission test can run a walk as another user.
 */
#include "logic/errorreport.h"
#include "logic/folderscan.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "support/fetched.h"
#include "util/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#endif

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// The location the scanner's traps report with; failuresAreReportedAndTheWalkGoesOn expects it in
// every report.
const QString kLocation = u"in DorvekTitle2021/08/31.AddFolder.GetSubDirectories2016 "_s;
// main switches to helper mode only when this flag is followed by exactly one root path.
const QString kHelperFlag = u"--scan-helper"_s;

// One recorded report; the defaulted equality lets QCOMPARE compare whole lists of them.
struct Report
{
    QString description;
    QString location;
    int line;
    bool operator==(const Report &) const = default;
};

class RecordingReporter final : public ErrorReporter
{
public:
    QList<Report> reports;
    void reportError(const QString &description, const QString &location, int line) override
    {
        reports.append({description, location, line});
    }
};

// Writes the reports where the test that started the helper can read them.
class PrintingReporter final : public ErrorReporter
{
public:
    void reportError(const QString &description, const QString &location, int line) override
    {
        // The parent process only looks for the "report\t" prefix, so any report printed here
        // fails the permission test.
        std::printf("report\t%s%s%d\n", qPrintable(description), qPrintable(location), line);
    }
};

void makeFile(const QString &path)
{
    QFile file(path);
    // A failing QVERIFY2 returns only from this helper, not from the test that called it.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

void makeFolder(const QString &path)
{
    QVERIFY2(QDir().mkpath(path), qPrintable(path));
}

// Makes every listed path: a trailing "/" makes a folder, anything else a file.
void makeTree(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        // A trailing "/" is the only thing that marks an entry as a folder.
        if (entry.endsWith(u'/')) {
            makeFolder(root + u'/' + entry);
        } else {
            // The parent folders are made first, so a single file entry can sit several levels
            // deep.
            makeFolder(QFileInfo(root + u'/' + entry).absolutePath());
            makeFile(root + u'/' + entry);
        }
    }
}

void makeLink(const QString &target, const QString &link)
{
    // The target is stored as given, so a relative target resolves against the folder the link is
    // in.
    QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0,
             qPrintable(link));
}

// The folder list a breadth-first walk gives, found apart from the code under test: every folder
// below the root level by level, each level grouped by parent, in directory order.
QStringList breadthFirst(const QString &root, const QSet<QString> &leftOut = {})
{
    // The list grows while it is read. Each folder's children are appended to the end, so the
    // index loop visits one level after another. For example, root, then a and b, then a/x.
    QStringList result{root + u'/'};
    for (qsizetype index = 0; index < result.size(); ++index) {
        QDirIterator it(result.at(index), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            // leftOut matches bare names at any depth, so a left-out folder drops out together
            // with everything beneath it.
            if (!leftOut.contains(it.fileName()))
                result.append(result.at(index) + it.fileName() + u'/');
        }
    }
    return result;
}

FolderScanSource quietSource()
{
    FolderScanSource source;
    // The event pump is replaced by a no-op; every other member stays as a default-constructed
    // source has it.
    source.pendingEvents = [] {};
    return source;
}

// Attribute values for chosen folders (named without a trailing separator); the real ones
// elsewhere.
FolderScanSource overriddenAttributes(const QHash<QString, int> &values)
{
    FolderScanSource source = quietSource();
    source.attributes = [values](const QString &path) {
        // cleanPath removes the trailing separator the walk passes, so "root/marked/" finds the
        // key "root/marked".
        const auto found = values.constFind(QDir::cleanPath(path));
        // Paths without an override keep their real attributes.
        return found != values.cend() ? *found : fileAttributes(path);
    };
    return source;
}

QStringList gatherRows(const QString &folder, const QString &pattern, ErrorReporter &reporter,
                       const FolderScanSource &source = quietSource())
{
    QStringList rows;
    addFolderTreeFiles(
        folder, pattern, reporter, [&](const QString &row) { rows.append(row); }, source);
    return rows;
}

QStringList walk(const QString &root, ErrorReporter &reporter, const FolderScanSource &source = quietSource())
{
    // Every folder path the scanner handles ends with a separator, so the root is given one too.
    QStringList folders{root + u'/'};
    gatherSubfolders(folders, true, reporter, source);
    return folders;
}

QTemporaryDir *makeSharedTemporaryDir()
{
    // The chmod opens the folder to other users, so the helper can still enter it when it runs as
    // an unprivileged user; the caller owns the returned object.
    auto *dir = new QTemporaryDir;
    ::chmod(QFile::encodeName(dir->path()).constData(), 0755);
    return dir;
}

// The helper mode: walks a tree and gathers its rows, printing folders, rows and reports. The
// permission test runs it as an unprivileged user.
int runHelper(const QString &root)
{
    PrintingReporter reporter;
    // Each line is a tag, a tab and a path, so the parent can split on the first tab; all folders
    // are printed before any row.
    for (const QString &folder : walk(root, reporter))
        std::printf("folder\t%s\n", folder.toUtf8().constData());
    for (const QString &row : gatherRows(root, u"*.avi"_s, reporter))
        std::printf("row\t%s\n", row.toUtf8().constData());
    return 0;
}

} // namespace

class TestFolderScan final : public QObject
{
    Q_OBJECT

private slots:
    void wildcards_data();
    void wildcards();
    void unsafeNames_data();
    void unsafeNames();
    void openableFiles_data();
    void openableFiles();
    void pipeIsNeverOpened();
    void listFiles();

    void walkIsBreadthFirst();
    void walkLeavesOutUnsafeNames();
    void nameRules();
    void pathLengthLimit();
    void systemFolderValues_data();
    void systemFolderValues();
    void startingFolderWithSystemValue();
    void rootFolderIsAlwaysListed();
    void linkRingsEndWithEveryFileOnce_data();
    void linkRingsEndWithEveryFileOnce();
    void listingFailures();
    void unreadableFoldersAreRemoved();
    void failuresAreReportedAndTheWalkGoesOn();
    void windowEventsRunDuringTheWalk();
    void walkStopsOnceTheProgramEnds_data();
    void walkStopsOnceTheProgramEnds();

    void rowsInFolderOrder_data();
    void rowsInFolderOrder();
    void hiddenArchiveValueIsSkipped_data();
    void hiddenArchiveValueIsSkipped();
    void rowsAreCollapsed();
    void pipeAmongTheFilesIsSkipped();
};

void TestFolderScan::wildcards_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("extension") << u"clip.avi"_s << u"*.avi"_s << true;
    QTest::newRow("letter case ignored") << u"CLIP.Avi"_s << u"*.avi"_s << true;
    // Case is ignored beyond ASCII as well.
    QTest::newRow("non-ASCII case") << u"ÉTÉ.AVI"_s << u"été.*"_s << true;
    QTest::newRow("other extension") << u"clip.avix"_s << u"*.avi"_s << false;
    QTest::newRow("extension only") << u".avi"_s << u"*.avi"_s << true;
    // "*.*" also matches a name without any dot.
    QTest::newRow("star dot star takes a dotless name") << u"README"_s << u"*.*"_s << true;
    // A final ".*" may match nothing, so the bare stem matches.
    QTest::newRow("final dot star takes the bare stem") << u"clip"_s << u"clip.*"_s << true;
    QTest::newRow("stem differs") << u"clips"_s << u"clip.*"_s << false;
    QTest::newRow("question mark is one character") << u"a1.avi"_s << u"a?.avi"_s << true;
    QTest::newRow("question mark is not none") << u"a.avi"_s << u"a?.avi"_s << false;
    QTest::newRow("star matches none") << u"a.avi"_s << u"a*.avi"_s << true;
    // The star must give back characters: it takes "a.b.avi" so that the last ".avi" matches the
    // literal part.
    QTest::newRow("backtracking") << u"a.b.avi.avi"_s << u"*.avi"_s << true;
    // Brackets are literal characters, not a character class.
    QTest::newRow("brackets are plain") << u"[1].avi"_s << u"[1].*"_s << true;
    // A blank in the pattern is kept, so "*. avi" needs a blank after the dot.
    QTest::newRow("blank kept from the answer") << u"clip.avi"_s << u"*. avi"_s << false;
}

void TestFolderScan::wildcards()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(matchesWildcard(name, pattern), matches);
}

void TestFolderScan::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unsafe");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("plain") << u"Holiday 2021 (1)"_s << false;
    QTest::newRow("Latin-1 letters") << u"été à Zürich"_s << false;
    QTest::newRow("no-break space and y diaeresis") << u"a\u00A0\u00FF"_s << false;
    // Controls, DEL, "?" and any character above U+00FF are unsafe, while Latin-1 letters and
    // U+00A0 and U+00FF are not, as the rows around this one expect.
    QTest::newRow("tab") << u"a\tb"_s << true;
    QTest::newRow("newline") << u"a\nb"_s << true;
    QTest::newRow("delete 127") << u"a\u007Fb"_s << true;
    QTest::newRow("en dash 150") << u"a\u2013b"_s << true;
    QTest::newRow("euro sign 128") << u"\u20AC"_s << true;
    QTest::newRow("curly quote 146") << u"it\u2019s"_s << true;
    QTest::newRow("C1 control") << u"a\u0081"_s << true;
    QTest::newRow("question mark") << u"why?"_s << true;
    QTest::newRow("outside the page") << u"\u0101"_s << true;
    QTest::newRow("CJK") << u"\u65E5\u672C"_s << true;
    QTest::newRow("astral") << u"\U0001F600"_s << true;
}

void TestFolderScan::unsafeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, unsafe);
    QCOMPARE(hasUnsafeName(name), unsafe);
}

void TestFolderScan::openableFiles_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("openable");
    QTest::newRow("regular file") << u"clip.avi"_s << true;
    QTest::newRow("empty file") << u"empty.avi"_s << true;
    QTest::newRow("link to a file") << u"link.avi"_s << true;
    QTest::newRow("folder") << u"folder.avi"_s << false;
    QTest::newRow("missing") << u"missing.avi"_s << false;
    QTest::newRow("broken link") << u"broken.avi"_s << false;
    QTest::newRow("named pipe") << u"pipe.avi"_s << false;
    QTest::newRow("socket") << u"socket.avi"_s << false;
    // A device node is refused even though it can be opened.
    QTest::newRow("device") << u"/dev/null"_s << false;
    QTest::newRow("empty path") << QString() << false;
}

void TestFolderScan::openableFiles()
{
    QFETCH(QString, entry);
    QFETCH(bool, openable);
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    makeFile(root + u"clip.avi"_s);
    // The temporary QFile closes again at the end of this statement, which leaves a zero-length
    // file.
    QFile(root + u"empty.avi"_s).open(QIODevice::WriteOnly);
    makeLink(root + u"clip.avi"_s, root + u"link.avi"_s);
    makeFolder(root + u"folder.avi"_s);
    makeLink(root + u"nowhere"_s, root + u"broken.avi"_s);
    // Opening a FIFO for reading blocks until a writer appears, which is why the check below runs
    // in a thread of its own.
    QCOMPARE(::mkfifo(QFile::encodeName(root + u"pipe.avi"_s).constData(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(root + u"socket.avi"_s);
    // sun_path has a fixed size; a longer temporary path would be cut short, so the test stops
    // here. The zeroed address keeps the copied path NUL-terminated.
    QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);

    // The device path and the empty path are used as given, and every other entry is taken
    // relative to the temporary folder.
    const QString path = entry.isEmpty() || entry.startsWith(u'/') ? entry : root + entry;
    // In a thread of its own, so an open that blocks fails the test instead of hanging it.
    auto answer = std::async(std::launch::async, [path] { return canOpenFile(path); });
    // Ten seconds is the limit before the answer counts as blocked.
    const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!answered) {
        // Release the blocked open so the thread can end.
        const int writer = ::open(QFile::encodeName(root + u"pipe.avi"_s).constData(), O_WRONLY | O_NONBLOCK);
        // The thread must finish before the writer end is closed and the folder is removed.
        answer.wait();
        ::close(writer);
    }
    ::close(sock);
    QVERIFY2(answered, "canOpenFile blocked");
    QCOMPARE(answer.get(), openable);
}

void TestFolderScan::pipeIsNeverOpened()
{
#ifdef Q_OS_LINUX
    QTemporaryDir dir;
    const QString pipe = dir.filePath(u"x.avi"_s);
    const QString file = dir.filePath(u"y.avi"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    makeFile(file);
    // Non-blocking, so the read loop below ends once the queued events are used up.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watcher >= 0);
    // The pipe is watched only for opens, and the regular file for opens and both kinds of close.
    const int pipeWatch = ::inotify_add_watch(watcher, QFile::encodeName(pipe).constData(), IN_OPEN);
    const int fileWatch =
        ::inotify_add_watch(watcher, QFile::encodeName(file).constData(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
    QVERIFY(pipeWatch >= 0 && fileWatch >= 0);

    QVERIFY(!canOpenFile(pipe));
    QVERIFY(canOpenFile(file));

    // The buffer is aligned for inotify_event because events are read in place through a cast.
    alignas(inotify_event) char buffer[4096];
    int pipeOpens = 0;
    int fileOpens = 0;
    int fileCloses = 0;
    for (ssize_t length; (length = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->wd == pipeWatch && (event->mask & IN_OPEN))
                ++pipeOpens;
            if (event->wd == fileWatch && (event->mask & IN_OPEN))
                ++fileOpens;
            if (event->wd == fileWatch && (event->mask & (IN_CLOSE_NOWRITE | IN_CLOSE_WRITE)))
                ++fileCloses;
            // Each record is a header followed by its name field, so the next record starts len
            // bytes after the header.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watcher);
    QCOMPARE(pipeOpens, 0);
    // The file was opened and closed again: nothing is left open.
    QVERIFY(fileOpens >= 1);
    QCOMPARE(fileCloses, fileOpens);
#else
    QSKIP("needs inotify");
#endif
}

void TestFolderScan::listFiles()
{
    QTemporaryDir dir;
    makeTree(dir.path(),
             {u"clip.AVI"_s, u"notes.txt"_s, u".movie.avi"_s, u"README"_s, u"sub.avi/"_s, u"sub.avi/inner.avi"_s});
    // A FIFO named like a match must stay out of every listing.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"x.avi"_s)).constData(), 0644), 0);
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    // The results are sorted because listFiles gives directory order, which is checked on its own
    // at the end. The results are bare names, and hidden names count. The extension matches in any
    // case. The folder "sub.avi" and the file inside it are left out.
    QCOMPARE(sorted(brevanta::window::listFiles(dir.path(), u"*.avi"_s)),
             QStringList({u".movie.avi"_s, u"clip.AVI"_s}));
    // A trailing separator on the folder gives the same result.
    QCOMPARE(sorted(brevanta::window::listFiles(dir.path() + u'/', u"*.*"_s)),
             QStringList({u".movie.avi"_s, u"README"_s, u"clip.AVI"_s, u"notes.txt"_s}));
    QCOMPARE(brevanta::window::listFiles(dir.path(), u"*.wmv"_s), QStringList());
    // A missing folder gives an empty list rather than a failure.
    QCOMPARE(brevanta::window::listFiles(dir.filePath(u"missing"_s), u"*.*"_s), QStringList());

    // Listing order is the directory's own.
    QStringList listed;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        // The FIFO x.avi is excluded here too, since listFiles leaves it out.
        if (it.fileName().endsWith(u".avi"_s, Qt::CaseInsensitive) && it.fileName() != u"x.avi"_s)
            listed.append(it.fileName());
    }
    QCOMPARE(brevanta::window::listFiles(dir.path(), u"*.avi"_s), listed);
}

void TestFolderScan::walkIsBreadthFirst()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Ten folders: the root, then a, b, .hidden and c, then a/x, a/y, b/z and .hidden/inner, and
    // last a/x/deep; the file adds none.
    makeTree(root, {u"a/x/deep/"_s, u"a/y/"_s, u"b/z/"_s, u".hidden/inner/"_s, u"c/"_s, u"a/file.avi"_s});
    RecordingReporter reporter;
    const QStringList folders = walk(root, reporter);
    QCOMPARE(folders, breadthFirst(root));
    QCOMPARE(folders.size(), 10);
    QVERIFY(folders.contains(root + u"/.hidden/inner/"_s));
    QCOMPARE(reporter.reports, QList<Report>());

    QTemporaryDir empty;
    // An empty folder gives only the root.
    QCOMPARE(walk(empty.path(), reporter), QStringList{empty.path() + u'/'});
}

void TestFolderScan::walkLeavesOutUnsafeNames()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString control = u"bad\u0001name"_s;
    const QString dash = u"en\u2013dash"_s;
    const QString outside = u"\u0101vowel"_s;
    const QString question = u"why?"_s;
    // The folders with a control character, an en dash, U+0101 or "?" are dropped with everything
    // below them, while "été" is kept.
    makeTree(root, {u"good/"_s, u"good/g.avi"_s, control + u"/below/"_s, control + u"/c.avi"_s, dash + u"/below/"_s,
                    outside + u"/below/"_s, question + u"/below/"_s, u"été/below/"_s});
    RecordingReporter reporter;
    const QStringList folders = walk(root, reporter);
    QCOMPARE(folders, breadthFirst(root, {control, dash, outside, question}));
    QVERIFY(folders.contains(root + u"/été/below/"_s));
    // g.avi is the only row: c.avi sits under a dropped folder and is never scanned.
    QCOMPARE(gatherRows(root, u"*.avi"_s, reporter), QStringList{root + u"/good/g.avi"_s});
}

void TestFolderScan::nameRules()
{
    // A listing that gives names no POSIX folder can have (260 characters).
    const QString top = u"/no such folder/"_s;
    // "/no such folder/" is 16 characters, so the 259-character name already makes a path well
    // over 260.
    const QString long259(259, u'n');
    const QString long260(260, u'n');
    FolderScanSource source = quietSource();
    // Every path reads as a directory, so only the name rules decide what is kept.
    source.attributes = [](const QString &) { return int(AttrDirectory); };
    source.subFolders = [&](const QString &folder, const std::function<void(const QString &)> &take) {
        // Only the top folder has entries, so every deeper listing is empty.
        if (folder == top) {
            for (const QString &name : {u"."_s, u".."_s, u"ok"_s, long259, long260, u"a?b"_s, u"tab\tname"_s})
                take(name);
        }
    };
    RecordingReporter reporter;
    QStringList folders{top};
    gatherSubfolders(folders, true, reporter, source);
    // The long name's path passes 260 characters: it is kept but not entered.
    QCOMPARE(folders, QStringList({top, top + u"ok/"_s, top + long259 + u'/'}));
    // Names are dropped silently; nothing is reported.
    QCOMPARE(reporter.reports, QList<Report>());
}

void TestFolderScan::pathLengthLimit()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Names that make "root/name/" exactly 259 and 260 characters long.
    const QString short259 = QString(259 - root.size() - 2, u's');
    const QString long260 = QString(260 - root.size() - 2, u'l');
    // A single name must stay under the usual 255-byte limit for a name, or the folder could not
    // be made.
    QVERIFY(long260.size() < 255);
    makeTree(root, {short259 + u"/child/"_s, long260 + u"/child/"_s, long260 + u"/own.avi"_s,
                    long260 + u"/child/below.avi"_s});
    QCOMPARE((root + u'/' + long260 + u'/').size(), 260);
    RecordingReporter reporter;
    const QStringList folders = walk(root, reporter);
    QVERIFY(folders.contains(root + u'/' + short259 + u"/child/"_s));
    QVERIFY(folders.contains(root + u'/' + long260 + u'/'));
    QVERIFY(!folders.contains(root + u'/' + long260 + u"/child/"_s));
    // The four are the root, short259/, short259/child/ and long260/; long260/child/ is never
    // entered.
    QCOMPARE(folders.size(), 4);
    // The long folder's own files are still gathered.
    QCOMPARE(gatherRows(root, u"*.avi"_s, reporter), QStringList{root + u'/' + long260 + u"/own.avi"_s});
}

void TestFolderScan::systemFolderValues_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("entered");
    // Only the exact values 22 and 1046 keep the walk out. Adding another flag or dropping one
    // lets it in.
    QTest::newRow("hidden + system 22") << 22 << false;
    QTest::newRow("hidden + system + alias 1046") << 1046 << false;
    QTest::newRow("hidden 18") << 18 << true;
    QTest::newRow("hidden + system + archive 54") << 54 << true;
    QTest::newRow("system + directory 20") << 20 << true;
    QTest::newRow("hidden + system + alias + read-only 1047") << 1047 << true;
}

void TestFolderScan::systemFolderValues()
{
    QFETCH(int, value);
    QFETCH(bool, entered);
    QTemporaryDir dir;
    const QString root = dir.path();
    makeTree(root, {u"plain/inner/"_s, u"marked/inner/deeper/"_s, u"marked/m.avi"_s, u"plain/p.avi"_s});
    RecordingReporter reporter;
    // The key has no trailing separator; overriddenAttributes cleans the walk's paths before it
    // looks them up.
    const FolderScanSource source = overriddenAttributes({{root + u"/marked"_s, value}});
    const QStringList folders = walk(root, reporter, source);
    const QStringList rows = gatherRows(root, u"*.avi"_s, reporter, source);
    if (entered) {
        QCOMPARE(folders, breadthFirst(root));
        QCOMPARE(rows.size(), 2);
    } else {
        // "marked" is left out along with everything below it, so m.avi is not gathered either.
        QCOMPARE(folders, breadthFirst(root, {u"marked"_s}));
        QCOMPARE(rows, QStringList{root + u"/plain/p.avi"_s});
    }
}

void TestFolderScan::startingFolderWithSystemValue()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeTree(root, {u"sub/"_s, u"own.avi"_s, u"sub/below.avi"_s});
    RecordingReporter reporter;
    // The starting folder itself reads 22.
    const FolderScanSource source = overriddenAttributes({{root, 22}});
    // Kept, its own files scanned, nothing below it listed.
    QCOMPARE(walk(root, reporter, source), QStringList{root + u'/'});
    QCOMPARE(gatherRows(root, u"*.avi"_s, reporter, source), QStringList{root + u"/own.avi"_s});
}

void TestFolderScan::rootFolderIsAlwaysListed()
{
    // Every folder reads 22, so only the root rule lets the walk look into "/"; its
    // sub-folders are then examined (and, reading 22, not entered).
    QStringList asked;
    FolderScanSource source = quietSource();
    source.attributes = [&](const QString &path) {
        asked.append(path);
        return 22;
    };
    RecordingReporter reporter;
    QStringList folders{u"/"_s};
    gatherSubfolders(folders, true, reporter, source);
    // Nothing is added, because every sub-folder reads 22.
    QCOMPARE(folders, QStringList{u"/"_s});
    // Paths are asked with a trailing separator, and at least one common top-level folder must
    // have been examined.
    QVERIFY2(asked.contains(u"/tmp/"_s) || asked.contains(u"/usr/"_s), qPrintable(asked.join(u' ')));
}

void TestFolderScan::linkRingsEndWithEveryFileOnce_data()
{
    QTest::addColumn<QStringList>("links"); // pairs: target relative to the link, link
    QTest::newRow("link to the starting folder") << QStringList{u".."_s, u"a/up"_s};
    QTest::newRow("link to the folder above") << QStringList{u".."_s, u"a/b/up"_s};
    QTest::newRow("ring of two links") << QStringList{u"../c"_s, u"a/toC"_s, u"../a"_s, u"c/toA"_s};
    QTest::newRow("link to itself") << QStringList{u"."_s, u"a/self"_s};
}

void TestFolderScan::linkRingsEndWithEveryFileOnce()
{
    QFETCH(QStringList, links);
    QTemporaryDir dir;
    const QString root = dir.path();
    makeTree(root, {u"r.avi"_s, u"a/x.avi"_s, u"a/b/y.avi"_s, u"c/z.avi"_s});
    // Link targets are relative to the link's folder and are made after the tree, so each one
    // leads to an existing folder.
    for (qsizetype i = 0; i < links.size(); i += 2)
        makeLink(links.at(i), root + u'/' + links.at(i + 1));
    RecordingReporter reporter;
    const QStringList rows = gatherRows(root, u"*.avi"_s, reporter);
    // The four files are r, a/x, a/b/y and c/z: each is gathered exactly once, however the links
    // loop.
    QCOMPARE(rows.size(), 4);
    QSet<QString> files;
    for (const QString &row : rows)
        files.insert(QFileInfo(row).canonicalFilePath());
    QCOMPARE(files.size(), 4);
    QCOMPARE(walk(root, reporter).size(), 4); // root, a, c, a/b
    QCOMPARE(reporter.reports, QList<Report>());
}

void TestFolderScan::listingFailures()
{
    const QString top = u"/no such folder/"_s;
    // A fake tree: the top lists a to e, b lists x and e lists y.
    QHash<QString, QStringList> names{
        {top, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}}, {top + u"b/"_s, {u"x"_s}}, {top + u"e/"_s, {u"y"_s}}};
    // Each failure is thrown after that folder's names have been handed over.
    QHash<QString, int> failures{{top + u"a/"_s, Failure::PermissionDenied},
                                 {top + u"b/"_s, Failure::PathFileAccess},
                                 {top + u"c/"_s, Failure::PathNotFound},
                                 {top + u"d/"_s, Failure::PermissionDenied}};
    FolderScanSource source = quietSource();
    source.attributes = [](const QString &) { return int(AttrDirectory); };
    source.subFolders = [&](const QString &folder, const std::function<void(const QString &)> &take) {
        for (const QString &name : names.value(folder))
            take(name);
        if (failures.contains(folder))
            throw Failure(failures.value(folder), u"listing failed"_s);
    };
    RecordingReporter reporter;
    QStringList folders{top};
    gatherSubfolders(folders, true, reporter, source);
    // Permission denied and path not found remove the folder; another failure keeps it, and
    // keeps what was listed before the failure. Nothing is reported.
    QCOMPARE(folders, QStringList({top, top + u"b/"_s, top + u"e/"_s, top + u"b/x/"_s, top + u"e/y/"_s}));
    QCOMPARE(reporter.reports, QList<Report>());
}

void TestFolderScan::unreadableFoldersAreRemoved()
{
    std::unique_ptr<QTemporaryDir> dir(makeSharedTemporaryDir());
    const QString root = dir->path();
    makeTree(root, {u"f.avi"_s, u"open/g.avi"_s, u"open/sub/j.avi"_s, u"locked1/h.avi"_s, u"locked1/under/"_s,
                    u"locked2/"_s, u"open/locked3/i.avi"_s});
    // Mode 0 stops any user but root from reading or entering these folders.
    for (const QString &locked : {u"locked1"_s, u"locked2"_s, u"open/locked3"_s})
        QCOMPARE(::chmod(QFile::encodeName(root + u'/' + locked).constData(), 0), 0);

    QProcess helper;
    // Root ignores permission bits, so the helper is started through setpriv as nobody/nogroup
    // with no extra groups; any other user runs it directly.
    if (::geteuid() == 0) {
        helper.start(u"setpriv"_s, {u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s,
                                    QCoreApplication::applicationFilePath(), kHelperFlag, root});
    } else {
        helper.start(QCoreApplication::applicationFilePath(), {kHelperFlag, root});
    }
    // The helper gets sixty seconds before the test fails.
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList folders;
    QStringList rows;
    for (const QString &line : lines) {
        // An unreadable folder must be dropped silently, so any report line fails the test.
        QVERIFY2(!line.startsWith(u"report\t"_s), qPrintable(line));
        (line.startsWith(u"folder\t"_s) ? folders : rows).append(line.section(u'\t', 1));
    }
    // Both lists are sorted because only their contents are checked here.
    folders.sort();
    rows.sort();
    // No locked folder appears and neither does anything inside one, such as locked1/under or
    // h.avi.
    QCOMPARE(folders, QStringList({root + u'/', root + u"/open/"_s, root + u"/open/sub/"_s}));
    QCOMPARE(rows, QStringList({root + u"/f.avi"_s, root + u"/open/g.avi"_s, root + u"/open/sub/j.avi"_s}));
    // Permissions are restored so QTemporaryDir can delete the tree.
    for (const QString &locked : {u"locked1"_s, u"locked2"_s, u"open/locked3"_s})
        ::chmod(QFile::encodeName(root + u'/' + locked).constData(), 0755);
}

void TestFolderScan::failuresAreReportedAndTheWalkGoesOn()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeTree(root, {u"boom/below/"_s, u"fine/below/"_s});
    FolderScanSource source = quietSource();
    // Only the attribute read for boom/ fails; every other path reads its real attributes.
    source.attributes = [&](const QString &path) {
        if (path == root + u"/boom/"_s)
            throw Failure(Failure::PathFileAccess);
        return fileAttributes(path);
    };
    RecordingReporter reporter;
    const QStringList folders = walk(root, reporter, source);
    // The failing folder is not entered (its test counted as passed: skipped) but is taken back
    // in phase 2, where its failing tests count as passed too.
    QVERIFY(folders.contains(root + u"/boom/"_s));
    QVERIFY(!folders.contains(root + u"/boom/below/"_s));
    QVERIFY(folders.contains(root + u"/fine/below/"_s));
    const QString description = Failure::standardDescription(Failure::PathFileAccess);
    // Three reports with the same description, at the scanner's own line numbers 102, 120 and 124;
    // the list fixes both their count and their order.
    QCOMPARE(
        reporter.reports,
        QList<Report>({{description, kLocation, 102}, {description, kLocation, 120}, {description, kLocation, 124}}));
}

void TestFolderScan::windowEventsRunDuringTheWalk()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {u"a/"_s, u"b/"_s});
    bool ran = false;
    // The timer fires only if something processes events after this point.
    QTimer::singleShot(0, this, [&] { ran = true; });
    RecordingReporter reporter;
    QStringList folders{dir.path() + u'/'};
    gatherSubfolders(folders, true, reporter); // no pump given: the walk runs none of its own
    QVERIFY(!ran);

    int pumps = 0;
    FolderScanSource counting;
    // A source that only counts pumps; its other members stay at their defaults.
    counting.pendingEvents = [&] { ++pumps; };
    folders = QStringList{dir.path() + u'/'};
    gatherSubfolders(folders, true, reporter, counting);
    // Phase 1 for the root, a and b; a and b as they are listed; phase 2 for a and b.
    QCOMPARE(pumps, 7);
}

void TestFolderScan::walkStopsOnceTheProgramEnds_data()
{
    QTest::addColumn<int>("closeAtEvents"); // the window closes while events run for the n-th time
    QTest::addColumn<int>("closeAtRow");    // or while the n-th row is added (0: neither)
    QTest::addColumn<int>("rows");          // rows added in all
    QTest::newRow("at the walk's first step") << 1 << 0 << 0;
    QTest::newRow("while the first folder's sub-folders are listed") << 3 << 0 << 0;
    QTest::newRow("deeper down, in phase 2") << 12 << 0 << 0;
    QTest::newRow("at the first row") << 0 << 1 << 1;
    QTest::newRow("never: every row") << 0 << 0 << 7;
}

void TestFolderScan::walkStopsOnceTheProgramEnds()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeTree(root,
             {u"r.avi"_s, u"s.avi"_s, u"a/a.avi"_s, u"b/b.avi"_s, u"a/x/x.avi"_s, u"a/y/y.avi"_s, u"b/z/z.avi"_s});
    bool closed = false;
    int events = 0;
    QStringList lookedAfterClose;
    FolderScanSource source;
    // The window "closes" on the n-th pump when closeAtEvents is n; with 0 it never closes there.
    source.pendingEvents = [&] {
        if (++events == FETCHED(int, closeAtEvents))
            closed = true;
    };
    // The scanner asks this to learn whether the program is ending.
    source.ending = [&] { return closed; };
    source.attributes = [&](const QString &path) {
        if (closed)
            lookedAfterClose.append(path);
        return fileAttributes(path);
    };
    RecordingReporter reporter;
    QStringList rows;
    addFolderTreeFiles(
        root, u"*.avi"_s, reporter,
        [&](const QString &row) {
            rows.append(row);
            // The close happens from inside the row callback, so the scan must stop before it
            // hands over the next row.
            if (rows.size() == FETCHED(int, closeAtRow))
                closed = true;
        },
        source);
    // The expected count is 0 for a close during the walk, 1 for a close at the first row, and all
    // 7 files otherwise.
    QCOMPARE(rows.size(), FETCHED(int, rows));
    // Nothing of the tree is looked at after the close, and the events ran no more.
    QCOMPARE(lookedAfterClose, QStringList());
    if (FETCHED(int, closeAtEvents) > 0)
        QCOMPARE(events, FETCHED(int, closeAtEvents));
    QCOMPARE(reporter.reports, QList<Report>());
}

void TestFolderScan::rowsInFolderOrder_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected"); // relative to the root, in any order
    // Names starting with "." or "~" are absent at every level, while "clip~.avi" and files inside
    // the hidden folder .hid are present.
    const QStringList avi{u"clip.AVI"_s,   u"clip~.avi"_s, u"a/x.avi"_s,   u"a/deep/y.avi"_s,
                          u".hid/z.avi"_s, u"b/w.avi"_s,   u"b/W2.Avi"_s,  u"it's $HOME.avi"_s,
                          u"ÉTÉ.avi"_s,    u"été/ü.AVI"_s, u"b/link.avi"_s};
    QTest::newRow("*.avi") << u"*.avi"_s << avi;
    QTest::newRow("*.AVI") << u"*.AVI"_s << avi;
    // Every file adds notes.txt and noext, but b/.profile, .hidden.avi and the "~" names stay out.
    QTest::newRow("every file") << u"*.*"_s << avi + QStringList{u"notes.txt"_s, u"noext"_s};
    // No name in the tree contains "..avi", so no row is expected.
    QTest::newRow("leading dot kept") << u"*..avi"_s << QStringList();
}

void TestFolderScan::rowsInFolderOrder()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString root = dir.path();
    makeTree(root, {u"clip.AVI"_s, u"notes.txt"_s, u".hidden.avi"_s, u"~clip.avi"_s, u"clip~.avi"_s, u"noext"_s,
                    u"it's $HOME.avi"_s, u"a/x.avi"_s, u"a/~x.avi"_s, u"a/deep/y.avi"_s, u".hid/z.avi"_s, u"b/w.avi"_s,
                    u"b/W2.Avi"_s, u"b/.profile"_s, u"ÉTÉ.avi"_s, u"été/ü.AVI"_s});
    // A link to a file is taken as the file it leads to.
    makeLink(root + u"/clip.AVI"_s, root + u"/b/link.avi"_s);
    RecordingReporter reporter;
    const QStringList rows = gatherRows(root, pattern, reporter);

    // Folder by folder in walk order, and in directory order within a folder.
    QStringList inOrder;
    // The expected order walks the folders breadth-first and lists each folder's files in
    // directory order, keeping only the expected names.
    for (const QString &folder : breadthFirst(root)) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            const QString relative = it.filePath().mid(root.size() + 1);
            if (expected.contains(relative))
                inOrder.append(root + u'/' + relative);
        }
    }
    // The sizes must match, so every expected file really exists in the tree.
    QCOMPARE(inOrder.size(), expected.size());
    QCOMPARE(rows, inOrder);
    QCOMPARE(reporter.reports, QList<Report>());
}

void TestFolderScan::hiddenArchiveValueIsSkipped_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("added");
    // Only the exact value 34 keeps the file out.
    QTest::newRow("hidden + archive 34") << 34 << false;
    QTest::newRow("hidden 2") << 2 << true;
    QTest::newRow("hidden + archive + read-only 35") << 35 << true;
    QTest::newRow("hidden + archive + system 38") << 38 << true;
    QTest::newRow("archive 32") << 32 << true;
}

void TestFolderScan::hiddenArchiveValueIsSkipped()
{
    QFETCH(int, value);
    QFETCH(bool, added);
    QTemporaryDir dir;
    makeTree(dir.path(), {u"clip.avi"_s, u"other.avi"_s});
    RecordingReporter reporter;
    const QStringList rows =
        gatherRows(dir.path(), u"*.avi"_s, reporter, overriddenAttributes({{dir.filePath(u"clip.avi"_s), value}}));
    QCOMPARE(rows.contains(dir.filePath(u"clip.avi"_s)), added);
    QVERIFY(rows.contains(dir.filePath(u"other.avi"_s)));
}

void TestFolderScan::rowsAreCollapsed()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {u"top.avi"_s, u"a/x.avi"_s});
    RecordingReporter reporter;
    // The root is given with a trailing separator, yet each row has a single separator, with no
    // "//".
    QStringList rows = gatherRows(dir.path() + u'/', u"*.avi"_s, reporter);
    rows.sort();
    QCOMPARE(rows, QStringList({dir.filePath(u"a/x.avi"_s), dir.filePath(u"top.avi"_s)}));
}

void TestFolderScan::pipeAmongTheFilesIsSkipped()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {u"real.avi"_s, u"sub/"_s});
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"x.avi"_s)).constData(), 0644), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"sub/y.avi"_s)).constData(), 0644), 0);
    RecordingReporter reporter;
    // FIFOs are skipped at both levels even with "*.*", so only the regular file is a row.
    QCOMPARE(gatherRows(dir.path(), u"*.*"_s, reporter), QStringList{dir.filePath(u"real.avi"_s)});
}

int main(int argc, char *argv[])
{
    // Helper mode runs the walk and ends the process without running any test.
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == kHelperFlag) {
        QCoreApplication app(argc, argv);
        return runHelper(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    // main is written out because the helper check must come before qExec, which a generated test
    // main would not allow.
    TestFolderScan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderscan.moc"
