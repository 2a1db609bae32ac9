/*
 * Tests the folder picker in two layers: the helpers pickerStartFolder and pickedFolder, which vet
 * the folder the dialog opens at and the folder it hands back, and the real FolderPickerDialog,
 * shown through QtDialogs::pickFolder. pickFolder blocks until the dialog closes, so
 * pickWithRealDialog polls for the active modal widget and hands it to a callback. Each callback
 * copies what it sees into locals and then accepts or rejects, and the assertions run only after
 * pickFolder returns. Chosen folders come back with native separators.
 */
#include "platform/folderpicker.h"
#include "widgets/folderpickerdialog.h"
#include "widgets/qtdialogs.h"

#include "support/fetched.h"
#include "support/testfiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// Passed to every dialog run; dialogOpensAtStartFolderWithPrompt checks that it shows as the
// label's text.
const QString kPrompt = u"Please select folder:"_s;

// Runs the real picker; `act` gets the dialog once it is up and must close it. A dialog that
// never comes up is not waited for: pickFolder would then have returned by itself.
QString pickWithRealDialog(const QString &startFolder, const std::function<void(FolderPickerDialog &)> &act)
{
    QtDialogs dialogs;
    QTimer poll;
    poll.setInterval(5);
    // The timer fires inside the dialog's own event loop, which lets the test act while pickFolder
    // is still blocked.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<FolderPickerDialog *>(QApplication::activeModalWidget());
        // A dialog that exists but is not yet shown is skipped until a later tick.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the callback runs, so it runs once even if a later tick finds the dialog
        // still up.
        poll.stop();
        act(*dialog);
    });
    poll.start();
    // poll is local and dies when pickFolder returns, so it cannot fire into another test.
    return dialogs.pickFolder(kPrompt, startFolder);
}

} // namespace

class TestFolderPicker final : public QObject
{
    Q_OBJECT

private slots:
    void startFolder();
    void pickedFolder_data();
    void pickedFolder();

    void dialogOpensAtStartFolderWithPrompt();
    void cancelGivesEmpty();
    void confirmingSubFolderGivesItsPath();
    void missingStartFolderStillOpens();
};

void TestFolderPicker::startFolder()
{
    QTemporaryDir dir;
    // Quotes, a dollar sign and a non-ASCII letter must come back unchanged.
    const QString folder = dir.filePath(u"\"a\" $b ü"_s);
    QVERIFY(QDir().mkpath(folder));
    QFile file(dir.filePath(u"file.avi"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(pickerStartFolder(folder), folder);
    // An empty path, a missing folder and a file all give no start folder.
    QCOMPARE(pickerStartFolder(QString()), QString());
    QCOMPARE(pickerStartFolder(dir.filePath(u"missing"_s)), QString());
    QCOMPARE(pickerStartFolder(file.fileName()), QString());
}

void TestFolderPicker::pickedFolder_data()
{
    QTest::addColumn<QString>("relative"); // under a temporary folder; "/" alone is the root
    QTest::addColumn<QString>("expected"); // the same; "-" for empty
    QTest::newRow("cancel") << QString() << u"-"_s;
    QTest::newRow("folder") << u"videos"_s << u"videos"_s;
    // A trailing separator is dropped from the result.
    QTest::newRow("folder with separator") << u"videos/"_s << u"videos"_s;
    // Quotes, a dollar sign, a newline, a bar and ü in a folder name must all pass through as they
    // are.
    QTest::newRow("hostile name") << u"it's \"$HOME\"\nü|x"_s << u"it's \"$HOME\"\nü|x"_s;
    QTest::newRow("missing folder") << u"gone"_s << u"-"_s;
    QTest::newRow("a file") << u"clip.avi"_s << u"-"_s;
    // The root keeps its separator.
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
    const auto place = [&](const QString &name) {
        // "/" maps to QDir::rootPath(), so the root row also works where the root is a drive.
        return name == u"/"_s ? QDir::rootPath() : dir.path() + u'/' + name;
    };
    const QString chosen = relative.isEmpty() ? QString() : place(relative);
    // The expected path is in native form, as pickedFolder returns it.
    const QString want = expected == u"-"_s ? QString() : QDir::toNativeSeparators(place(expected));
    QCOMPARE(brevanta::pickedFolder(chosen), want);
}

void TestFolderPicker::dialogOpensAtStartFolderWithPrompt()
{
    QTemporaryDir dir;
    const QString start = dir.filePath(u"Videos"_s);
    QVERIFY(QDir().mkpath(start));
    // inner gives the start folder a child, so it can show as expanded.
    QVERIFY(QDir().mkpath(start + u"/inner"_s));
    QVERIFY(testfiles::writeFile(dir.filePath(u"clip.avi"_s), "x"));
    QString title;
    QString prompt;
    bool promptAboveTree = false;
    QString selected;
    bool expanded = false;
    bool filesShown = true;
    const QString result = pickWithRealDialog(start, [&](FolderPickerDialog &dialog) {
        title = dialog.windowTitle();
        const QLabel &label = dialog.promptLabel();
        const QTreeView &tree = dialog.folderTree();
        prompt = label.isVisible() ? label.text() : QString();
        // bottom() is the label's last pixel row, so a strict less-than means the label ends above
        // the tree's first row.
        promptAboveTree = label.geometry().bottom() < tree.geometry().top();
        selected = dialog.selectedFolder();
        expanded = tree.isExpanded(tree.currentIndex());
        // Only folders stand in the tree: the file beside the start folder is not offered.
        const QModelIndex parent = tree.currentIndex().parent();
        filesShown = false;
        // Scans the start folder's siblings, where clip.avi would be listed if files were offered.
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
    // Accepting without choosing gives back the start folder, in native form.
    QCOMPARE(result, QDir::toNativeSeparators(start));
}

void TestFolderPicker::cancelGivesEmpty()
{
    QTemporaryDir dir;
    bool shown = false;
    const QString result = pickWithRealDialog(dir.path(), [&](FolderPickerDialog &dialog) {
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
        // Moving the selection before accepting makes the result follow it.
        dialog.selectFolder(sub);
        dialog.accept();
    });
    QCOMPARE(result, QDir::toNativeSeparators(sub));
}

void TestFolderPicker::missingStartFolderStillOpens()
{
    QTemporaryDir dir;
    bool shown = false;
    bool canConfirm = true;
    // The start folder does not exist, yet the dialog must still be shown.
    const QString result = pickWithRealDialog(dir.filePath(u"missing"_s), [&](FolderPickerDialog &dialog) {
        shown = true;
        // Nothing is selected, so there is nothing to confirm yet.
        canConfirm = !dialog.selectedFolder().isEmpty();
        dialog.reject();
    });
    QVERIFY(shown);
    QVERIFY(!canConfirm);
    QCOMPARE(result, QString());
}

QTEST_MAIN(TestFolderPicker)
#include "tst_folderpicker.moc"
