// "Add All AVI File(s) In Folder" without the window: prompt, picker, memory, busy mark, rows.

#include "logic/addallinfolder.h"
#include "logic/errorreport.h"
#include "logic/filelist.h"
#include "logic/filelistmodel.h"
#include "platform/settings.h"
#include "support/fetched.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "util/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// The location text that errorReportText is given for this command's failures. It ends in a blank
// because the expected texts are built straight from it.
const QString kLocation = u"in Ostrelle2021/08/31.Form1.PushButton3_Click "_s;
// The prompt of the extension input box, with its carriage-return line breaks.
const QString kPrompt =
    u"Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"_s;

} // namespace

class TestAddAllInFolder final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void promptPickerAndMemory();
    void cancelled_data();
    void cancelled();
    void patternFromTheAnswer_data();
    void patternFromTheAnswer();
    void rowsFolderByFolderWhileBusy();
    void failuresAreReportedAndThePointerComesBack();

private:
    // Runs the command on the fixture's dialogs, store and list. When no setBusy is given, each
    // busy change is appended to m_busy.
    void add(const std::function<void(bool)> &setBusy = {});
    // The folder picker answers with the platform's separators, and the rows follow it.
    QString path(const QString &relative) const { return QDir::toNativeSeparators(m_dir->path() + u'/' + relative); }

    // Held by pointer so init() can replace them with a fresh folder and a fresh store before
    // every test function.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;
    ScriptedDialogs m_dialogs;
    FileListModel m_list;
    // The busy values in the order they were set; one complete scan records {true, false}.
    QList<bool> m_busy;
};

// Runs before each test function and resets every member, so queued answers, rows and stored
// settings never carry over. Names such as "clip. avi" and "x..avi" test how the typed answer
// becomes a pattern.
void TestAddAllInFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_dir->filePath(u"store.ini"_s));
    m_dialogs = ScriptedDialogs();
    // m_list is a member that is never recreated, so it is emptied here.
    m_list.clear();
    m_busy.clear();
    // tree/ top.avi notes.txt ~skip.avi clip~.avi
    // tree/a/ one.AVI   tree/b/ two.avi "clip. avi" x..avi   tree/a/deep/ three.avi
    QVERIFY(QDir().mkpath(path(u"tree/a/deep"_s)));
    QVERIFY(QDir().mkpath(path(u"tree/b"_s)));
    for (const QString &file :
         {u"tree/top.avi"_s, u"tree/notes.txt"_s, u"tree/~skip.avi"_s, u"tree/clip~.avi"_s, u"tree/a/one.AVI"_s,
          u"tree/b/two.avi"_s, u"tree/a/deep/three.avi"_s, u"tree/b/clip. avi"_s, u"tree/b/x..avi"_s})
        QVERIFY(testfiles::writeFile(path(file), "x"));
}

void TestAddAllInFolder::add(const std::function<void(bool)> &setBusy)
{
    addAllFilesInFolder(m_dialogs, *m_settings, m_list,
                        setBusy ? setBusy : std::function<void(bool)>([this](bool busy) { m_busy.append(busy); }));
}

void TestAddAllInFolder::promptPickerAndMemory()
{
    m_dialogs.answerInput(u"txt"_s);
    m_dialogs.answerPickFolder(path(u"tree"_s));
    add();

    QCOMPARE(m_dialogs.shown.size(), 2);
    const ScriptedDialogs::Shown &prompt = m_dialogs.shown.at(0);
    QCOMPARE(prompt.kind, ScriptedDialogs::Kind::Input);
    QCOMPARE(prompt.prompt, kPrompt);
    QVERIFY(prompt.title.isEmpty()); // the application title
    // With no extension stored yet, the prompt offers "avi".
    QCOMPARE(prompt.preset, u"avi"_s);
    const ScriptedDialogs::Shown &picker = m_dialogs.shown.at(1);
    QCOMPARE(picker.kind, ScriptedDialogs::Kind::PickFolder);
    QCOMPARE(picker.prompt, u"Please select folder:"_s);
    // With no last folder stored, the picker starts without a preset.
    QCOMPARE(picker.preset, QString());
    QCOMPARE(m_settings->getSetting(SettingKey::Extension), u"txt"_s);
    QCOMPARE(m_settings->getSetting(SettingKey::LastFolder), path(u"tree"_s));
    // notes.txt is the only .txt file anywhere in the tree, so one row is added.
    QCOMPARE(fileRowCount(m_list), 1);
    QCOMPARE(fileRowText(m_list, 1), path(u"tree/notes.txt"_s));

    // The next click offers what was typed and starts where the folder was chosen.
    m_dialogs.shown.clear();
    add();
    QCOMPARE(m_dialogs.shown.at(0).preset, u"txt"_s);
    QCOMPARE(m_dialogs.shown.size(), 1); // cancelled at the prompt
}

