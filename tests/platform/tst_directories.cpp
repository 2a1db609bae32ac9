// Folder listings hand over names exactly: a name that is not valid UTF-8 is marked, and the
// window's walk leaves it out rather than list it under the name of the file beside it.

#include "logic/errorreport.h"
#include "logic/folderscan.h"
#include "platform/directories.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

class NoReports final : public ErrorReporter
{
public:
    QStringList reports;
    void reportError(const QString &description, const QString &, int) override { reports.append(description); }
};

bool makeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    return fd >= 0 && ::write(fd, "avi", 3) == 3 && ::close(fd) == 0;
}

} // namespace

class TestDirectories final : public QObject
{
    Q_OBJECT

private slots:
    void namesNotValidUtf8AreMarked();
};

void TestDirectories::namesNotValidUtf8AreMarked()
{
    // "y\xFF.avi" decodes to "y\uFFFD.avi", the name of the file beside it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    QVERIFY(makeFile(folder + "/y\xff.avi"));
    QVERIFY(makeFile(folder + "/y\xef\xbf\xbd.avi"));
    QCOMPARE(::mkdir((folder + "/d\xfe").constData(), 0755), 0);
    QVERIFY(makeFile(folder + "/d\xfe/inner.avi"));
    const auto removeRaw = qScopeGuard([folder] {
        ::unlink((folder + "/y\xff.avi").constData());
        ::unlink((folder + "/d\xfe/inner.avi").constData());
        ::rmdir((folder + "/d\xfe").constData());
    });

    QMap<QByteArray, bool> faithful;
    listFolderEntries(dir.path(), [&](const FolderEntry &entry) {
        faithful.insert(entry.name.bytes(), entry.name.isExact());
        QCOMPARE(entry.isFolder, entry.name.bytes() == "d\xfe");
    });
    const QMap<QByteArray, bool> expected{{"y\xff.avi", false}, {"y\xef\xbf\xbd.avi", true}, {"d\xfe", false}};
    QCOMPARE(faithful, expected);

    QStringList listed;
    listFolder(dir.path(), [&](const QString &name, bool) { listed.append(name); });
    QCOMPARE(listed, QStringList{u"y\uFFFD.avi"_s});

    // The window's walk: the faithful file once, nothing under the folder it cannot name.
    NoReports reporter;
    QStringList rows;
    addFolderTreeFiles(dir.path(), u"*.avi"_s, reporter, [&rows](const QString &row) { rows.append(row); },
                       {{}, {}, [] {}, {}});
    QCOMPARE(rows, QStringList{dir.filePath(u"y\uFFFD.avi"_s)});
    QVERIFY2(reporter.reports.isEmpty(), qPrintable(reporter.reports.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestDirectories)
#include "tst_directories.moc"
