// "Add All AVI File(s) In Folder" into the shown list of the real window, alternating with
// `find -iname` over the same tree, and prints the median times, their ratio and the peak memory.

#include "app/mainwindow.h"
#include "benchtree.h"
#include "conversion/encodersource.h"
#include "logic/filelist.h"
#include "support/scripteddialogs.h"
#include "support/windowworld.h"
#include "widgets/pointer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace brevanta;
using namespace brevanta::window;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const BenchTree tree(argc, argv);
    const QString &root = tree.root;
    const int rounds = tree.rounds;
    if (!tree.make()) {
        std::fprintf(stderr, "could not make the tree\n");
        return 1;
    }

    ScriptedDialogs dialogs;
    WindowWorld world;
    const ResourceEncoderSource encoder;
    MainWindow form(dialogs, world.settings, encoder, world.services());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }

    // One click of the button with the dialogs answering as a user would; the list is emptied
    // first, as "Clear List" would, so every round adds the same rows.
    const auto addAll = [&] {
        form.fileList().clear();
        dialogs.answerInput(QStringLiteral("avi"));
        dialogs.answerPickFolder(root);
        form.onAddAllClicked();
        return fileRowCount(form.fileList());
    };
    const auto find = [&] { return tree.findAviFiles(); };

    const int expected = addAll(); // warms the caches
    std::vector<qint64> addMs;
    std::vector<qint64> findMs;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        const int rows = addAll();
        addMs.push_back(timer.nsecsElapsed() / 1000);
        timer.start();
        const int found = find();
        findMs.push_back(timer.nsecsElapsed() / 1000);
        if (rows != expected || found != expected) {
            std::fprintf(stderr, "round %d: %d rows, find %d, expected %d\n", round, rows, found, expected);
            return 1;
        }
    }
    const bool reported =
        std::any_of(dialogs.shown.cbegin(), dialogs.shown.cend(),
                    [](const ScriptedDialogs::Shown &shown) { return shown.kind == ScriptedDialogs::Kind::Message; });

    // The window closed halfway through a click's walk: how long the walk goes on, and what it
    // adds after. Each pass of a zero timer is one moment the walk lets window events run, so the
    // close comes at the walk's middle whatever the machine's speed; a walk that lets no events
    // run has no middle to close at.
    QTimer passes;
    passes.setInterval(0);
    int passCount = 0;
    QObject::connect(&passes, &QTimer::timeout, &form, [&] { ++passCount; });
    const auto countedAddAll = [&] {
        passCount = 0;
        passes.start();
        addAll();
        passes.stop();
        return passCount;
    };
    const int passesPerClick = countedAddAll();
    form.fileList().clear();
    dialogs.answerInput(QStringLiteral("avi"));
    dialogs.answerPickFolder(root);
    QElapsedTimer sinceClose;
    int rowsAtClose = -1;
    passCount = 0;
    QObject::connect(&passes, &QTimer::timeout, &form, [&] {
        if (passCount != passesPerClick / 2 || rowsAtClose >= 0)
            return;
        rowsAtClose = fileRowCount(form.fileList());
        sinceClose.start();
        form.close();
    });
    if (passesPerClick >= 2)
        passes.start();
    form.onAddAllClicked();
    passes.stop();
    const bool closed = rowsAtClose >= 0;
    const double closeToEndMs = closed ? sinceClose.nsecsElapsed() / 1e6 : -1;
    const int rowsAfterClose = closed ? fileRowCount(form.fileList()) - rowsAtClose : 0;

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const qint64 addMedian = median(addMs);
    const qint64 findMedian = median(findMs);
    std::printf("tree: %d folders, %d files, %d AVI rows\n", tree.folderCount, tree.fileCount, expected);
    std::printf("rounds: %d\n", rounds);
    std::printf("Add All into the shown list: median %.1f ms\n", addMedian / 1000.0);
    std::printf("find -iname: median %.1f ms\n", findMedian / 1000.0);
    std::printf("ratio: %.2f (target at most 1.2)\n", double(addMedian) / double(findMedian));
    std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
    if (closed)
        std::printf("closed halfway through a click's walk (pass %d of %d): the walk ended %.1f ms after the close, "
                    "%d rows added after it\n",
                    passesPerClick / 2, passesPerClick, closeToEndMs, rowsAfterClose);
    else
        std::printf("the walk let no window events run: no close to measure\n");
    return reported || windowPointer(form) != WindowPointer::Default || (closed && world.endings != 1)
                   || rowsAfterClose != 0
               ? 1
               : 0;
}
