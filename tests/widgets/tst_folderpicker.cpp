/*
 * Tests the folder picker at two levels: the plain helpers that choose the start folder and check
 * the chosen one, and the real FolderPickerDialog reached through QtDialogs::pickFolder. That call
 * blocks in the dialog's own modal loop, so pickWithRealDialog polls with a timer for the active
 * modal dialog and hands it to a callback, which inspects it and must close it. UserFolders points
 * HOME and XDG_CONFIG_HOME at a temporary folder for its lifetime, so the desktop the picker falls
 * back to is under the test's control. The dialog lists folders in the background, which is why
 * checks inside callbacks wait with QTRY_ macros.
 */
#include "logic/folderpicker.h"
#include "support/fetched.h"
#include "support/testfiles.h"
#include "util/systemname.h"
#include "widgets/folderpickerdialog.h"
#include "widgets/foldertreemodel.h"
#include "widgets/qtdialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// The prompt passed to every picker; the dialog tests expect it back as the label text, not as the
// title.
const QString kPrompt = u"Please select folder:"_s;

// Runs the real picker; `act` gets the dialog once it is up and must close it. A dialog that
// never comes up is not waited for: pickFolder would then have returned by itself.
QString pickWithRealDialog(const QString &startFolder, const std::function<void(FolderPickerDialog &)> &act)
{
    QtDialogs dialogs;
    QTimer poll;
    // Polls every 5 ms until the dialog is up and visible, since no signal announces it from
    // inside pickFolder.
    poll.setInterval(5);
    // The lambda runs inside pickFolder's modal loop; `poll` and `act` are captured by reference,
    // which holds because pickFolder returns before this function's locals go away.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<FolderPickerDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before `act` runs: QTRY_ macros inside `act` spin the event loop, and a
        // still-running timer would call `act` a second time on the same dialog.
        poll.stop();
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject(); // a check that failed inside `act` left it open
    });
    // Started before pickFolder, because pickFolder does not return until the dialog is closed.
    poll.start();
    return dialogs.pickFolder(kPrompt, startFolder);
}

// Points the user's home and desktop folder at a folder of the test's own while it lives.
class UserFolders final
{
public:
    // `desktopEntry`: the desktop folder the user's folder settings name ("$HOME/..."), or
    // empty for none.
    explicit UserFolders(const QString &desktopEntry) : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        // The temporary folder becomes home, and its "config" subfolder becomes the config folder,
        // so the desktop setting is read only from files this class writes.
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
        QDir().mkpath(m_dir.filePath(u"config"_s));
        // With an empty entry no user-dirs.dirs is written, and the picker's own fallback is used:
        // per the data rows below, "Desktop" under home if it exists, else home itself.
        if (!desktopEntry.isEmpty())
            testfiles::writeFile(m_dir.filePath(u"config/user-dirs.dirs"_s),
                                 "XDG_DESKTOP_DIR=\"" + desktopEntry.toUtf8() + "\"\n");
    }
    // Puts back the values saved before the constructor changed them; m_dir is removed only after
    // this body, since members are destroyed after it.
    ~UserFolders()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_config);
    }

    // The temporary folder, which is HOME while this object lives.
    QString home() const { return m_dir.path(); }

private:
    // Declared first, so it is constructed before the constructor body reads its path.
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
};

// The row of the folder with this shown name under the parent, or invalid.
QModelIndex rowNamed(const QAbstractItemModel &model, const QModelIndex &parent, const QString &name)
{
    // Linear scan of column 0's display text; the first match wins, and an invalid index means no
    // such row has been listed yet.
    for (int row = 0; row < model.rowCount(parent); ++row)
        if (model.index(row, 0, parent).data().toString() == name)
            return model.index(row, 0, parent);
    return {};
}

} // namespace

class TestFolderPicker final : public QObject
{
    Q_OBJECT

private slots:
    void startFolder();
    void startFolderWithoutOne_data();
    void startFolderWithoutOne();
    void pickedFolder_data();
    void pickedFolder();

    void dialogOpensAtStartFolderWithPrompt();
    void cancelGivesEmpty();
    void confirmingSubFolderGivesItsPath();
    void noStartFolderOpensAtDesktop();
    void namesNotUtf8StandApart();
    void answersWhileBigFolderIsListed();
};

