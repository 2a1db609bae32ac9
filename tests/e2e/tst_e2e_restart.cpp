// The built program started for real, twice: what one session chose, the next start restores.

#include "app/form1.h"
#include "conversion/encodersource.h"
#include "platform/settings.h"

#include "support/scripteddialogs.h"
#include "support/startupfakes.h"
#include "support/testfiles.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestE2eRestart final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstStartStoresTheDesktop();
    void choicesAreRestoredAtTheNextStart();

private:
    // Runs the built program until its window is shown and reads what it restored.
    QMap<QString, QString> startProgram();
    QString storeFile() const { return m_dir->filePath(u"config/Tavorin/Brevanta.conf"_s); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestE2eRestart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_dir->filePath(u"home"_s)));
    QVERIFY(QDir().mkpath(m_dir->filePath(u"elsewhere"_s)));
}

QMap<QString, QString> TestE2eRestart::startProgram()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, m_dir->filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, m_dir->filePath(u"config"_s));
    environment.remove(u"XDG_DESKTOP_DIR"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"BREVANTA_QUIT_AFTER_LOAD"_s, u"1"_s);
    program.setProcessEnvironment(environment);
    // Started from another folder: companion files are found beside the program all the same.
    program.setWorkingDirectory(m_dir->filePath(u"elsewhere"_s));
    program.start(QStringLiteral(BREVANTA_PROGRAM), {});
    QMap<QString, QString> state;
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        program.kill();
        qWarning("the program did not end well: %s", program.readAllStandardError().constData());
        return state;
    }
    for (const QString &line : QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        state.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    return state;
}

void TestE2eRestart::firstStartStoresTheDesktop()
{
    const QMap<QString, QString> state = startProgram();
    const QString desktop = m_dir->filePath(u"home/Desktop/"_s);
    QCOMPARE(state.value(u"Caption"_s), u"Brevanta"_s);
    QCOMPARE(state.value(u"ApplicationTitle"_s), u"Brevanta"_s);
    QCOMPARE(state.value(u"Icon"_s), u"True"_s);
    QCOMPARE(state.value(u"HandPointer"_s), u"True"_s);
    QCOMPARE(state.value(u"Text1"_s), desktop);
    QCOMPARE(state.value(u"Option1"_s), u"True"_s);
    QCOMPARE(state.value(u"Option2"_s), u"False"_s);
    QCOMPARE(state.value(u"Frame2"_s), u"True"_s);
    // Stored at once, in the per-user store and nowhere else.
    QSettings store(storeFile(), QSettings::IniFormat);
    QCOMPARE(store.allKeys(), QStringList({u"Output Folder"_s, u"Snapshot"_s})); // the samples beside it too
    QCOMPARE(store.value(u"Output Folder"_s).toString(), desktop);
    QVERIFY(QDir(m_dir->filePath(u"elsewhere"_s)).isEmpty());
}

void TestE2eRestart::choicesAreRestoredAtTheNextStart()
{
    const QString chosen = m_dir->filePath(u"out \"1\" $HOME ñ"_s);
    QVERIFY(QDir().mkpath(chosen));
    {
        // A session in a window over the same store: the user picks the second option, browses
        // for a folder and edits the text by hand.
        Settings settings(storeFile());
        ScriptedDialogs dialogs;
        ScriptedRandom random;
        RecordingOpener opener;
        const ResourceEncoderSource encoder;
        Form1 form(dialogs, settings, encoder, {random, opener, [] {}, m_dir->filePath(u"elsewhere"_s)});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        dialogs.answerPickFolder(chosen);
        QTest::mouseClick(form.controls().pushButton7, Qt::LeftButton);
        QTest::keyClicks(form.controls().text1, u"x"_s);
        QTest::mouseClick(form.controls().option2, Qt::LeftButton);
        QVERIFY(dialogs.shown.size() == 1);
    }
    for (int start = 1; start <= 2; ++start) {
        const QMap<QString, QString> state = startProgram();
        QCOMPARE(state.value(u"Text1"_s), chosen + u"/x"_s);
        QCOMPARE(state.value(u"Option1"_s), u"False"_s);
        QCOMPARE(state.value(u"Option2"_s), u"True"_s);
        QCOMPARE(state.value(u"Frame2"_s), u"False"_s);
        QSettings store(storeFile(), QSettings::IniFormat);
        QCOMPARE(store.value(u"LastFolderDot"_s).toString(), chosen);
    }
}

QTEST_MAIN(TestE2eRestart)
#include "tst_e2e_restart.moc"