void TestAddAllInFolder::cancelled_data()
{
    QTest::addColumn<QString>("answer"); // "<cancel>" cancels the prompt
    QTest::addColumn<bool>("pickerShown");
    QTest::addColumn<QString>("extension"); // stored afterwards
    // Cancelling the prompt and giving an empty answer act alike: no picker, and the stored "mov"
    // stays. A cancelled picker still stores the "avi" that was typed.
    QTest::newRow("prompt cancelled") << u"<cancel>"_s << false << u"mov"_s;
    QTest::newRow("empty answer") << QString() << false << u"mov"_s;
    QTest::newRow("picker cancelled") << u"avi"_s << true << u"avi"_s;
}

void TestAddAllInFolder::cancelled()
{
    QFETCH(QString, answer);
    m_settings->saveSetting(SettingKey::Extension, u"mov"_s);
    m_settings->saveSetting(SettingKey::LastFolder, path(u"tree/b"_s));
    // An input answer left unqueued cancels the prompt. The QString() row queues an empty answer
    // instead.
    if (answer != u"<cancel>"_s)
        m_dialogs.answerInput(answer);
    add(); // an empty picker queue cancels it

    QCOMPARE(m_dialogs.shown.size(), FETCHED(bool, pickerShown) ? 2 : 1);
    if (FETCHED(bool, pickerShown))
        QCOMPARE(m_dialogs.shown.at(1).preset, path(u"tree/b"_s));
    QCOMPARE(m_settings->getSetting(SettingKey::Extension), FETCHED(QString, extension));
    QCOMPARE(m_settings->getSetting(SettingKey::LastFolder), path(u"tree/b"_s));
    QCOMPARE(fileRowCount(m_list), 0);
    // No busy change is recorded, so the scan never started in any cancelled case.
    QVERIFY(m_busy.isEmpty());
}

void TestAddAllInFolder::patternFromTheAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("rows"); // sorted, relative to tree/
    // "avi" matches one.AVI, so case is ignored, and x..avi and clip~.avi also match. ~skip.avi is
    // left out, and "clip. avi" is left out because its extension is " avi".
    QTest::newRow("avi, any case") << u"avi"_s << QStringList{u"a/deep/three.avi"_s, u"a/one.AVI"_s, u"b/two.avi"_s,
                                                              u"b/x..avi"_s,         u"clip~.avi"_s, u"top.avi"_s};
    // "*" takes every file except ~skip.avi, the only one whose name starts with '~'.
    QTest::newRow("every file") << u"*"_s
                                << QStringList{u"a/deep/three.avi"_s, u"a/one.AVI"_s, u"b/clip. avi"_s, u"b/two.avi"_s,
                                               u"b/x..avi"_s,         u"clip~.avi"_s, u"notes.txt"_s,   u"top.avi"_s};
    // A leading dot in the answer is kept: only x..avi, whose name ends in "..avi", matches.
    QTest::newRow("leading dot kept") << u".avi"_s << QStringList{u"b/x..avi"_s};
    // A leading blank is kept the same way, so only "clip. avi" matches.
    QTest::newRow("leading blank kept") << u" avi"_s << QStringList{u"b/clip. avi"_s};
    QTest::newRow("upper case answer") << u"AVI"_s << QStringList{u"a/deep/three.avi"_s, u"a/one.AVI"_s, u"b/two.avi"_s,
                                                                  u"b/x..avi"_s,         u"clip~.avi"_s, u"top.avi"_s};
}

void TestAddAllInFolder::patternFromTheAnswer()
{
    m_dialogs.answerInput(FETCHED(QString, answer));
    m_dialogs.answerPickFolder(path(u"tree"_s));
    add();
    QStringList rows;
    for (int row = 1; row <= fileRowCount(m_list); ++row)
        rows.append(fileRowText(m_list, row).mid(path(u"tree/"_s).size()));
    rows.sort();
    QStringList expected;
    for (const QString &row : FETCHED(QStringList, rows))
        expected.append(QDir::toNativeSeparators(row));
    QCOMPARE(rows, expected);
    // The answer is stored exactly as typed, with any dot, blank or capital letters.
    QCOMPARE(m_settings->getSetting(SettingKey::Extension), FETCHED(QString, answer));
}

