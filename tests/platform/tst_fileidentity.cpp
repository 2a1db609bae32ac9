#include "platform/directories.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace brevanta;

using namespace Qt::StringLiterals;

// One identity per file, whatever names reach it: the output guards and the folder scan rely
// on it to see that two inputs, or an input and an output, are one file.
class TestFileIdentity final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(u"sub"_s));
        QFile file(path(u"clip.avi"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a video, just bytes");
        file.close();
        QVERIFY(QFile::copy(path(u"clip.avi"_s), path(u"copy.avi"_s)));
        std::error_code error;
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
        QTest::newRow("a folder and a file") << u"sub"_s << u"clip.avi"_s << false;
#ifdef Q_OS_WIN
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
        QVERIFY(!a.isEmpty());
        QVERIFY(!b.isEmpty());
        QCOMPARE(a == b, same);
    }

    void missingHasNone()
    {
        QVERIFY(fileIdentity(path(u"gone.avi"_s)).isEmpty());
        QVERIFY(fileIdentity(QString()).isEmpty());
    }

    // A file open elsewhere, even for writing, still has its identity.
    void openFileAnswers()
    {
        QFile open(path(u"clip.avi"_s));
        QVERIFY(open.open(QIODevice::ReadWrite));
        QCOMPARE(fileIdentity(path(u"clip.avi"_s)), fileIdentity(path(u"hard link.avi"_s)));
    }

private:
    QString path(const QString &name) const
    {
        return m_dir->path() + u'/' + name;
    }

    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
