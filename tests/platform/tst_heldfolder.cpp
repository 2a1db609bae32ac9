#include "platform/files.h"
#include "platform/heldprogram.h"
#include "support/fetched.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#else
#include <unistd.h>
#endif

using namespace brevanta;

using namespace Qt::StringLiterals;

// The run folders under TEMP on both systems: a clean-up of abandoned ones that never leaves
// TEMP, the owner read from the file itself, a TEMP others may change refused, and reasons in
// the system's words. The Windows build runs this under Wine too.
class TestHeldFolder final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(u"temp"_s));
    }

    void cleanUpNeverFollowsALink();
    void folderOthersMayChangeIsRefused();
    void ownerIsReadFromTheFile();
    void reasonsAreInWords_data();
    void reasonsAreInWords();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // A link to a folder as the system makes them (a symbolic link); false where it makes none.
    static bool makeFolderLink(const QString &target, const QString &link);
    static bool writeFile(const QString &path);

    std::optional<QTemporaryDir> m_dir;
};

bool TestHeldFolder::makeFolderLink(const QString &target, const QString &link)
{
#ifdef Q_OS_WIN
    CreateSymbolicLinkW(QDir::toNativeSeparators(link).toStdWString().c_str(),
                        QDir::toNativeSeparators(target).toStdWString().c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
#else
    QFile::link(target, link);
#endif
    // Wine answers yes and makes nothing.
    return QFileInfo(link).isSymLink() || QFileInfo(link).isJunction();
}

bool TestHeldFolder::writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("kept") == 4;
}

void TestHeldFolder::cleanUpNeverFollowsALink()
{
    // Two folders of the user's outside TEMP, each with a file in it; an abandoned run folder
    // (its lock free) holding a link out of TEMP, and a link in TEMP named as a run folder.
    QDir outside(path(u"outside"_s));
    QDir temp(path(u"temp"_s));
    QVERIFY(outside.mkpath(u"docs"_s));
    QVERIFY(outside.mkpath(u"evil"_s));
    QVERIFY(writeFile(outside.filePath(u"docs/mine.txt"_s)));
    QVERIFY(writeFile(outside.filePath(u"evil/mine.txt"_s)));
    QVERIFY(temp.mkpath(u"brevanta-run-old"_s));
    QVERIFY(writeFile(temp.filePath(u"brevanta-run-old/run.lock"_s)));
    QVERIFY(writeFile(temp.filePath(u"brevanta-run-old/ffmpeg.exe"_s)));
    // Wine makes no links, and opens what a link leads to when asked for the link: the Wine
    // check plants this same scene from the Unix side and names it here.
    const QString planted = qEnvironmentVariable("BREVANTA_PLANTED_LINKS");
    const bool madeHere = makeFolderLink(outside.filePath(u"docs"_s), temp.filePath(u"brevanta-run-old/docs"_s))
                          && makeFolderLink(outside.filePath(u"evil"_s), temp.filePath(u"brevanta-run-evil"_s));
    if (!madeHere) {
        if (planted.isEmpty())
            QSKIP("this system makes no links here, and none were planted (BREVANTA_PLANTED_LINKS)");
        outside.setPath(QDir(planted).filePath(u"outside"_s));
        temp.setPath(QDir(planted).filePath(u"temp"_s));
        QVERIFY(QFileInfo::exists(temp.filePath(u"brevanta-run-old/run.lock"_s)));
    }

    QString unsafe;
    std::unique_ptr<HeldFolder> held = HeldFolder::open(systemPath(temp.path()), &unsafe);
    QVERIFY2(held, qPrintable(unsafe));
    // Any age counts as abandoned: only the links can keep anything.
    held->removeAbandonedFolders(u"brevanta-run-"_s, u"run.lock"_s, -1);

    QVERIFY(QFileInfo::exists(outside.filePath(u"docs/mine.txt"_s)));
    QVERIFY(QFileInfo::exists(outside.filePath(u"evil/mine.txt"_s)));
    // The abandoned folder went, its link as a link, where the system can remove a link as
    // such; under Wine all of it but the link. The link at the top was left alone.
    if (madeHere)
        QVERIFY(!QFileInfo::exists(temp.filePath(u"brevanta-run-old"_s)));
    else
        QCOMPARE(QDir(temp.filePath(u"brevanta-run-old"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{u"docs"_s});
    QVERIFY(QFileInfo::exists(temp.filePath(u"brevanta-run-evil/mine.txt"_s)));
}

void TestHeldFolder::folderOthersMayChangeIsRefused()
{
    const QString temp = path(u"temp"_s);
    QString unsafe;
    QVERIFY2(HeldFolder::open(systemPath(temp), &unsafe), qPrintable(unsafe));

    // Everyone may remove and rename what is inside.
#ifdef Q_OS_WIN
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    PSID everyone = nullptr;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    QVERIFY(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = LPWSTR(everyone);
    std::wstring wide = QDir::toNativeSeparators(temp).toStdWString();
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    QCOMPARE(GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                   nullptr, &descriptor),
             DWORD(ERROR_SUCCESS));
    PACL list = nullptr;
    QCOMPARE(SetEntriesInAclW(1, &access, old, &list), DWORD(ERROR_SUCCESS));
    QCOMPARE(
        SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr),
        DWORD(ERROR_SUCCESS));
    LocalFree(list);
    LocalFree(descriptor);
    FreeSid(everyone);
#else
    QVERIFY(QFile::setPermissions(temp, QFileDevice::Permissions(0x7777)));
#endif
    unsafe.clear();
    QVERIFY(!HeldFolder::open(systemPath(temp), &unsafe));
    QVERIFY2(unsafe.endsWith(u" can be written by other users"_s), qPrintable(unsafe));
    QVERIFY2(unsafe.contains(QDir::toNativeSeparators(temp)), qPrintable(unsafe));
}

void TestHeldFolder::ownerIsReadFromTheFile()
{
    const QString mine = path(u"mine.txt"_s);
    QVERIFY(writeFile(mine));
    QVERIFY(isOwnedByCurrentUser(mine));
    QVERIFY(!isOwnedByCurrentUser(path(u"missing.txt"_s)));

    const QString theirs = path(u"theirs.txt"_s);
    QVERIFY(writeFile(theirs));
#ifdef Q_OS_WIN
    PSID system = nullptr;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    QVERIFY(AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system));
    std::wstring wide = QDir::toNativeSeparators(theirs).toStdWString();
    const DWORD set = SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, system, nullptr,
                                            nullptr, nullptr);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool given = set == ERROR_SUCCESS
                       && GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                                nullptr, nullptr, nullptr, &descriptor)
                              == ERROR_SUCCESS
                       && EqualSid(owner, system);
    LocalFree(descriptor);
    FreeSid(system);
    // Wine answers yes and keeps the Unix owner: the Wine check gives a run folder to another
    // user from the Unix side instead.
    if (!given)
        QSKIP("the owner cannot be changed here (no privilege, or Wine)");