// An existing folder comes back unchanged; an empty, missing or non-folder start path falls back
// to the desktop named in the settings.
void TestFolderPicker::startFolder()
{
    QTemporaryDir dir;
    // Quotes, a dollar sign and a non-ASCII letter check that the path is taken literally, not
    // expanded.
    const QString folder = dir.filePath(u"\"a\" $b ü"_s);
    QVERIFY(QDir().mkpath(folder));
    QFile file(dir.filePath(u"file.avi"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const UserFolders user(u"$HOME/Desk"_s);
    QVERIFY(QDir().mkpath(user.home() + u"/Desk"_s));
    QCOMPARE(pickerStartFolder(folder), folder);
    // Without a folder to open at, the picker opens at the desktop, as the platform's does.
    QCOMPARE(pickerStartFolder(QString()), user.home() + u"/Desk"_s);
    QCOMPARE(pickerStartFolder(dir.filePath(u"missing"_s)), user.home() + u"/Desk"_s);
    QCOMPARE(pickerStartFolder(file.fileName()), user.home() + u"/Desk"_s);
}

void TestFolderPicker::startFolderWithoutOne_data()
{
    QTest::addColumn<QString>("entry");    // the desktop folder the user's settings name
    QTest::addColumn<QString>("made");     // the folder under home made for the test
    QTest::addColumn<QString>("expected"); // under home; "" for home itself
    QTest::newRow("named desktop") << u"$HOME/Schreibtisch"_s << u"Schreibtisch"_s << u"Schreibtisch"_s;
    // The setting names a folder that does not exist, and the fallback is home, not the "Desktop"
    // that does exist.
    QTest::newRow("named desktop missing") << u"$HOME/Schreibtisch"_s << u"Desktop"_s << QString();
    QTest::newRow("no setting, Desktop") << QString() << u"Desktop"_s << u"Desktop"_s;
    QTest::newRow("no setting, no Desktop") << QString() << u"Videos"_s << QString();
}

void TestFolderPicker::startFolderWithoutOne()
{
    QFETCH(QString, entry);
    QFETCH(QString, made);
    QFETCH(QString, expected);
    const UserFolders user(entry);
    QVERIFY(QDir().mkpath(user.home() + u'/' + made));
    // An empty expectation stands for home itself.
    QCOMPARE(pickerStartFolder(QString()), expected.isEmpty() ? user.home() : user.home() + u'/' + expected);
}

// Cancel, a missing folder and a plain file all give an empty result; a trailing separator is
// dropped; the root stays as it is.
void TestFolderPicker::pickedFolder_data()
{
    QTest::addColumn<QString>("relative"); // under a temporary folder; "/" alone is the root
    QTest::addColumn<QString>("expected"); // the same; "-" for empty
    QTest::newRow("cancel") << QString() << u"-"_s;
    QTest::newRow("folder") << u"videos"_s << u"videos"_s;
    QTest::newRow("folder with separator") << u"videos/"_s << u"videos"_s;
    QTest::newRow("hostile name") << u"it's \"$HOME\"\nü|x"_s << u"it's \"$HOME\"\nü|x"_s;
    QTest::newRow("missing folder") << u"gone"_s << u"-"_s;
    QTest::newRow("a file") << u"clip.avi"_s << u"-"_s;
    QTest::newRow("root") << u"/"_s << u"/"_s;
}

void TestFolderPicker::pickedFolder()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"videos"_s)));
    QVERIFY(QDir().mkpath(dir.filePath(u"it's \"$HOME\"\nü|x"_s)));
    QFile file(dir.filePath(u"clip.avi"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // "/" maps to the root path rather than being joined to the temporary folder.
    const auto place = [&](const QString &name) {
        return name == u"/"_s ? QDir::rootPath() : dir.path() + u'/' + name;
    };
    const QString chosen = relative.isEmpty() ? QString() : place(relative);
    // The result is expected in native separators, and "-" marks an empty result.
    const QString want = expected == u"-"_s ? QString() : QDir::toNativeSeparators(place(expected));
    QCOMPARE(brevanta::window::pickedFolder(chosen), want);
}

// Results are copied out of the callback and compared after pickFolder returns, because a failing
// check inside the callback only leaves the lambda, after which the helper rejects the dialog.
void TestFolderPicker::dialogOpensAtStartFolderWithPrompt()
{
    QTemporaryDir dir;
    const QString start = dir.filePath(u"Videos"_s);
    QVERIFY(QDir().mkpath(start));
    QVERIFY(QDir().mkpath(start + u"/inner"_s));
    QVERIFY(testfiles::writeFile(dir.filePath(u"clip.avi"_s), "x"));
    QString title;
    QString prompt;
    bool promptAboveTree = false;
    QString selected;
    bool expanded = false;
    // Starts true so that the final check fails if the callback never ran.
    bool filesShown = true;
    const QString result = pickWithRealDialog(start, [&](FolderPickerDialog &dialog) {
        title = dialog.windowTitle();
        const QLabel &label = dialog.promptLabel();
        const QTreeView &tree = dialog.folderTree();
        prompt = label.isVisible() ? label.text() : QString();
        // A label bottom above the tree's top means the prompt sits above the tree.
        promptAboveTree = label.geometry().bottom() < tree.geometry().top();
        // Folders are listed in the background: the start folder is selected once listed.
        QTRY_VERIFY(!dialog.selectedFolder().isEmpty());
        selected = dialog.selectedFolder();
        expanded = tree.isExpanded(tree.currentIndex());
        // Only folders stand in the tree: the file beside the start folder is not offered.
        const QModelIndex parent = tree.currentIndex().parent();
        filesShown = false;
        for (int row = 0; row < tree.model()->rowCount(parent); ++row)
            filesShown = filesShown || tree.model()->index(row, 0, parent).data().toString() == u"clip.avi"_s;
        dialog.accept();
    });
    QCOMPARE(title, u"Browse For Folder"_s); // the prompt is not the title
    QCOMPARE(prompt, kPrompt);
    QVERIFY(promptAboveTree);
    QCOMPARE(selected, start);
    QVERIFY(expanded);
    QVERIFY(!filesShown);
    QCOMPARE(result, QDir::toNativeSeparators(start));
}

void TestFolderPicker::cancelGivesEmpty()
{
    QTemporaryDir dir;
    bool shown = false;
    const QString result = pickWithRealDialog(dir.path(), [&](FolderPickerDialog &dialog) {
        // Without this flag, a dialog that never appeared would still give an empty result and
        // pass.
        shown = true;
        dialog.reject();
    });
    QVERIFY(shown);
    QCOMPARE(result, QString());
}

void TestFolderPicker::confirmingSubFolderGivesItsPath()
{
    QTemporaryDir dir;
    const QString sub = dir.filePath(u"Out ü"_s);
    QVERIFY(QDir().mkpath(sub));
    const QString result = pickWithRealDialog(dir.path(), [&](FolderPickerDialog &dialog) {
        // Selection waits for listing to finish, so the test waits until it lands before
        // accepting.
        dialog.selectFolder(sub);
        QTRY_COMPARE(dialog.selectedFolder(), sub);
        dialog.accept();
    });
    QCOMPARE(result, QDir::toNativeSeparators(sub));
}

void TestFolderPicker::noStartFolderOpensAtDesktop()
{
    // The desktop name holds a space; with no start folder the dialog should open there and keep
    // OK enabled.
    const UserFolders user(u"$HOME/Desk top"_s);
    const QString desktop = user.home() + u"/Desk top"_s;
    QVERIFY(QDir().mkpath(desktop));
    bool okEnabled = false;
    const QString result = pickWithRealDialog(QString(), [&](FolderPickerDialog &dialog) {
        QTRY_COMPARE(dialog.selectedFolder(), desktop);
        const auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        okEnabled = ok->isEnabled();
        dialog.accept();
    });
    QVERIFY(okEnabled);
    QCOMPARE(result, QDir::toNativeSeparators(desktop));
}

// Two names that decode to one text are two rows that read differently; the one that is not
// UTF-8 is refused with the box a dropped name of the kind gets, and the picker stays open.
void TestFolderPicker::namesNotUtf8StandApart()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QByteArray parent = QFile::encodeName(dir.path());
    // A lone 0xFF byte is not valid UTF-8, so this name cannot be read back as text.
    const QByteArray bad = parent + "/a\xFF";
    QVERIFY(::mkdir(bad.constData(), 0700) == 0);
    QVERIFY(::mkdir((parent + "/a\xEF\xBF\xBD").constData(), 0700) == 0);
    QString boxText;
    bool stayedOpen = false;
    bool choseReplacementCharacter = false;
    const QString result = pickWithRealDialog(dir.path(), [&](FolderPickerDialog &dialog) {
        QTRY_COMPARE(dialog.selectedFolder(), dir.path());
        const QModelIndex folder = dialog.folders().closestIndex(parent);
        // The row count is taken only once listing of the folder has ended, when both subfolders
        // are in.
        QTRY_VERIFY(!dialog.folders().isListing(folder));
        QCOMPARE(dialog.folders().rowCount(folder), 2);
        // The row whose name is not UTF-8 reads with its byte escaped; the other reads with
        // U+FFFD.
        const QModelIndex escaped = rowNamed(dialog.folders(), folder, u"a\\xFF"_s);
        const QModelIndex replacement = rowNamed(dialog.folders(), folder, u"a\uFFFD"_s);
        QVERIFY(escaped.isValid());
        QVERIFY(replacement.isValid());

        dialog.folderTree().setCurrentIndex(escaped);
        // A second timer answers the refusal box, which is modal and blocks inside click(); it
        // must start before the click.
        QTimer answerBox;
        answerBox.setInterval(5);
        QObject::connect(&answerBox, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            answerBox.stop();
            boxText = box->text();
            box->accept();
        });
        answerBox.start();
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // Read after click() returns, that is, after the box was accepted: the dialog must still
        // be visible and not accepted.
        stayedOpen = dialog.isVisible() && dialog.result() != QDialog::Accepted;

        dialog.folderTree().setCurrentIndex(replacement);
        // Choosing the other row gives a real path, so this OK click accepts the dialog and
        // pickFolder returns it.
        choseReplacementCharacter = dialog.selectedFolder() == dir.path() + u"/a\uFFFD"_s;
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    const SystemName badName = SystemName::fromBytes(bad);
    // The expected box text is built from the same raw bytes, so it stays in step with how
    // SystemName shows and refuses them.
    QCOMPARE(boxText, u"This folder was not chosen: "_s + badName.shown() + u"\n\n"_s + badName.refusal().reason());
    QVERIFY(boxText.contains(u"byte 0xFF"_s));
    QVERIFY(stayedOpen);
    QVERIFY(choseReplacementCharacter);
    QCOMPARE(result, dir.path() + u"/a\uFFFD"_s);
#else
    QSKIP("Names there are UTF-16, which the program holds exactly.");
#endif
}

// A folder of many folders comes into the tree a batch at a time, and the picker takes a key
// between two batches: Escape closes it while the folder is still being listed.
void TestFolderPicker::answersWhileBigFolderIsListed()
{
    // Three passes' worth of rows, so listing the folder takes several batches with event
    // processing between them.
    constexpr int kFolders = 3 * FolderTreeModel::kRowsPerPass;
    QTemporaryDir dir;
    const QString big = dir.filePath(u"big"_s);
    for (int i = 0; i < kFolders; ++i)
        QVERIFY(QDir(big).mkpath(QString::number(i)));
    // Driven directly rather than through pickFolder, so the dialog is shown without a blocking
    // modal loop and the test can wait with QTRY.
    FolderPickerDialog dialog(kPrompt);
    const QByteArray bigPath = pickerNativePath(big);
    int rowsAtClose = -1;
    bool listingAtClose = false;
    bool escapeSent = false;
    // On the first batch under the big folder, Escape is posted rather than sent, so it is handled
    // in a later event pass, between batches; escapeSent keeps it to one key.
    connect(&dialog.folders(), &QAbstractItemModel::rowsInserted, &dialog, [&](const QModelIndex &parent) {
        if (escapeSent || dialog.folders().nativePath(parent) != bigPath)
            return;
        escapeSent = true;
        QCoreApplication::postEvent(&dialog.folderTree(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    // Records the row count and listing state at the moment the dialog closes, before any later
    // batch can arrive.
    connect(&dialog, &QDialog::rejected, &dialog, [&] {
        const QModelIndex folder = dialog.folders().closestIndex(bigPath);
        rowsAtClose = dialog.folders().rowCount(folder);
        listingAtClose = dialog.folders().isListing(folder);
    });
    dialog.show();
    dialog.selectFolder(big);
    QTRY_VERIFY(rowsAtClose >= 0);
    QVERIFY(!dialog.isVisible());
    QVERIFY(listingAtClose);
    // Some rows but not all means the close happened mid-listing.
    QVERIFY2(rowsAtClose < kFolders, qPrintable(QString::number(rowsAtClose)));
    QVERIFY(rowsAtClose > 0);
}

QTEST_MAIN(TestFolderPicker)
#include "tst_folderpicker.moc"
