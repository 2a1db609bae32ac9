/*
 * Exercises path helpers against a fresh temporary folder: fileIdentity, which must give equal
 * non-empty strings for every name that reaches one file and nothing where there is no file;
 * unusableNameRefusal and reachablePath, whose second argument switches Windows naming rules on
 * and which are checked as string functions on any system; and fileKind on a file named like a
 * device. init runs before each test and builds clip.avi, a byte copy of it, a hard link to it and
 * an empty sub folder. The data rows then name these relative to that folder through path().
 */
#include "platform/directories.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace brevanta;

using namespace Qt::StringLiterals;

// One identity per file, whatever names reach it: the output guards and the folder scan rely
// on it to see that two inputs, or an input and an output, are one file.
class TestFileIdentity final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row; emplacing destroys the
    // previous QTemporaryDir first, so each run starts in a new, empty folder.
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        // sub is needed for the "sub/../clip.avi" rows to resolve, and doubles as the folder
        // compared against a file.
        QVERIFY(QDir(m_dir->path()).mkpath(u"sub"_s));
        QFile file(path(u"clip.avi"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a video, just bytes");
        file.close();
        // The copy holds the same bytes but is another file, so an identity built from content
        // would fail the "a copy" row.
        QVERIFY(QFile::copy(path(u"clip.avi"_s), path(u"copy.avi"_s)));
        std::error_code error;
        // This overload reports through error instead of throwing, so its message can go into
        // QVERIFY2.
        std::filesystem::create_hard_link(QDir::toNativeSeparators(path(u"clip.avi"_s)).toStdWString(),
                                          QDir::toNativeSeparators(path(u"hard link.avi"_s)).toStdWString(), error);
        QVERIFY2(!error, error.message().c_str());
    }

    void sameOrNot_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("one name") << u"clip.avi"_s << u"clip.avi"_s << true;
        QTest::newRow("a spelling through a folder and back") << u"clip.avi"_s << u"sub/../clip.avi"_s << true;
        QTest::newRow("a hard link") << u"clip.avi"_s << u"hard link.avi"_s << true;
        QTest::newRow("a copy") << u"clip.avi"_s << u"copy.avi"_s << false;
        // A folder also has an identity, and it must differ from the file's.
        QTest::newRow("a folder and a file") << u"sub"_s << u"clip.avi"_s << false;
#ifdef Q_OS_WIN
        // Only Windows matches names regardless of letter case and takes backslashes as
        // separators, so only there do these spellings reach clip.avi.
        QTest::newRow("another letter case") << u"clip.avi"_s << u"CLIP.AVI"_s << true;
        QTest::newRow("backslashes") << u"clip.avi"_s << u"sub\\..\\clip.avi"_s << true;
#endif
    }

    void sameOrNot()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        const QString a = fileIdentity(path(first));
        const QString b = fileIdentity(path(second));
        // Both are checked non-empty first, or two empty results would compare equal and pass
        // every "same" row.
        QVERIFY(!a.isEmpty());
        QVERIFY(!b.isEmpty());
        QCOMPARE(a == b, same);
    }

    void missingHasNone()
    {
        QVERIFY(fileIdentity(path(u"gone.avi"_s)).isEmpty());
        // An empty path gives no identity either.
        QVERIFY(fileIdentity(QString()).isEmpty());
    }

    // A file open elsewhere, even for writing, still has its identity.
    void openFileAnswers()
    {
        QFile open(path(u"clip.avi"_s));
        QVERIFY(open.open(QIODevice::ReadWrite));
        // The file stays open for reading and writing until the end of the test, and its identity
        // must still match the hard link's.
        QCOMPARE(fileIdentity(path(u"clip.avi"_s)), fileIdentity(path(u"hard link.avi"_s)));
    }

    // Names a Linux share may hold that Windows cannot open, each refused with its reason.
    void unusableNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says"); // a part of the reason with Windows' rules; empty: usable
        QTest::newRow("plain") << u"clip.avi"_s << QString();
        // A device name is not refused here; such names are handled by reachablePath, tested
        // below.
        QTest::newRow("device name (reached otherwise)") << u"CON.avi"_s << QString();
        QTest::newRow("quote") << u"a\"b.avi"_s << u"Its name holds \", which Windows does not allow"_s;
        QTest::newRow("question mark") << u"a?b.avi"_s << u"Its name holds ?,"_s;
        QTest::newRow("star") << u"a*b.avi"_s << u"Its name holds *,"_s;
        QTest::newRow("bar") << u"a|b.avi"_s << u"Its name holds |,"_s;
        QTest::newRow("angles") << u"a<b>.avi"_s << u"Its name holds <,"_s;
        QTest::newRow("backslash") << u"a\\b.avi"_s << u"Its name holds \\,"_s;
        QTest::newRow("colon") << u"a:b.avi"_s << u"Windows reads the colon in this name as naming a stream"_s;
        QTest::newRow("control character") << u"a\tb.avi"_s << u"Its name holds a control character (0x09)"_s;
    }

    void unusableNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, says);
        // true applies Windows' rules. The reason is matched by its start only, so a row gives a
        // prefix, and an empty prefix matches whatever reason comes back.
        const Refusal refusal = unusableNameRefusal(name, true);
        QCOMPARE(bool(refusal), !says.isEmpty());
        QVERIFY2(refusal.reason().startsWith(says), qPrintable(refusal.reason()));
        // With the rules off, no name is refused.
        QVERIFY(!unusableNameRefusal(name, false));
    }

    void reachablePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reached"); // with Windows' rules
        QTest::newRow("plain") << u"C:\\v\\clip.avi"_s << u"C:\\v\\clip.avi"_s;
        // A file's own name that is a device name, in any letter case, before its extension or a
        // blank, gets the "\\?\" prefix.
        QTest::newRow("CON") << u"C:\\v\\CON.avi"_s << u"\\\\?\\C:\\v\\CON.avi"_s;
        QTest::newRow("nul, small letters") << u"C:\\v\\nul.avi"_s << u"\\\\?\\C:\\v\\nul.avi"_s;
        QTest::newRow("aux, a blank before the dot") << u"C:\\v\\aux .avi"_s << u"\\\\?\\C:\\v\\aux .avi"_s;
        QTest::newRow("COM1") << u"C:\\v\\COM1.avi"_s << u"\\\\?\\C:\\v\\COM1.avi"_s;
        // When the prefix is added, forward slashes become backslashes.
        QTest::newRow("LPT1, slashes") << u"C:/v/LPT1.avi"_s << u"\\\\?\\C:\\v\\LPT1.avi"_s;
        // COM10 and CONSOLE are not device names and pass unchanged.
        QTest::newRow("COM10 is a name") << u"C:\\v\\COM10.avi"_s << u"C:\\v\\COM10.avi"_s;
        QTest::newRow("CONSOLE is a name") << u"C:\\v\\CONSOLE.avi"_s << u"C:\\v\\CONSOLE.avi"_s;
        // Only the last part of the path is checked, so a folder called CON needs no prefix.
        QTest::newRow("a device name in a folder's name") << u"C:\\CON\\a.avi"_s << u"C:\\CON\\a.avi"_s;
        // A trailing dot or blank also needs the prefix to be kept.
        QTest::newRow("a dot at the end") << u"C:\\v\\a.avi."_s << u"\\\\?\\C:\\v\\a.avi."_s;
        QTest::newRow("a blank at the end") << u"C:\\v\\a.avi "_s << u"\\\\?\\C:\\v\\a.avi "_s;
        // A share path becomes "\\?\UNC\" followed by the server and the rest.
        QTest::newRow("on a share") << u"\\\\srv\\v\\PRN.avi"_s << u"\\\\?\\UNC\\srv\\v\\PRN.avi"_s;
        // An already prefixed path is returned as it is, not prefixed twice.
        QTest::newRow("already in that form") << u"\\\\?\\C:\\v\\CON.avi"_s << u"\\\\?\\C:\\v\\CON.avi"_s;
    }

    void reachablePaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, reached);
        QCOMPARE(reachablePath(path, true), reached);
        // With the rules off, the path comes back unchanged whatever it holds.
        QCOMPARE(reachablePath(path, false), path);
    }

    // A file named as a device is there, and is a file, when reached so.
    void deviceNamedFileIsAFile()
    {
        // Elsewhere the test is skipped before anything is made, so the Windows block below only
        // compiles where it runs.
        if (!kWindowsNames)
            QSKIP("only Windows keeps names for devices");
#ifdef Q_OS_WIN
        // Made by the system's own call through the "\\?\" form: Qt's file engine (and a
        // plain name) reach the device instead.
        const std::wstring wide = reachablePath(QDir::toNativeSeparators(path(u"nul.avi"_s))).toStdWString();
        // CREATE_NEW fails if the name exists, so success means this call made a new file and did
        // not open the device.
        HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY2(file != INVALID_HANDLE_VALUE, qPrintable(systemMessage(int(GetLastError()))));
        DWORD written = 0;
        const bool wrote = WriteFile(file, "RIFF", 4, &written, nullptr) && written == 4;
        // The handle is closed before wrote is checked, so a failed write does not leave it open.
        CloseHandle(file);
        QVERIFY(wrote);
#endif
        // fileKind must reach the made file rather than the device; aux.avi was never made, so it
        // must read as Missing.
        QCOMPARE(fileKind(path(u"nul.avi"_s)), FileKind::Regular);
        QCOMPARE(fileKind(path(u"aux.avi"_s)), FileKind::Missing);
    }

private:
    QString path(const QString &name) const
    {
        return m_dir->path() + u'/' + name;
    }

    // Kept in an optional so that init can replace it before every test.
    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