#else
    if (::geteuid() != 0)
        QSKIP("giving a file to another user takes root");
    QVERIFY(::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0);
#endif
    QVERIFY(!isOwnedByCurrentUser(theirs));
}

void TestHeldFolder::reasonsAreInWords_data()
{
    QTest::addColumn<QString>("temp");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << u"gone"_s << true << QString();
    QTest::newRow("missing on the way") << u"gone/temp"_s << true << QString();
    QTest::newRow("a file") << u"file"_s << true << u"file"_s;
    QTest::newRow("a file on the way") << u"file/temp"_s << true << u"file"_s;
}

void TestHeldFolder::reasonsAreInWords()
{
    QFETCH(QString, temp);
    QFETCH(QString, says);
    QVERIFY(writeFile(path(u"file"_s)));
    QString unsafe;
    QString why;
    bool missing = false;
    QVERIFY(!HeldFolder::open(systemPath(path(temp)), &unsafe, &why, &missing));
    QVERIFY(unsafe.isEmpty());
    QVERIFY(!why.isEmpty());
    // The system's own words, never a bare number, and no period to double at the sentence's end.
    QVERIFY2(!why.contains(u"error"_s, Qt::CaseInsensitive), qPrintable(why));
    QVERIFY2(!QString(why).remove(QDir::toNativeSeparators(m_dir->path())).contains(QRegularExpression(u"\\d"_s)),
             qPrintable(why));
    QVERIFY2(!why.endsWith(u'.'), qPrintable(why));
    QCOMPARE(missing, FETCHED(bool, missing));
    // Windows says "path not found" of a file on the way, which hides why: it is named.
#ifdef Q_OS_WIN
    if (!says.isEmpty())
        QVERIFY2(why.contains(QDir::toNativeSeparators(path(says))), qPrintable(why));
#endif
}

QTEST_GUILESS_MAIN(TestHeldFolder)
#include "tst_heldfolder.moc"