void TestAddAllInFolder::rowsFolderByFolderWhileBusy()
{
    m_dialogs.answerInput(u"avi"_s);
    m_dialogs.answerPickFolder(path(u"tree"_s));
    bool busy = false;
    QList<bool> busyAtRow;
    // Destroying this object at the end of the test ends the connection, so the lambda never
    // outlives the locals it captures.
    QObject context; // ends the connection with this test
    // Records the busy state at each row insertion, to prove every row arrives while busy is set.
    connect(&m_list, &QAbstractItemModel::rowsInserted, &context, [&] { busyAtRow.append(busy); });
    add([&](bool value) {
        busy = value;
        m_busy.append(value);
    });

    // Busy is set once before the scan and cleared once after it.
    QCOMPARE(m_busy, QList<bool>({true, false}));
    // All six matching rows are inserted while busy is true.
    QCOMPARE(busyAtRow, QList<bool>(6, true));
    QStringList rows;
    for (int row = 1; row <= fileRowCount(m_list); ++row)
        rows.append(fileRowText(m_list, row));
    // The folder itself, then a and b (in listing order), then a's sub-folder.
    QCOMPARE(rows.size(), 6);
    // The first two rows come from tree itself. Their order within the folder is not fixed, so
    // they are compared as sets.
    QCOMPARE(QSet<QString>(rows.begin(), rows.begin() + 2),
             QSet<QString>({path(u"tree/top.avi"_s), path(u"tree/clip~.avi"_s)}));
    QCOMPARE(QSet<QString>(rows.begin() + 2, rows.begin() + 5),
             QSet<QString>({path(u"tree/a/one.AVI"_s), path(u"tree/b/two.avi"_s), path(u"tree/b/x..avi"_s)}));
    // The deepest folder comes last, after both of its parent's siblings.
    QCOMPARE(rows.at(5), path(u"tree/a/deep/three.avi"_s));
}

void TestAddAllInFolder::failuresAreReportedAndThePointerComesBack()
{
    // A store that cannot be written: the extension and folder are not kept, each failing write
    // is reported at its line, at every press, and the scan still runs with the busy mark taken
    // away after.
    const QString blocked = m_dir->filePath(u"blocked"_s);
    // A folder stands at the store file's path, so every write to the store fails.
    QVERIFY(QDir().mkpath(blocked + u"/store.ini"_s)); // a folder where the file should be
    m_settings = std::make_unique<Settings>(blocked + u"/store.ini"_s);
    bool failBusy = true;
    // One press of the command picks tree/b. When failBusy is set, the busy callback throws as the
    // busy mark is turned on.
    const auto press = [&] {
        m_dialogs.answerInput(u"avi"_s);
        m_dialogs.answerPickFolder(path(u"tree/b"_s));
        add([&](bool busy) {
            m_busy.append(busy);
            if (busy && failBusy)
                throw Failure(Failure::InvalidArgument);
        });
    };
    press();

    // The descriptions the reports are expected to start with.
    const QString failedStore = Failure(Failure::PathFileAccess).description();
    const QString failedPointer = Failure(Failure::InvalidArgument).description();
    // Two reports for the store writes that fail, then one for the busy mark. The third argument
    // is the position errorReportText puts into each text.
    const QStringList firstPress{errorReportText(failedStore, kLocation, 104),
                                 errorReportText(failedStore, kLocation, 110),
                                 errorReportText(failedPointer, kLocation, 112)};
    QCOMPARE(m_dialogs.messageTexts(), firstPress);
    // The throw on true stops neither the scan nor the busy mark being cleared afterwards.
    QCOMPARE(m_busy, QList<bool>({true, false}));
    // tree/b holds two.avi and x..avi that match; "clip. avi" does not, so two rows.
    QCOMPARE(fileRowCount(m_list), 2);
    // section with -2 drops the file name and leaves the row's folder.
    QCOMPARE(fileRowText(m_list, 1).section(QDir::separator(), 0, -2), path(u"tree/b"_s));

    // The next press meets the same store and says so again.
    failBusy = false;
    press();
    const QStringList secondPress{errorReportText(failedStore, kLocation, 104),
                                  errorReportText(failedStore, kLocation, 110)};
    QCOMPARE(m_dialogs.messageTexts(), firstPress + secondPress);
    // The second press adds the same two rows again, giving four.
    QCOMPARE(fileRowCount(m_list), 4);
}

QTEST_GUILESS_MAIN(TestAddAllInFolder)
#include "tst_addallinfolder.moc"
